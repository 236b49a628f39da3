// codec/CWvtComp.cpp: the compression driver and the .let file writer and reader.
#include "codec/CWvtComp.h"

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "codec/CCoef.h"
#include "codec/CEntropy.h"
#include "codec/CLetFH.h"
#include "codec/CQuant.h"
#include "codec/dec/CBandDecoder.h"
#include "codec/format/CLetHeader.h"
#include "codec/format/CStreamCheck.h"
#include "codec/util/CWorkers.h"
#include "platform/MessageBox.h"

namespace {

bool DepthMatches(const CDib& dib, int nColorMode) {
  WORD nBits = dib.GetBitCount();
  if (nBits != 8 && nBits != 24) return false;
  return nColorMode == CM_COLOR ? nBits == 24 : nBits == 8;
}

// Decoding allocates planes, symbols and an image for what the header claims. A claim the codec
// could never hold is refused outright; a large one must come with a stream that really
// inflates to that many symbols, checked in a few kilobytes before anything is allocated for
// it. Small images skip the walk: what they can allocate is small anyway, and their streams are
// checked in full while decoding.
constexpr long long CHECK_STREAM_ABOVE = 1 << 20;  // coefficients

bool IsPlausible(const CWavImg& settings, const BYTE* pData, DWORD nDataSize,
                 const std::function<bool(double)>& progress) {
  long long nTotal = 0;
  const long long nBlock = settings.m_nBlockSize;
  for (int ch = 0; ch < settings.GetChannels(); ++ch) {
    const long long nAcross = (settings.GetPlaneWidth(ch) + nBlock - 1) / nBlock;
    const long long nDown = (settings.GetPlaneHeight(ch) + nBlock - 1) / nBlock;
    nTotal += nAcross * nDown * nBlock * nBlock;
  }
  if (nTotal > 0x7FFFFFFF) return false;
  if (nTotal <= CHECK_STREAM_ABOVE) return true;
  return settings.IsRunnable() && CStreamCheck::Check(settings, pData, nDataSize, progress);
}

}  // namespace

CWvtComp::CWvtComp() = default;

CWvtComp::CWvtComp(CDib* pDib, const CWavImg& settings) : m_pDib(pDib) { CopyFrom(settings); }

CWvtComp::~CWvtComp() {
  FreeData();
  Clear();
}

void CWvtComp::FreeData() {
  m_pData.reset();
  m_nDataSize = 0;
  m_pDib = nullptr;
}

void CWvtComp::Report(ondrel_status status, std::string strMessage, UINT nMessageType) {
  m_status = status;
  m_strMessage = std::move(strMessage);
  m_nMessageType = nMessageType;
}

DWORD CWvtComp::Compress() {
  m_pData.reset();
  m_nDataSize = 0;
  Report(ONDREL_ERR_INVALID_ARGUMENT, {}, 0);
  // Only a compression can measure ranges and collect symbols; anything the stages cannot run
  // on is refused here rather than reaching them.
  if (!m_pDib || !m_bScanRange || !IsRunnable()) return 0;
  if (m_pDib->GetImageSize() != CSize(m_nWidth, m_nHeight) || !DepthMatches(*m_pDib, m_nColorMode))
    return 0;
  Report(ONDREL_ERR_CANCELLED, {}, 0);  // until it gets further

  try {
    // Declared in pipeline order, so every return deletes them in reverse.
    auto proceed = [this](double fDone) { return !m_progressHook || m_progressHook(fDone); };
    auto pCoef = std::make_unique<CCoef>(this, m_pDib, m_bReleaseImage);
    if (!pCoef->HasPlanes()) {
      Report(ONDREL_ERR_INVALID_ARGUMENT, {}, 0);
      return 0;
    }
    if (!proceed(0.1)) return 0;
    pCoef->Forward();
    if (!proceed(0.35)) return 0;
    for (int ch = 0; ch < GetChannels(); ++ch) {
      if (m_fKeep[ch] < 100.0f) pCoef->Threshold(ch, m_fKeep[ch]);
    }
    if (!proceed(0.45)) return 0;
    auto pQuant = std::make_unique<CQuant>(this, pCoef.get());
    pQuant->Quantize();
    auto pEntropy = std::make_unique<CEntropy>(this, pQuant.get());
    if (!proceed(0.6)) return 0;
    Report(ONDREL_OK, {}, 0);

    DWORD nCapacity = pEntropy->GetMaxSize();
    if (nCapacity == 0) {
      Report(ONDREL_ERR_TOO_LARGE, "The image is too large to be compressed.",
             MB_OK | MB_ICONERROR);
      return 0;
    }
    m_pData.reset(new BYTE[nCapacity]);
    // The coder holds its own copy of the symbols now, so the stream and the reconstruction are
    // made side by side: deflate of one stream runs on one thread, and the other workers turn
    // the planes back into the image meanwhile. The reconstruction runs even after a failed
    // Encode: the image must show what a decoder of this stream would produce.
    DWORD nSize = 0;
    CWorkers::RunBeside(
        [&] { nSize = pEntropy->Encode(m_pData.get(), nCapacity); },  // 0 on failure
        [&] {
          pQuant->Dequantize();
          pCoef->Inverse();
          // The planes die with this call: their pages go as the image's fill.
          pCoef->StoreImageReleasing(m_pDib);
          pCoef.reset();
          if (m_reconstructionHook) m_reconstructionHook(*m_pDib);
        });
    m_nDataSize = nSize;
    if (nSize == 0) Report(ONDREL_ERR_BUFFER_TOO_SMALL, pEntropy->GetMessage(), MB_OK);
    return m_nDataSize;
  } catch (const std::bad_alloc&) {
    m_pData.reset();
    m_nDataSize = 0;
    Report(ONDREL_ERR_OUT_OF_MEMORY, "Not enough memory to compress the image.",
           MB_OK | MB_ICONERROR);
    return 0;
  }
}

int CWvtComp::Decompress(CDib* pDib) {
  Report(ONDREL_ERR_INVALID_ARGUMENT, {}, 0);
  if (!pDib || pDib->GetImageSize() != CSize(m_nWidth, m_nHeight)) return 0;
  if (!DepthMatches(*pDib, m_nColorMode)) return 0;
  // Only settings read from a file (ranges given, scan flag clear) describe a stream to decode.
  if (m_bScanRange || !IsRunnable() || !m_pData) return 0;

  try {
    auto pCoef = std::make_unique<CCoef>(this, pDib);
    if (!pCoef->HasPlanes()) return 0;
    auto pQuant = std::make_unique<CQuant>(this, pCoef.get());
    auto pEntropy = std::make_unique<CEntropy>(this, pQuant.get());
    // A band of block rows at a time, so that the planes are never whole in memory; every
    // stream is checked before the first pixel is written.
    CBandDecoder decoder(this, pCoef.get(), pQuant.get(), pEntropy.get());
    const DWORD r = decoder.Decode(m_pData.get(), m_nDataSize, pDib, m_progressHook);
    Report(r != 0                  ? ONDREL_OK
           : decoder.IsCancelled() ? ONDREL_ERR_CANCELLED
                                   : ONDREL_ERR_DAMAGED,
           {}, 0);
    return static_cast<int>(r);
  } catch (const std::bad_alloc&) {
    // Not a damaged file: say so, since the caller can only report that decoding failed.
    Report(ONDREL_ERR_OUT_OF_MEMORY, "Not enough memory to decompress the image.",
           MB_OK | MB_ICONERROR);
    return 0;
  }
}

BOOL CWvtComp::Write(CFile* pFile) {
  if (!pFile || !m_pDib || !m_pData) return FALSE;
  CLetFH fh;
  if (!CLetHeader::FromSettings(*this, m_nDataSize, fh)) return FALSE;
  const std::vector<BYTE> header = CLetHeader::Store(fh);
  try {
    pFile->Write(header.data(), static_cast<UINT>(header.size()));
    pFile->Write(m_pData.get(), m_nDataSize);
    pFile->Flush();
  } catch (const CFileException&) {
    return FALSE;
  }
  return TRUE;
}

BOOL CWvtComp::Read(CFile* pFile) {
  Report(ReadLet(pFile), {}, 0);
  return m_status == ONDREL_OK ? TRUE : FALSE;
}

ondrel_status CWvtComp::ReadLet(CFile* pFile) {
  if (!pFile) return ONDREL_ERR_INVALID_ARGUMENT;
  try {
    BYTE fixed[CLetFH::FIXED_SIZE];
    const UINT nFixed = pFile->Read(fixed, sizeof(fixed));
    if (nFixed >= 2 && (fixed[0] != 0x4C || fixed[1] != 0x45)) return ONDREL_ERR_NOT_LET;
    if (nFixed < sizeof(fixed)) return ONDREL_ERR_TRUNCATED;
    CLetFH fh;
    if (!fh.LoadFixed(fixed)) return ONDREL_ERR_BAD_HEADER;

    std::vector<BYTE> tables(static_cast<size_t>(fh.GetPrecisionSize() + fh.GetRangeSize()));
    if (pFile->Read(tables.data(), static_cast<UINT>(tables.size())) < tables.size())
      return ONDREL_ERR_TRUNCATED;
    fh.LoadTables(tables.data());
    const ondrel_status tablesStatus = CLetHeader::CheckTables(fh);
    if (tablesStatus != ONDREL_OK) return tablesStatus;

    CLetHeader::ToSettings(fh, *this);

    m_pData.reset();
    m_nDataSize = 0;
    // A stream longer than what is left of the file cannot be read; refuse it before
    // allocating what the header claims. Ondrel writes nothing after the stream, so bytes there
    // mean the header's length is not the file's.
    const std::uint64_t nLength = pFile->GetLength();
    const std::uint64_t nPosition = pFile->GetPosition();
    if (nPosition > nLength || nLength - nPosition < fh.m_dwDataSize) return ONDREL_ERR_TRUNCATED;
    if (nLength - nPosition > fh.m_dwDataSize) return ONDREL_ERR_TRAILING_DATA;
    std::unique_ptr<BYTE[]> pData(new BYTE[fh.m_dwDataSize == 0 ? 1 : fh.m_dwDataSize]);
    if (pFile->Read(pData.get(), fh.m_dwDataSize) < fh.m_dwDataSize) return ONDREL_ERR_TRUNCATED;
    // The walk of a large stream takes a while: the progress hook may stop it.
    bool bStopped = false;
    std::function<bool(double)> walked;
    if (m_progressHook) {
      walked = [&](double fDone) {
        bStopped = !m_progressHook(fDone);
        return !bStopped;
      };
    }
    if (!IsPlausible(*this, pData.get(), fh.m_dwDataSize, walked))
      return bStopped ? ONDREL_ERR_CANCELLED : ONDREL_ERR_DAMAGED;
    m_pData = std::move(pData);
    m_nDataSize = fh.m_dwDataSize;
    return ONDREL_OK;
  } catch (const CFileException&) {
    return ONDREL_ERR_READ;
  } catch (const std::bad_alloc&) {
    return ONDREL_ERR_OUT_OF_MEMORY;
  }
}

DWORD CWvtComp::GetRawSize() const {
  return static_cast<DWORD>(m_nWidth) * static_cast<DWORD>(m_nHeight) *
         static_cast<DWORD>(GetChannels());
}

DWORD CWvtComp::GetBmpFileSize() const { return GetRawSize() + (GetChannels() == 3 ? 54 : 1078); }

int CWvtComp::GetHeaderSize() const {
  const int nSubbands = GetSubbands();
  const int nChannels = GetChannels();
  return 15 + nSubbands * (nChannels == 3 ? 2 : 1) + nChannels * nSubbands * 8;
}

DWORD CWvtComp::GetFileSize() const { return GetDataSize() + static_cast<DWORD>(GetHeaderSize()); }

double CWvtComp::GetRatio() const {
  // An empty compressor has no raw size; its ratio is 0 rather than a division by zero.
  const DWORD nRaw = GetRawSize();
  return nRaw == 0 ? 0.0 : static_cast<double>(m_nDataSize) / static_cast<double>(nRaw);
}

double CWvtComp::GetFileRatio() const {
  return static_cast<double>(GetFileSize()) / static_cast<double>(GetBmpFileSize());
}
