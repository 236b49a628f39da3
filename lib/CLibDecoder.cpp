// lib/CLibDecoder.cpp: header checks, buffer checks, then the codec's own reader and decoder.
#include "lib/CLibDecoder.h"

#include <cmath>
#include <limits>
#include <new>

#include "codec/dec/CReducedDecoder.h"
#include "image/CDib.h"
#include "lib/CPixelCopy.h"
#include "platform/CMemFile.h"

bool CLibDecoder::IsValidScale(int nDenominator) {
  return nDenominator >= 1 && nDenominator <= 32 && (nDenominator & (nDenominator - 1)) == 0;
}

int CLibDecoder::ReadHeader(const BYTE* pData, std::size_t nSize, CLetFH* pHeader) {
  // The magic is judged on as much of it as there is: two bytes that are not "LE" say more than
  // a length does.
  const BYTE kMagic[2] = {0x4C, 0x45};
  for (std::size_t i = 0; i < 2 && i < nSize; ++i)
    if (pData[i] != kMagic[i]) return ONDREL_ERR_NOT_LET;
  if (nSize < CLetFH::FIXED_SIZE) return ONDREL_ERR_TRUNCATED;
  if (!pHeader->LoadFixed(pData)) return ONDREL_ERR_BAD_HEADER;
  // A header of no pixels describes no image that could have been written.
  if (pHeader->m_wWidth == 0 || pHeader->m_wHeight == 0) return ONDREL_ERR_BAD_HEADER;
  return ONDREL_OK;
}

CLibDecoder::CLibDecoder(const BYTE* pData, std::size_t nSize, const ondrel_decode_options& options)
    : m_pData(pData), m_nSize(nSize), m_options(options) {}

CLibDecoder::~CLibDecoder() = default;

bool CLibDecoder::Proceed(double fDone) const {
  return m_options.progress == nullptr || m_options.progress(m_options.progress_user, fDone) != 0;
}

std::function<bool(double)> CLibDecoder::CodecProgress(double fBase, double fSpan) const {
  if (m_options.progress == nullptr) return {};
  return [this, fBase, fSpan](double fDone) { return Proceed(fBase + fSpan * fDone); };
}

int CLibDecoder::Probe() {
  if (!IsValidScale(m_options.scale_denom)) return ONDREL_ERR_INVALID_ARGUMENT;
  CLetFH header;
  const int nStatus = ReadHeader(m_pData, m_nSize, &header);
  if (nStatus != ONDREL_OK) return nStatus;
  const int nChannels =
      CPixelCopy::GetLayoutChannels(m_options.layout, header.m_byColorMode == CM_COLOR ? 3 : 1);
  if (nChannels == 0) return ONDREL_ERR_INVALID_ARGUMENT;
  const std::uint64_t nPixels = std::uint64_t{header.m_wWidth} * header.m_wHeight;
  if (m_options.max_pixels != 0 && nPixels > m_options.max_pixels) return ONDREL_ERR_TOO_LARGE;
  const int nScale = m_options.scale_denom;
  m_info.width = (header.m_wWidth + nScale - 1) / nScale;
  m_info.height = (header.m_wHeight + nScale - 1) / nScale;
  m_info.channels = nChannels;
  return ONDREL_OK;
}

int CLibDecoder::Open() {
  const int nStatus = Probe();
  if (nStatus != ONDREL_OK) return nStatus;
  // The tables and the stream, as the header announces them, must all be there.
  CLetFH header;
  (void)header.LoadFixed(m_pData);
  if (m_nSize < static_cast<std::size_t>(header.GetSize())) return ONDREL_ERR_TRUNCATED;
  header.LoadTables(m_pData + CLetFH::FIXED_SIZE);
  for (int i = 0; i < header.GetRangeEntries(); ++i) {
    if (!std::isfinite(header.m_fRangeMin[i]) || !std::isfinite(header.m_fRangeMax[i]))
      return ONDREL_ERR_BAD_HEADER;
  }
  if (m_nSize - static_cast<std::size_t>(header.GetSize()) < header.m_dwDataSize)
    return ONDREL_ERR_TRUNCATED;
  if (!Proceed(0.0)) return ONDREL_ERR_CANCELLED;
  if (m_options.scale_denom != 1) {
    // A reduced picture reads the part of the stream it needs, and checks that part as it goes.
    // What is left to refuse here, as the full reader does, is settings the codec cannot run.
    if (!CReducedDecoder::ReadFile(m_pData, m_nSize, m_settings, &m_pStream, &m_nStreamLength))
      return ONDREL_ERR_DAMAGED;
    // The symbols are read and checked before the caller allocates the picture.
    auto pReduced = std::make_unique<CReducedDecoder>(m_settings, m_pStream, m_nStreamLength);
    pReduced->SetProgressHook(CodecProgress(0.05, 0.9));
    if (!pReduced->Read(m_options.scale_denom))
      return pReduced->IsCancelled() ? ONDREL_ERR_CANCELLED : ONDREL_ERR_DAMAGED;
    m_pReduced = std::move(pReduced);
    return ONDREL_OK;
  }
  auto pComp = std::make_unique<CWvtComp>();
  CMemFile file(m_pData, m_nSize);
  // What is left to refuse here is a stream that cannot hold the symbols its image needs. A
  // large image's stream is walked whole for that, which may be stopped.
  pComp->SetProgressHook(CodecProgress(0.02, 0.18));
  if (!pComp->Read(&file))
    return pComp->GetStatus() == ONDREL_ERR_CANCELLED ? ONDREL_ERR_CANCELLED : ONDREL_ERR_DAMAGED;
  m_pComp = std::move(pComp);
  return ONDREL_OK;
}

int CLibDecoder::Decode(BYTE* pOut, std::size_t nStride, std::size_t nBufferSize) {
  if (!m_pComp && !m_pReduced) return ONDREL_ERR_INVALID_ARGUMENT;
  // Every row must fit its stride, and the last row the buffer: nStride x (height - 1) + row.
  const std::size_t nRow = static_cast<std::size_t>(m_info.width) * m_info.channels;
  const std::size_t nRows = static_cast<std::size_t>(m_info.height);
  if (nStride < nRow) return ONDREL_ERR_BUFFER_TOO_SMALL;
  if (nRows - 1 > (std::numeric_limits<std::size_t>::max() - nRow) / nStride)
    return ONDREL_ERR_BUFFER_TOO_SMALL;
  if (nBufferSize < nStride * (nRows - 1) + nRow) return ONDREL_ERR_BUFFER_TOO_SMALL;

  const CSize size(m_info.width, m_info.height);
  if (m_pReduced) {
    CDib image(size, m_settings.m_nColorMode);
    if (image.GetImageSize() != size) throw std::bad_alloc();
    if (!m_pReduced->Decode(m_options.scale_denom, &image))
      return m_pReduced->IsCancelled() ? ONDREL_ERR_CANCELLED : ONDREL_ERR_DAMAGED;
    if (!Proceed(0.95)) return ONDREL_ERR_CANCELLED;
    CPixelCopy::ToBuffer(image, m_options.layout, pOut, nStride);
    return ONDREL_OK;
  }
  CDib image(size, m_pComp->m_nColorMode);
  if (image.GetImageSize() != size) throw std::bad_alloc();
  // The codec reads the whole stream (its reading is the first part of its work) and then stores
  // the image a band at a time, asking the hook before each.
  m_pComp->SetProgressHook(CodecProgress(0.2, 0.75));
  if (m_pComp->Decompress(&image) == 0)
    return m_pComp->GetStatus() == ONDREL_ERR_CANCELLED ? ONDREL_ERR_CANCELLED : ONDREL_ERR_DAMAGED;
  if (!Proceed(0.95)) return ONDREL_ERR_CANCELLED;
  CPixelCopy::ToBuffer(image, m_options.layout, pOut, nStride);
  return ONDREL_OK;
}
