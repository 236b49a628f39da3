// cli/CFileTask.cpp: one file through the codec, the way the desktop program's document does it,
// with every failure turned into a reason the tool can print next to the file's name.
#include "cli/CFileTask.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "cli/CInputFiles.h"
#include "cli/CLetInput.h"
#include "codec/dec/CReducedDecoder.h"
#include "codec/format/CStreamCheck.h"
#include "image/CImageFile.h"
#include "image/CRaster.h"
#include "image/CSsim.h"
#include "platform/CFile.h"

namespace {

// The .let header holds width and height in 16 bits.
constexpr int MAX_LET_SIDE = 0xFFFF;

// The texts captured for the task running on this thread, if any.
thread_local std::vector<std::string>* t_pMessages = nullptr;

// Copies the pixel rows, not the padding, so an image written from it is the same bytes as the
// one a decoder of the .let file writes: a fresh image with zero padding.
void CopyPixelRows(const CDib& src, CDib& dest) {
  const CSize size = src.GetImageSize();
  const std::size_t nRowBytes = static_cast<std::size_t>(size.cx) * (src.GetBitCount() / 8);
  const std::size_t nStride = src.GetStride();
  for (int y = 0; y < size.cy; ++y)
    std::memcpy(dest.GetBits() + y * nStride, src.GetBits() + y * nStride, nRowBytes);
}

}  // namespace

CFileTask::CFileTask(ECommand command, std::string strInput, std::string strOutput,
                     std::string strRecon, bool bForce, const CCodecOptions* pOptions,
                     const CFileIds* pInputIds)
    : m_command(command), m_pOptions(pOptions), m_outputs(strInput, bForce, pInputIds) {
  m_result.strInput = std::move(strInput);
  m_result.strOutput = std::move(strOutput);
  m_result.strRecon = std::move(strRecon);
}

void CFileTask::Run() {
  const auto start = std::chrono::steady_clock::now();
  t_pMessages = &m_messages;
  try {
    switch (m_command) {
      case ECommand::Compress:
        Compress();
        break;
      case ECommand::Decompress:
        Decompress();
        break;
      case ECommand::Info:
        Info();
        break;
    }
  } catch (const std::bad_alloc&) {
    Fail(EXIT_INPUT, "not enough memory");
  } catch (const std::exception& e) {
    Fail(EXIT_INPUT, e.what());
  }
  t_pMessages = nullptr;
  m_result.dSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool CFileTask::CaptureMessage(const std::string& strText) {
  if (!t_pMessages) return false;
  t_pMessages->push_back(strText);
  return true;
}

void CFileTask::Compress() {
  // Taken before the read, so that a change during it shows as well.
  const CInputFiles::CStamp stampBefore = CInputFiles::Stamp(m_result.strInput);
  // The codec writes its reconstruction into the image it compresses: from then on, image
  // holds what a decoder of the .let file makes.
  CDib image;
  bool bTransparent = false;
  EImageFormat nFormat = EImageFormat::unknown;
  std::string strError = CInputFiles::ReadBitmap(
      m_result.strInput, image, m_pOptions->GetImageLimits(), &bTransparent, &nFormat);
  if (!strError.empty()) return Fail(EXIT_INPUT, strError);
  if (bTransparent) m_result.strWarning = CImageFile::GetTransparencyWarning();
  std::error_code ec;
  m_result.nInputBytes = std::filesystem::file_size(m_result.strInput, ec);
  m_result.nBmpSize = image.GetBmpSize();

  if (image.GetColorMode() == CM_NONE) {
    std::string strKind = std::to_string(image.GetBitCount()) + " bits per pixel";
    if (image.GetBitCount() == 8) strKind += " with a colour palette, not the grey ramp";
    if (image.GetBitCount() == 24) strKind += " with a colour table";
    return Fail(EXIT_INPUT, "not a 24-bit colour or 8-bit greyscale bitmap (" + strKind +
                                "): Ondrel can only compress 24bits TRUE COLOR or 8bits "
                                "GRAYSCALE image files.");
  }
  const CSize size = image.GetImageSize();
  if (size.cx > MAX_LET_SIDE || size.cy > MAX_LET_SIDE)
    return Fail(EXIT_INPUT,
                "too large for the .let format: width and height must be below 65536 (" +
                    std::to_string(size.cx) + " x " + std::to_string(size.cy) + ")");

  CWavImg settings;
  m_pOptions->Apply(image, settings);
  m_result.settings = settings;
  m_result.bHaveSettings = true;
  const ENCODE_GOAL goal = m_pOptions->GetGoal();
  m_result.nGoalKind = goal.nKind;
  m_result.nTune = goal.nTune;
  m_result.dTarget = goal.fTarget;
  m_result.bOptimize = goal.bOptimize;
  if (!CheckOutput(m_result.strOutput) || !CheckOutput(m_result.strRecon)) return;
  if (goal.nKind != GOAL_SETTINGS || goal.bOptimize) return CompressToGoal(image, settings, goal);

  // The PSNR needs the original beside the reconstruction; a file is decoded once. A bitmap
  // file's pixels are read again once the codec's planes are gone, so a large image is never
  // held twice while they are; the pixels of any other kind of file (or of a pipe, which
  // cannot be read twice) are copied before the codec overwrites them.
  std::unique_ptr<CDib> pCopy;
  if (!stampBefore.bRegular || nFormat != EImageFormat::bmp) {
    pCopy = std::make_unique<CDib>();
    *pCopy = image;
    if (pCopy->GetImageSize() != size) return Fail(EXIT_INPUT, "not enough memory");
  }
  CWvtComp comp(&image, settings);
  if (m_progress) comp.SetProgressHook(CodecProgress());
  // The original is read again (or was copied) for the PSNR; a failed compression discards
  // the image anyway.
  comp.SetReleaseImage(true);
  // The reconstruction is finished while the stream is still being deflated: the original is
  // measured against it then, on the core the deflate leaves idle.
  std::string strPsnrError;
  comp.SetReconstructionHook([&](const CDib& recon) {
    try {
      if (pCopy) {
        m_result.dPsnr = recon.GetPsnr(*pCopy);
        MeasureSsim(*pCopy, recon);
        pCopy.reset();
        return;
      }
      // SSIM needs the whole original, not a piece at a time.
      if (!m_bSsim && CInputFiles::PsnrAgainstBitmapFile(m_result.strInput, recon, &m_result.dPsnr))
        return;
      // A bitmap stored top-down: read whole again (reading, not decoding).
      CDib reread;
      strPsnrError =
          CInputFiles::ReadBitmap(m_result.strInput, reread, m_pOptions->GetImageLimits());
      if (strPsnrError.empty()) {
        m_result.dPsnr = recon.GetPsnr(reread);
        MeasureSsim(reread, recon);
      }
    } catch (const std::exception&) {
      strPsnrError = "not enough memory";
    }
  });
  if (comp.Compress() == 0) {
    if (m_bStopped) return Cancelled();
    std::string strReason = "compression failed";
    for (const std::string& strText : m_messages) strReason += ": " + strText;
    if (!comp.GetMessage().empty()) strReason += ": " + comp.GetMessage();
    return Fail(EXIT_INPUT, strReason);
  }
  m_result.settings = comp;
  TakeSizes(comp);
  // Whatever changed the file, the stream may hold a mix of old and new pixels.
  if (stampBefore.bRegular && !(CInputFiles::Stamp(m_result.strInput) == stampBefore))
    return Fail(EXIT_INPUT, "the file changed while it was being compressed");
  if (!strPsnrError.empty())
    return Fail(EXIT_INPUT, "cannot read the file again for the PSNR: " + strPsnrError);
  WriteLetAndRecon(comp, image);
}

void CFileTask::CompressToGoal(const CDib& image, const CWavImg& settings,
                               const ENCODE_GOAL& goal) {
  // A search compresses many times; the original stays in memory beside its candidates.
  CEncoder encoder(&image, settings, goal);
  const ondrel_status nStatus = encoder.Run(m_progress ? CodecProgress() : CEncoder::ProgressFn());
  if (nStatus == ONDREL_ERR_CANCELLED && m_bStopped) return Cancelled();
  switch (nStatus) {
    case ONDREL_OK:
      break;
    case ONDREL_ERR_UNREACHABLE:
      m_result.dNearest = encoder.GetNearest();
      return Fail(EXIT_INPUT, encoder.GetMessage());
    default: {
      std::string strReason = "compression failed";
      if (!encoder.GetMessage().empty()) strReason += ": " + encoder.GetMessage();
      for (const std::string& strText : m_messages) strReason += ": " + strText;
      return Fail(EXIT_INPUT, strReason);
    }
  }
  std::unique_ptr<CWvtComp> pComp = encoder.TakeCompressor();
  std::unique_ptr<CDib> pRecon = encoder.TakeReconstruction();
  m_result.dPsnr = encoder.GetPsnr();
  MeasureSsim(image, *pRecon);
  m_result.settings = *pComp;
  TakeSizes(*pComp);
  pComp->SetDib(pRecon.get());
  WriteLetAndRecon(*pComp, *pRecon);
}

void CFileTask::WriteLetAndRecon(CWvtComp& comp, const CDib& recon) {
  std::vector<COutput> outputs;
  outputs.push_back({m_result.strOutput, [&comp](CFile* pFile) { return comp.Write(pFile); }});
  // The reconstruction as a decoder of the .let file writes it: a fresh image, zero padding.
  std::unique_ptr<CDib> pOut;
  if (!m_result.strRecon.empty()) {
    const CSize size = recon.GetImageSize();
    pOut = std::make_unique<CDib>(size, recon.GetColorMode());
    if (pOut->GetImageSize() != size) return Fail(EXIT_OUTPUT, "not enough memory");
    CopyPixelRows(recon, *pOut);
    const EImageFormat nFormat = CImageFile::GetWriteFormat(m_result.strRecon);
    outputs.push_back({m_result.strRecon, [&pOut, nFormat](CFile* pFile) {
                         return CImageFile::Write(*pOut, pFile, nFormat);
                       }});
  }
  WriteOutputs(outputs);
}

void CFileTask::MeasureSsim(const CDib& original, const CDib& recon) {
  if (m_bSsim)
    m_result.bSsim = CSsim::Compare(original, recon, &m_result.dSsim, &m_result.dMsSsim) != FALSE;
}

void CFileTask::DecompressReduced() {
  CLetInput input;
  std::string strError = input.Open(m_result.strInput);
  std::vector<BYTE> data;
  if (strError.empty()) strError = input.ReadAll(data);
  if (!strError.empty()) return Fail(EXIT_INPUT, strError);
  m_result.nInputBytes = data.size();
  CWavImg settings;
  const BYTE* pStream = nullptr;
  DWORD nLength = 0;
  if (!CReducedDecoder::ReadFile(data.data(), data.size(), settings, &pStream, &nLength)) {
    // The full reader says why.
    CWvtComp comp;
    strError = input.Read(comp);
    return Fail(EXIT_INPUT, strError.empty() ? "damaged .let file" : strError);
  }
  m_result.settings = settings;
  m_result.bHaveSettings = true;
  if (!CheckOutput(m_result.strOutput)) return;
  // The symbols are read and checked before the picture is allocated.
  CReducedDecoder decoder(settings, pStream, nLength);
  if (!decoder.Read(m_nScale))
    return Fail(EXIT_INPUT, "damaged .let file: its compressed stream cannot be decoded");
  const CSize size = CReducedDecoder::GetReducedSize(settings, m_nScale);
  CDib out(size, settings.m_nColorMode);
  if (out.GetImageSize() != size) return Fail(EXIT_INPUT, "not enough memory");
  if (!decoder.Decode(m_nScale, &out))
    return Fail(EXIT_INPUT, "damaged .let file: its compressed stream cannot be decoded");
  m_result.nBmpSize = out.GetBmpSize();
  const EImageFormat nFormat = CImageFile::GetWriteFormat(m_result.strOutput);
  WriteOutputs({{m_result.strOutput, [&out, nFormat](CFile* pFile) {
                   return CImageFile::Write(out, pFile, nFormat);
                 }}});
}

void CFileTask::Decompress() {
  if (m_nScale > 1) return DecompressReduced();
  CWvtComp comp;
  std::string strError = CInputFiles::ReadLet(m_result.strInput, comp, &m_result.nInputBytes);
  if (!strError.empty()) return Fail(EXIT_INPUT, strError);
  m_result.settings = comp;
  m_result.bHaveSettings = true;
  TakeSizes(comp);
  // The same pixel limit as for the images compress reads, checked from the header before
  // the image is made.
  const CImageLimits limits = m_pOptions->GetImageLimits();
  if (comp.m_nWidth > 0 && comp.m_nHeight > 0 &&
      std::uint64_t(comp.m_nWidth) * std::uint64_t(comp.m_nHeight) > limits.nMaxPixels)
    return Fail(EXIT_INPUT, "image too large: " +
                                CRaster::OverLimitText(comp.m_nWidth, comp.m_nHeight, limits));
  if (!CheckOutput(m_result.strOutput)) return;

  CDib out(CSize(comp.m_nWidth, comp.m_nHeight), comp.m_nColorMode);
  if (out.GetImageSize() != CSize(comp.m_nWidth, comp.m_nHeight) || comp.m_nWidth <= 0 ||
      comp.m_nHeight <= 0)
    return Fail(EXIT_INPUT, "damaged .let file: no image of " + std::to_string(comp.m_nWidth) +
                                " x " + std::to_string(comp.m_nHeight) + " pixels can be made");
  if (comp.Decompress(&out) == 0) {
    if (comp.GetStatus() == ONDREL_ERR_OUT_OF_MEMORY) return Fail(EXIT_INPUT, comp.GetMessage());
    return Fail(EXIT_INPUT, "damaged .let file: its compressed stream cannot be decoded");
  }
  m_result.nBmpSize = out.GetBmpSize();
  // The output's extension chooses: PNG for .png, a bitmap for everything else.
  const EImageFormat nFormat = CImageFile::GetWriteFormat(m_result.strOutput);
  WriteOutputs({{m_result.strOutput, [&out, nFormat](CFile* pFile) {
                   return CImageFile::Write(out, pFile, nFormat);
                 }}});
}

void CFileTask::Info() {
  CWvtComp comp;
  std::string strError = CInputFiles::ReadLet(m_result.strInput, comp, &m_result.nInputBytes);
  if (!strError.empty()) return Fail(EXIT_INPUT, strError);
  if (m_pOptions && m_pOptions->IsCheck() &&
      !CStreamCheck::Check(comp, comp.GetData(), comp.GetDataSize())) {
    return Fail(EXIT_INPUT, "damaged .let file: its compressed stream cannot be decoded");
  }
  m_result.settings = comp;
  m_result.bHaveSettings = true;
  TakeSizes(comp);
}

void CFileTask::Fail(int nExit, const std::string& strReason) {
  m_result.nExit = nExit;
  m_result.strError = strReason;
  // Message-box texts end in line breaks; a report line keeps to one line.
  for (char& c : m_result.strError)
    if (c == '\n') c = ' ';
  while (!m_result.strError.empty() && m_result.strError.back() == ' ')
    m_result.strError.pop_back();
}

std::function<bool(double)> CFileTask::CodecProgress() {
  return [this](double fDone) {
    m_bStopped = m_bStopped || !m_progress(fDone);
    return !m_bStopped;
  };
}

void CFileTask::Cancelled() {
  Fail(EXIT_INPUT, "cancelled");
  m_result.bCancelled = true;
}

bool CFileTask::CheckOutput(const std::string& strPath) {
  const std::string strError = m_outputs.Check(strPath);
  if (strError.empty()) return true;
  Fail(EXIT_OUTPUT, strError);
  return false;
}

bool CFileTask::WriteOutputs(const std::vector<COutput>& outputs) {
  const std::string strError = m_outputs.Commit(outputs);
  if (strError.empty()) return true;
  Fail(EXIT_OUTPUT, strError);
  return false;
}

void CFileTask::TakeSizes(const CWvtComp& comp) {
  m_result.nDataSize = comp.GetDataSize();
  m_result.nHeaderSize = comp.GetHeaderSize();
  m_result.nLetSize = comp.GetFileSize();
  m_result.nBmpFileSize = comp.GetBmpFileSize();
  m_result.dRatio = comp.GetFileRatio();
}
