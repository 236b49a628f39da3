// app/OndrelDoc.cpp: opening, saving and compressing the document's image.
#include "app/OndrelDoc.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "codec/enc/CEncoder.h"
#include "image/CImageFile.h"
#include "image/CRaster.h"
#include "image/CSsim.h"
#include "platform/CWaitCursor.h"
#include "platform/EscapeControls.h"
#include "platform/MessageBox.h"

namespace {

// The rightmost four characters in lower case, compared exactly: "A.LET" is a compressed file,
// "a.letx" is not.
BOOL HasSuffix(const std::string& strPath, const char* pszExt) {
  std::string strTail = strPath.size() > 4 ? strPath.substr(strPath.size() - 4) : strPath;
  for (char& c : strTail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return strTail == pszExt;
}

}  // namespace

COndrelDoc::COndrelDoc() { ResetDocument(); }

COndrelDoc::~COndrelDoc() { ResetDocument(); }

CSize COndrelDoc::GetDocSize() const {
  return m_pOriginal ? m_pOriginal->GetImageSize() : CSize(0, 0);
}

CWavImg COndrelDoc::GetCompressOptions() {
  if (m_pWvtComp) {
    m_pWvtComp->CopyTo(m_WavImg);
    // A compressor that read a .let file holds the decoding direction and no keep percentages
    // (the file carries none). Once the document is a bitmap again it can be compressed anew
    // with the file's other settings, so give it the compressing direction and the default
    // percentages where it has none.
    if (!m_WavImg.m_bScanRange) {
      CWavImg defaults;
      defaults.SetDefaultOptions();
      m_WavImg.m_bScanRange = defaults.m_bScanRange;
      for (int ch = 0; ch < MAX_CHANNELS; ++ch)
        if (m_WavImg.m_fKeep[ch] == 0.0f) m_WavImg.m_fKeep[ch] = defaults.m_fKeep[ch];
    }
  }
  return m_WavImg;
}

BOOL COndrelDoc::CompressImage() {
  CWaitCursor wait;
  if (!m_pOriginal) return FALSE;
  // The old compressor refers to the old reconstruction: drop it first.
  m_pWvtComp.reset();
  m_pCompressed.reset();
  auto pReconstruction = std::make_unique<CDib>();
  *pReconstruction = *m_pOriginal;
  auto pComp = std::make_unique<CWvtComp>(pReconstruction.get(), m_WavImg);
  if (pComp->Compress() != 0) {
    const double fPsnr = pReconstruction->GetPsnr(*m_pOriginal);
    double fSsim = 1.0;
    if (!CSsim::Compare(*m_pOriginal, *pReconstruction, &fSsim, nullptr)) fSsim = 1.0;
    if (!TakeCompression(std::move(pComp), std::move(pReconstruction))) return FALSE;
    m_bHasPsnr = true;
    m_fPsnr = fPsnr;
    m_fSsim = fSsim;
    return TRUE;
  }
  if (!pComp->GetMessage().empty()) MessageBox(pComp->GetMessage(), pComp->GetMessageType());
  // The compressor stays for the status bar (its header size, an empty stream) but must not
  // keep pointing at the copy deleted here.
  pComp->SetDib(nullptr);
  m_pWvtComp = std::move(pComp);
  return FALSE;
}

BOOL COndrelDoc::TakeCompression(std::unique_ptr<CWvtComp> pComp,
                                 std::unique_ptr<CDib> pReconstruction) {
  if (!m_pOriginal || !pComp || !pReconstruction ||
      pReconstruction->GetImageSize() != m_pOriginal->GetImageSize() ||
      pReconstruction->GetColorMode() != m_pOriginal->GetColorMode() ||
      pReconstruction->GetBitsSize() != m_pOriginal->GetBitsSize())
    return FALSE;
  // The compressor of a compression has the reconstruction as its image.
  m_pWvtComp.reset();
  m_pCompressed = std::move(pReconstruction);
  m_pWvtComp = std::move(pComp);
  m_pWvtComp->SetDib(m_pCompressed.get());
  ++m_nReconstructions;
  SetModifiedFlag(TRUE);
  return TRUE;
}

COMPRESS_OUTCOME COndrelDoc::Compress(const CWavImg& settings, const ENCODE_GOAL& goal,
                                      const ProgressFn& progress) {
  COMPRESS_OUTCOME outcome = RunCompression(settings, goal, progress);
  if (outcome.nStatus == COMPRESS_OUTCOME::ok && !TakePendingCompression())
    outcome.nStatus = COMPRESS_OUTCOME::failed;
  return outcome;
}

COMPRESS_OUTCOME COndrelDoc::RunCompression(const CWavImg& settings, const ENCODE_GOAL& goal,
                                            const ProgressFn& progress) {
  COMPRESS_OUTCOME outcome;
  m_pPending.reset();
  if (!m_pOriginal) return outcome;
  CEncoder encoder(m_pOriginal.get(), settings, goal);
  switch (encoder.Run(progress)) {
    case ONDREL_OK:
      m_pPending =
          std::make_unique<Pending>(Pending{encoder.TakeCompressor(), encoder.TakeReconstruction(),
                                            settings, goal, encoder.GetPsnr(), 1.0});
      // Beside the PSNR, while still off the window's thread.
      if (!CSsim::Compare(*m_pOriginal, *m_pPending->pRecon, &m_pPending->fSsim, nullptr))
        m_pPending->fSsim = 1.0;
      outcome.nStatus = COMPRESS_OUTCOME::ok;
      outcome.fPsnr = encoder.GetPsnr();
      return outcome;
    case ONDREL_ERR_CANCELLED:
      outcome.nStatus = COMPRESS_OUTCOME::cancelled;
      return outcome;
    case ONDREL_ERR_UNREACHABLE: {
      outcome.nStatus = COMPRESS_OUTCOME::unreachable;
      outcome.strMessage = encoder.GetMessage();
      if (outcome.strMessage.empty()) {
        // The nearest reachable value, in the target's unit.
        char sz[96];
        if (goal.nKind == GOAL_PSNR)
          std::snprintf(sz, sizeof sz, "The target cannot be reached: the nearest is %.2f dB.",
                        encoder.GetNearest());
        else
          std::snprintf(sz, sizeof sz, "The target cannot be reached: the nearest is %.1f KB.",
                        encoder.GetNearest() / 1024.0);
        outcome.strMessage = sz;
      }
      return outcome;
    }
    default:
      outcome.nStatus = COMPRESS_OUTCOME::failed;
      outcome.strMessage = encoder.GetMessage();
      return outcome;
  }
}

BOOL COndrelDoc::TakePendingCompression() {
  std::unique_ptr<Pending> pPending = std::move(m_pPending);
  if (!pPending || !TakeCompression(std::move(pPending->pComp), std::move(pPending->pRecon)))
    return FALSE;
  // The options the compression was asked with; GetCompressOptions answers with what the
  // compressor chose.
  m_WavImg = pPending->settings;
  m_goal = pPending->goal;
  m_bHasPsnr = true;
  m_fPsnr = pPending->fPsnr;
  m_fSsim = pPending->fSsim;
  return TRUE;
}

BOOL COndrelDoc::HasCompressedData() const {
  return m_pCompressed && m_pWvtComp && m_pWvtComp->GetData() && m_pWvtComp->GetDataSize() != 0;
}

BOOL COndrelDoc::IsLetPath(const std::string& strPath) { return HasSuffix(strPath, ".let"); }

BOOL COndrelDoc::IsBmpPath(const std::string& strPath) { return HasSuffix(strPath, ".bmp"); }

BOOL COndrelDoc::IsPngPath(const std::string& strPath) { return HasSuffix(strPath, ".png"); }

BOOL COndrelDoc::IsLoadableFile(const std::string& strPath) {
  if (IsLetPath(strPath) || IsBmpPath(strPath)) return TRUE;
  CFile file;
  if (!file.Open(strPath, CFile::modeRead)) return FALSE;
  BYTE head[16] = {};
  UINT nRead = 0;
  try {
    nRead = file.Read(head, sizeof(head));
  } catch (const CFileException&) {
    return FALSE;
  }
  return CImageFile::Sniff(head, nRead) != EImageFormat::unknown ||
         (nRead >= 2 && head[0] == 'L' && head[1] == 'E');
}

const std::string& COndrelDoc::GetFileExtension() const {
  static const std::string strLet = ".let";
  return m_bLetFile ? strLet : m_strImageExt;
}

std::string COndrelDoc::ExtensionOf(const std::string& strPath) {
  const std::string::size_type slash = strPath.find_last_of('/');
  const std::string strName = slash == std::string::npos ? strPath : strPath.substr(slash + 1);
  const std::string::size_type dot = strName.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? std::string(".bmp") : strName.substr(dot);
}

BOOL COndrelDoc::HasLetExtension(const CFile* pFile) { return IsLetPath(pFile->GetFilePath()); }

BOOL COndrelDoc::HasBmpExtension(const CFile* pFile) { return IsBmpPath(pFile->GetFilePath()); }

BOOL COndrelDoc::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return FALSE;
  ResetDocument();
  return TRUE;
}

void COndrelDoc::ResetDocument() {
  m_pWvtComp.reset();
  m_pCompressed.reset();
  m_pOriginal.reset();
  m_bLetFile = FALSE;
  m_WavImg.Clear();
  m_WavImg.SetDefaultOptions();
  m_goal = ENCODE_GOAL();
  m_pPending.reset();
  m_bHasPsnr = false;
  m_fPsnr = -1.0;
}

void COndrelDoc::Serialize(CArchive& ar) {
  CFile* pFile = ar.GetFile();
  if (!pFile) {
    MessageBox("File Open fails.");
    return SerializeFailed();
  }
  const std::string strPath = pFile->GetFilePath();

  if (ar.IsStoring()) {
    m_nSavedAs = SavedAs::nothing;
    BOOL bOk = FALSE;
    if (HasLetExtension(pFile)) {
      bOk = SaveLetFile(pFile);
      if (bOk) m_nSavedAs = SavedAs::let;
    } else if (HasBmpExtension(pFile)) {
      bOk = SaveBmpFile(pFile);
      if (bOk) m_nSavedAs = SavedAs::bmp;
    } else if (IsPngPath(strPath)) {
      bOk = SavePngFile(pFile);
      if (bOk) m_nSavedAs = SavedAs::bmp;
    }
    if (bOk) m_strSavingExt = ExtensionOf(strPath);
    if (!bOk) {
      MessageBox("Save file " + EscapeControls(strPath) + " fails");
      SerializeFailed();
    }
    return;
  }

  // The content decides, not the name: an image file of any kind the image library knows, or
  // else a .let file (by its leading letters or its name).
  BYTE head[16] = {};
  const std::uint64_t nStart = pFile->GetPosition();
  const UINT nHead = pFile->Read(head, sizeof(head));
  pFile->Seek(static_cast<std::int64_t>(nStart), CFile::seekBegin);
  const bool bImage = CImageFile::Sniff(head, nHead) != EImageFormat::unknown;
  const bool bLetBytes = nHead >= 2 && head[0] == 'L' && head[1] == 'E';

  BOOL bOk;
  std::string strReason;
  if (bImage) {
    bOk = LoadImageFile(pFile, &strReason);
    if (bOk) m_bLetFile = FALSE;
  } else if (bLetBytes || HasLetExtension(pFile)) {
    ResetDocument();
    bOk = LoadLetFile(pFile, &strReason);
    if (bOk) m_bLetFile = TRUE;
    if (strReason.empty())
      strReason = bLetBytes ? "damaged or truncated .let file"
                            : "not a .let file (it does not start with the letters LE)";
  } else if (HasBmpExtension(pFile)) {
    ResetDocument();
    bOk = FALSE;
    // Named a bitmap but of no kind known: the reason lists the kinds that are.
    CImageFile reader;
    CDib unused;
    (void)reader.ReadMemory(head, nHead, &unused);
    strReason = reader.GetErrorText();
  } else {
    MessageBox(
        "This file is not loadable.\n Please first transform it to 24bits TRUE COLOR or 8bits "
        "GRAYSCALE BMP file.");
    return SerializeFailed();
  }
  if (!bOk) {
    // Under the failure, why, worded as the command-line tool words it.
    MessageBox("Load file " + EscapeControls(strPath) + " fails" +
               (strReason.empty() ? "" : "\n" + strReason));
    return SerializeFailed();
  }
  if (!m_bLetFile) m_strImageExt = ExtensionOf(strPath);
  // Every open starts from the default options, whatever a .let file carried.
  m_WavImg.SetDefaultOptions();
  m_WavImg.SetImage(*m_pOriginal);
  m_goal = ENCODE_GOAL();
}

void COndrelDoc::OnSaveCommitted() {
  m_bSaveReconstruction = false;
  // Only now is the file in place; a save that failed later (the rename) leaves the document
  // as it was, reconstruction included, so the user can save it elsewhere.
  switch (m_nSavedAs) {
    case SavedAs::let:
      // From now on the document shows what the file decodes to. The compressor and its stream
      // stay, attached to that image rather than to the reconstruction deleted here.
      if (m_pCompressed) *m_pOriginal = *m_pCompressed;
      m_pCompressed.reset();
      if (m_pWvtComp) m_pWvtComp->SetDib(m_pOriginal.get());
      m_bLetFile = TRUE;
      break;
    case SavedAs::bmp:
      m_bLetFile = FALSE;
      m_strImageExt = m_strSavingExt;
      break;
    case SavedAs::nothing:
      break;
  }
  m_nSavedAs = SavedAs::nothing;
}

BOOL COndrelDoc::LoadImageFile(CFile* pFile, std::string* pstrReason) {
  CWaitCursor wait;
  ResetDocument();
  m_pOriginal = std::make_unique<CDib>();
  CImageFile reader(m_imageLimits);
  if (!reader.Read(pFile, m_pOriginal.get())) {
    *pstrReason = reader.GetErrorText();
    m_pOriginal.reset();
    return FALSE;
  }
  if (reader.IsTransparent())
    MessageBox(
        std::string("The image was opened, but ") + CImageFile::GetTransparencyWarning() + ".",
        MB_OK | MB_ICONINFORMATION);
  return TRUE;
}

const CDib* COndrelDoc::ImageToSave() const {
  // The original unless the view asked for the shown reconstruction: after a .let save the
  // original is what the file decodes to.
  return m_bSaveReconstruction && m_pCompressed ? m_pCompressed.get() : m_pOriginal.get();
}

BOOL COndrelDoc::SavePngFile(CFile* pFile) {
  const CDib* pImage = ImageToSave();
  return pImage && CImageFile::Write(*pImage, pFile, EImageFormat::png, m_saveProgress);
}

BOOL COndrelDoc::SaveBmpFile(CFile* pFile) {
  const CDib* pImage = ImageToSave();
  return pImage && pImage->WriteBmp(pFile);
}

BOOL COndrelDoc::LoadLetFile(CFile* pFile, std::string* pstrReason) {
  CWaitCursor wait;
  ResetDocument();
  m_pWvtComp = std::make_unique<CWvtComp>();
  if (!m_pWvtComp->Read(pFile)) {
    ResetDocument();
    return FALSE;
  }
  // The pixel limit of image files holds for .let files too, before the image is made.
  const std::uint64_t nWidth = static_cast<std::uint64_t>(std::max(0, m_pWvtComp->m_nWidth));
  const std::uint64_t nHeight = static_cast<std::uint64_t>(std::max(0, m_pWvtComp->m_nHeight));
  if (nWidth * nHeight > m_imageLimits.nMaxPixels) {
    *pstrReason = "image too large: " + CRaster::OverLimitText(nWidth, nHeight, m_imageLimits);
    ResetDocument();
    return FALSE;
  }
  m_pOriginal = std::make_unique<CDib>(CSize(m_pWvtComp->m_nWidth, m_pWvtComp->m_nHeight),
                                       m_pWvtComp->m_nColorMode);
  if (m_pOriginal->GetBits() == nullptr && m_pWvtComp->m_nWidth > 0 && m_pWvtComp->m_nHeight > 0) {
    // A blank image of a size the file may carry could not be made: memory, not damage.
    MessageBox("Not enough memory to open the image.", MB_OK | MB_ICONERROR);
    ResetDocument();
    return FALSE;
  }
  if (m_pWvtComp->Decompress(m_pOriginal.get())) {
    m_WavImg = *m_pWvtComp;
    return TRUE;
  }
  if (!m_pWvtComp->GetMessage().empty())
    MessageBox(m_pWvtComp->GetMessage(), m_pWvtComp->GetMessageType());
  ResetDocument();
  return FALSE;
}

BOOL COndrelDoc::SaveLetFile(CFile* pFile) {
  CWaitCursor wait;
  if (!m_pOriginal) return FALSE;
  // A document without a fresh compression is compressed with its options before writing.
  if (!HasCompressedData() && !CompressImage()) return FALSE;
  // The original takes the reconstruction's place only once the file is committed
  // (OnSaveCommitted).
  return m_pWvtComp->Write(pFile);
}
