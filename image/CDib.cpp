// image/CDib.cpp: the bitmap in memory and the PSNR between two images. The codec loads its planes
// from these pixels and stores its reconstruction into them; bitmap files are CBmpFile's.
#include "image/CDib.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "image/CBmpFile.h"
#include "platform/Trace.h"

namespace {

// The sum of (a[i] - b[i])^2 over n bytes, exactly. With SSE2 sixteen bytes at a time: each
// 32-bit lane gains at most 4 x 255^2 a step, so the lanes are emptied into the 64-bit total
// every 4096 steps, long before one could overflow.
std::uint64_t SquaredDifferenceSum(const BYTE* a, const BYTE* b, std::size_t n) {
  std::uint64_t nSum = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  while (n - i >= 16) {
    const std::size_t nSteps = std::min<std::size_t>((n - i) / 16, 4096);
    __m128i acc = _mm_setzero_si128();
    for (std::size_t k = 0; k < nSteps; ++k, i += 16) {
      const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
      const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
      const __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero));
      const __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero));
      acc = _mm_add_epi32(acc, _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi)));
    }
    alignas(16) std::uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
    nSum += std::uint64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
  }
#endif
  for (; i < n; ++i) {
    const int nDiff = static_cast<int>(a[i]) - static_cast<int>(b[i]);
    nSum += static_cast<std::uint64_t>(nDiff * nDiff);
  }
  return nSum;
}

constexpr DWORD BI_RGB = 0;
constexpr std::uint64_t MAX_BITS_SIZE = std::numeric_limits<DWORD>::max();

// Bytes from one row to the next: whole 32-bit words. Width and bit count are at most 2^31 and
// 32, so the product cannot overflow 64 bits.
std::uint64_t StrideOf(std::int64_t nWidth, WORD nBitCount) {
  if (nWidth <= 0) return 0;
  std::uint64_t nBits = static_cast<std::uint64_t>(nWidth) * nBitCount;
  return (nBits / 32 + (nBits % 32 != 0 ? 1 : 0)) * 4;
}

// stride x height, or 0 when the image is empty or its pixel array does not fit in 32 bits.
std::uint64_t PixelArraySize(std::int64_t nWidth, std::int64_t nHeight, WORD nBitCount) {
  if (nWidth <= 0 || nHeight <= 0) return 0;
  std::uint64_t nStride = StrideOf(nWidth, nBitCount);
  if (nStride == 0 || nStride > MAX_BITS_SIZE) return 0;
  std::uint64_t nSize = nStride * static_cast<std::uint64_t>(nHeight);  // < 2^63
  return nSize > MAX_BITS_SIZE ? 0 : nSize;
}

int EntriesForBitCount(WORD nBitCount) {
  switch (nBitCount) {
    case 1:
      return 2;
    case 4:
      return 16;
    case 8:
      return 256;
    default:
      return 0;
  }
}

}  // namespace

CDib::CDib() = default;

CDib::CDib(CSize size, int nColorMode) {
  WORD nBitCount;
  if (nColorMode == CM_COLOR)
    nBitCount = 24;
  else if (nColorMode == CM_GRAY)
    nBitCount = 8;
  else
    return;
  std::uint64_t nBitsSize = PixelArraySize(size.cx, size.cy, nBitCount);
  if (nBitsSize == 0) return;  // no pixels, or more than a 32-bit size can count
  // One limit for both modes, so that a size taken from a damaged compressed file cannot ask
  // for a grey image the same size could not have in colour.
  if (PixelArraySize(size.cx, size.cy, 24) == 0) return;
  try {
    SetColorTableSize(nBitCount);
    std::size_t nInfoSize =
        BMP_INFO_HEADER_SIZE + 4 * static_cast<std::size_t>(m_nColorTableEntries);
    std::unique_ptr<BYTE[]> pInfo(new BYTE[nInfoSize]());
    m_pBits = static_cast<BYTE*>(CPageBuffer::AllocateZeroed(nBitsSize));
    m_nBitsAlloc = nBitsSize;
    m_bOwnBits = true;
    m_pInfo = reinterpret_cast<BITMAPINFOHEADER*>(pInfo.release());
    m_bOwnInfo = true;
  } catch (const std::bad_alloc&) {
    FreeImage();
    return;
  }
  m_pInfo->biSize = BMP_INFO_HEADER_SIZE;
  m_pInfo->biWidth = size.cx;
  m_pInfo->biHeight = size.cy;
  m_pInfo->biPlanes = 1;
  m_pInfo->biBitCount = nBitCount;
  m_pInfo->biCompression = BI_RGB;
  m_pInfo->biSizeImage = 0;
  m_pInfo->biXPelsPerMeter = 0;
  m_pInfo->biYPelsPerMeter = 0;
  m_pInfo->biClrUsed = static_cast<DWORD>(m_nColorTableEntries);
  m_pInfo->biClrImportant = static_cast<DWORD>(m_nColorTableEntries);
  UpdateSizes();
  for (int i = 0; i < m_nColorTableEntries; ++i) {
    BYTE nLevel = static_cast<BYTE>(i);
    m_pColorTable[i] = RGBQUAD{nLevel, nLevel, nLevel, 0};
  }
  m_pInfo->biSizeImage = m_dwBitsSize;
  MakePalette();
}

CDib::~CDib() { FreeImage(); }

CDib& CDib::operator=(const CDib& src) {
  if (this == &src) return *this;
  FreeImage();
  if (src.m_pInfo == nullptr) return *this;
  try {
    // The source's own entry count, not the one its depth implies: an 8-bit image with a short
    // table would otherwise be read past the end of its header block.
    std::size_t nInfoSize =
        BMP_INFO_HEADER_SIZE + 4 * static_cast<std::size_t>(src.m_nColorTableEntries);
    std::unique_ptr<BYTE[]> pInfo(new BYTE[nInfoSize]);
    std::memcpy(pInfo.get(), src.m_pInfo, nInfoSize);
    m_pBits = static_cast<BYTE*>(CPageBuffer::Allocate(src.m_dwBitsSize));
    m_nBitsAlloc = src.m_dwBitsSize;
    m_bOwnBits = true;
    if (src.m_dwBitsSize != 0) std::memcpy(m_pBits, src.m_pBits, src.m_dwBitsSize);
    m_pInfo = reinterpret_cast<BITMAPINFOHEADER*>(pInfo.release());
    m_bOwnInfo = true;
  } catch (const std::bad_alloc&) {
    FreeImage();
    return *this;
  }
  m_nColorTableEntries = src.m_nColorTableEntries;
  UpdateSizes();
  m_dwBitsSize = src.m_dwBitsSize;
  MakePalette();
  return *this;
}

void CDib::Swap(CDib& other) noexcept {
  std::swap(m_pColorTable, other.m_pColorTable);
  std::swap(m_pBits, other.m_pBits);
  std::swap(m_pInfo, other.m_pInfo);
  std::swap(m_bOwnInfo, other.m_bOwnInfo);
  std::swap(m_bOwnBits, other.m_bOwnBits);
  std::swap(m_nBitsAlloc, other.m_nBitsAlloc);
  std::swap(m_dwBitsSize, other.m_dwBitsSize);
  std::swap(m_nColorTableEntries, other.m_nColorTableEntries);
  m_palette.swap(other.m_palette);
}

BOOL CDib::ReadBmp(CFile* pFile) { return CBmpFile::Read(pFile, this); }

BOOL CDib::WriteBmp(CFile* pFile) const { return CBmpFile::Write(*this, pFile); }

BOOL CDib::Serialize(CArchive& ar) {
  ar.Flush();
  if (ar.IsStoring()) return WriteBmp(ar.GetFile());
  return ReadBmp(ar.GetFile());
}

void CDib::FreeImage() {
  if (m_bOwnInfo) delete[] reinterpret_cast<BYTE*>(m_pInfo);
  if (m_bOwnBits) CPageBuffer::Free(m_pBits, m_nBitsAlloc);
  m_pColorTable = nullptr;
  m_pBits = nullptr;
  m_pInfo = nullptr;
  m_bOwnInfo = false;
  m_bOwnBits = false;
  m_nBitsAlloc = 0;
  m_dwBitsSize = 0;
  m_nColorTableEntries = 0;
  m_palette.clear();
}

void CDib::Attach(std::unique_ptr<BYTE[]> pInfo, CPageBuffer bits) {
  FreeImage();
  m_pInfo = reinterpret_cast<BITMAPINFOHEADER*>(pInfo.release());
  m_bOwnInfo = true;
  m_nBitsAlloc = bits.GetSize();
  m_pBits = static_cast<BYTE*>(bits.Detach());
  m_bOwnBits = true;
  UpdateSizes();
  SetColorTableSize(m_pInfo->biBitCount);
  MakePalette();
}

std::uint64_t CDib::GetPixelArraySize(std::int64_t nWidth, std::int64_t nHeight, WORD nBitCount) {
  return PixelArraySize(nWidth, nHeight, nBitCount);
}

int CDib::GetColorTableSizeFor(WORD nBitCount) { return EntriesForBitCount(nBitCount); }

void CDib::UpdateSizes() {
  if (m_pInfo == nullptr) {
    m_dwBitsSize = 0;
    m_pColorTable = nullptr;
    return;
  }
  if (m_pInfo->biSizeImage != 0)
    m_dwBitsSize = m_pInfo->biSizeImage;
  else
    m_dwBitsSize = static_cast<DWORD>(
        PixelArraySize(m_pInfo->biWidth, m_pInfo->biHeight, m_pInfo->biBitCount));
  m_pColorTable =
      reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(m_pInfo) + BMP_INFO_HEADER_SIZE);
}

void CDib::SetColorTableSize(WORD nBitCount) {
  if (m_pInfo != nullptr && m_pInfo->biClrUsed != 0)
    m_nColorTableEntries = static_cast<int>(m_pInfo->biClrUsed);
  else
    m_nColorTableEntries = EntriesForBitCount(nBitCount);
}

BOOL CDib::MakePalette() {
  if (m_nColorTableEntries == 0 || m_pColorTable == nullptr) return FALSE;
  TRACE("CDib::MakePalette -- m_nColorTableEntries = %d\n", m_nColorTableEntries);
  m_palette.clear();
  try {
    m_palette.reserve(static_cast<std::size_t>(m_nColorTableEntries));
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  for (int i = 0; i < m_nColorTableEntries; ++i) {
    const RGBQUAD& entry = m_pColorTable[i];
    m_palette.push_back(0xFF000000u | (static_cast<std::uint32_t>(entry.rgbRed) << 16) |
                        (static_cast<std::uint32_t>(entry.rgbGreen) << 8) | entry.rgbBlue);
  }
  return TRUE;
}

CSize CDib::GetImageSize() const {
  if (m_pInfo == nullptr) return CSize(0, 0);
  return CSize(m_pInfo->biWidth, m_pInfo->biHeight);
}

WORD CDib::GetBitCount() const { return m_pInfo == nullptr ? 0 : m_pInfo->biBitCount; }

int CDib::GetColorMode() const {
  if (m_pInfo == nullptr) return CM_NONE;
  if (m_pInfo->biBitCount == 24 && m_nColorTableEntries == 0) return CM_COLOR;
  if (m_pInfo->biBitCount == 8 && m_nColorTableEntries == 256) {
    for (int i = 0; i < 256; ++i) {
      const RGBQUAD& entry = m_pColorTable[i];
      if (entry.rgbRed != i || entry.rgbGreen != i || entry.rgbBlue != i) return CM_NONE;
    }
    return CM_GRAY;
  }
  return CM_NONE;
}

DWORD CDib::GetStride() const {
  if (m_pInfo == nullptr) return 0;
  return static_cast<DWORD>(StrideOf(m_pInfo->biWidth, m_pInfo->biBitCount));
}

void CDib::CopyRectTo(CDib* pDest, const CRect& rect) const {
  if (pDest == nullptr || m_pInfo == nullptr || pDest->m_pInfo == nullptr) return;
  const std::int64_t nWidth = m_pInfo->biWidth;
  const std::int64_t nHeight = m_pInfo->biHeight;
  if (rect.left < 0 || rect.top < 0 || rect.right > nWidth - 1 || rect.bottom > nHeight - 1) return;
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  const std::int64_t nCopyWidth = rect.right - rect.left;
  const std::int64_t nCopyHeight = rect.bottom - rect.top;
  // The destination must be an image of the rectangle's size and this depth; anything else
  // would be written past its pixel array.
  if (pDest->m_pInfo->biWidth != nCopyWidth || pDest->m_pInfo->biHeight != nCopyHeight ||
      pDest->m_pInfo->biBitCount != m_pInfo->biBitCount)
    return;

  const std::uint64_t nBytes = GetColorMode() == CM_COLOR ? 3 : 1;
  const std::uint64_t nSrcStride = (static_cast<std::uint64_t>(nWidth) * nBytes + 3) / 4 * 4;
  const std::uint64_t nDestStride = (static_cast<std::uint64_t>(nCopyWidth) * nBytes + 3) / 4 * 4;
  if (nDestStride * static_cast<std::uint64_t>(nCopyHeight) > pDest->m_dwBitsSize) return;

  // Both images are bottom-up: image row y from the top is storage row height - 1 - y. The
  // destination's padding takes the source bytes that follow the rectangle on its row; bytes
  // past the end of the source array read as 0.
  for (std::int64_t i = 0; i < nCopyHeight; ++i) {
    std::uint64_t nSrc = static_cast<std::uint64_t>(nHeight - 1 - (rect.top + i)) * nSrcStride +
                         static_cast<std::uint64_t>(rect.left) * nBytes;
    BYTE* pOut = pDest->m_pBits + static_cast<std::uint64_t>(nCopyHeight - 1 - i) * nDestStride;
    std::uint64_t nInside = nSrc < m_dwBitsSize ? m_dwBitsSize - nSrc : 0;
    std::uint64_t nCopy = nInside < nDestStride ? nInside : nDestStride;
    if (nCopy != 0) std::memcpy(pOut, m_pBits + nSrc, nCopy);
    if (nCopy < nDestStride) std::memset(pOut + nCopy, 0, nDestStride - nCopy);
  }
}

double CDib::GetPsnr(const CDib& other) const {
  if (m_dwBitsSize != other.m_dwBitsSize || m_dwBitsSize == 0) return -1.0;
  return PsnrOfSum(SumSquaredDifferences(m_pBits, other.m_pBits, m_dwBitsSize), m_dwBitsSize);
}

std::uint64_t CDib::SumSquaredDifferences(const BYTE* a, const BYTE* b, std::size_t n) {
  return SquaredDifferenceSum(a, b, n);
}

double CDib::PsnrOfSum(std::uint64_t nSum, std::uint64_t nBytes) {
  if (nBytes == 0) return -1.0;
  // Summed as integers: every partial sum is a whole number below 2^53, so this is exactly the
  // sum in double precision, without a chain of floating-point additions, and in any order.
  const double dSum = static_cast<double>(nSum);
  double dMse = dSum / static_cast<double>(nBytes);
  if (dMse == 0.0) return -1.0;
  return 20.0 * std::log10(255.0 / std::sqrt(dMse));
}

DWORD CDib::GetBmpHeaderSize() const {
  return BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE + 4 * static_cast<DWORD>(m_nColorTableEntries);
}

DWORD CDib::GetBmpSize() const { return GetBmpHeaderSize() + m_dwBitsSize; }
