// image/CDib.cpp: the bitmap in memory, bitmap file reading and writing, and the PSNR between two
// images. The codec loads its planes from these pixels and stores its reconstruction into them.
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

#include "platform/CPageBuffer.h"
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
constexpr DWORD BI_BITFIELDS = 3;
constexpr DWORD BMP_V4_HEADER_SIZE = 108;
constexpr DWORD BMP_V5_HEADER_SIZE = 124;
constexpr DWORD MAX_COLOR_ENTRIES = 256;
constexpr std::uint64_t MAX_BITS_SIZE = std::numeric_limits<DWORD>::max();

WORD GetLe16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

DWORD GetLe32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
         (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}

void PutLe16(BYTE* p, WORD n) {
  p[0] = static_cast<BYTE>(n);
  p[1] = static_cast<BYTE>(n >> 8);
}

void PutLe32(BYTE* p, DWORD n) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(n >> (8 * i));
}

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

// BI_BITFIELDS with the masks that describe exactly the plain layout of the bit count: such a
// file holds the same bytes as its BI_RGB form, so it is kept as plain RGB. Any other masks
// would need converting and are refused.
bool IsPlainBitfields(WORD nBitCount, DWORD dwRed, DWORD dwGreen, DWORD dwBlue) {
  if (nBitCount == 16) return dwRed == 0x7C00 && dwGreen == 0x03E0 && dwBlue == 0x001F;
  if (nBitCount == 32) return dwRed == 0x00FF0000 && dwGreen == 0x0000FF00 && dwBlue == 0x000000FF;
  return false;
}

bool IsSupportedBitCount(WORD nBitCount) {
  switch (nBitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      return true;
    default:
      return false;
  }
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

// Everything a bitmap file declares before its pixels, checked against the bytes the file
// holds.
struct BmpHeaders {
  std::vector<BYTE> block;  // info header, masks, colour table and any gap before the pixels
  std::uint64_t nPixels = 0;  // file position of the pixel array
  std::int64_t nWidth = 0;
  std::int64_t nHeight = 0;
  WORD nBitCount = 0;
  DWORD dwSizeImage = 0;
  DWORD dwClrUsed = 0;
  bool bTopDown = false;
  std::size_t nTableOffset = 0;  // within block
  std::size_t nTableBytes = 0;
  std::uint64_t nBitsSize = 0;
};

// Reads the headers of the bitmap at the file's position, leaving the file at its pixels. False
// for anything ReadBmp refuses; every size is checked against the bytes the file still holds
// before it sizes a buffer, so a hostile header is refused rather than allowed to allocate.
bool ReadBmpHeaders(CFile* pFile, BmpHeaders& h) {
  std::uint64_t nStart = pFile->GetPosition();
  std::uint64_t nLength = pFile->GetLength();
  std::uint64_t nAvailable = nLength > nStart ? nLength - nStart : 0;

  BYTE fileHeader[BMP_FILE_HEADER_SIZE];
  if (pFile->Read(fileHeader, BMP_FILE_HEADER_SIZE) < BMP_FILE_HEADER_SIZE) return false;
  if (GetLe16(fileHeader) != BMP_SIGNATURE) return false;
  DWORD dwOffBits = GetLe32(fileHeader + 10);
  if (dwOffBits < BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE || dwOffBits > nAvailable)
    return false;

  // Everything between the file header and the pixels: info header, masks, colour table and
  // whatever gap a writer left. Its length is bounded by the file, checked just above.
  h.block.resize(dwOffBits - BMP_FILE_HEADER_SIZE);
  if (pFile->Read(h.block.data(), static_cast<UINT>(h.block.size())) < h.block.size()) return false;
  const BYTE* p = h.block.data();
  const std::size_t nBlock = h.block.size();

  DWORD dwInfoSize = GetLe32(p);
  if (dwInfoSize != BMP_INFO_HEADER_SIZE && dwInfoSize != BMP_V4_HEADER_SIZE &&
      dwInfoSize != BMP_V5_HEADER_SIZE)
    return false;
  if (dwInfoSize > nBlock) return false;
  h.nWidth = static_cast<std::int32_t>(GetLe32(p + 4));
  h.nHeight = static_cast<std::int32_t>(GetLe32(p + 8));
  h.nBitCount = GetLe16(p + 14);
  DWORD dwCompression = GetLe32(p + 16);
  h.dwSizeImage = GetLe32(p + 20);
  h.dwClrUsed = GetLe32(p + 32);
  h.bTopDown = h.nHeight < 0;
  if (h.bTopDown) h.nHeight = -h.nHeight;
  if (h.nWidth <= 0 || h.nHeight <= 0) return false;
  if (!IsSupportedBitCount(h.nBitCount)) return false;

  // With the 40-byte header the three masks of BI_BITFIELDS follow it; the larger headers
  // carry them inside, at byte 40.
  h.nTableOffset = dwInfoSize;
  if (dwCompression == BI_BITFIELDS) {
    if (dwInfoSize == BMP_INFO_HEADER_SIZE) h.nTableOffset += 12;
    if (h.nTableOffset > nBlock) return false;
    if (!IsPlainBitfields(h.nBitCount, GetLe32(p + 40), GetLe32(p + 44), GetLe32(p + 48)))
      return false;
  } else if (dwCompression != BI_RGB) {
    return false;
  }

  if (h.dwClrUsed > MAX_COLOR_ENTRIES) return false;
  int nEntries =
      h.dwClrUsed != 0 ? static_cast<int>(h.dwClrUsed) : EntriesForBitCount(h.nBitCount);
  h.nTableBytes = 4 * static_cast<std::size_t>(nEntries);
  if (h.nTableOffset + h.nTableBytes > nBlock) return false;

  h.nBitsSize = PixelArraySize(h.nWidth, h.nHeight, h.nBitCount);
  if (h.nBitsSize == 0) return false;
  if (h.nBitsSize > nAvailable - dwOffBits) return false;
  h.nPixels = nStart + dwOffBits;
  return true;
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

BOOL CDib::ReadBmp(CFile* pFile) {
  FreeImage();
  if (pFile == nullptr) return FALSE;
  try {
    BmpHeaders h;
    if (!ReadBmpHeaders(pFile, h)) return FALSE;
    const BYTE* p = h.block.data();
    const std::int64_t nWidth = h.nWidth;
    const std::int64_t nHeight = h.nHeight;
    const WORD nBitCount = h.nBitCount;
    const DWORD dwSizeImage = h.dwSizeImage;
    const DWORD dwClrUsed = h.dwClrUsed;
    const bool bTopDown = h.bTopDown;
    const std::size_t nTableOffset = h.nTableOffset;
    const std::size_t nTableBytes = h.nTableBytes;
    const std::uint64_t nBitsSize = h.nBitsSize;

    std::unique_ptr<BYTE[]> pInfo(new BYTE[BMP_INFO_HEADER_SIZE + nTableBytes]);
    CPageBuffer bits(static_cast<std::size_t>(nBitsSize));
    BYTE* pBits = bits.As<BYTE>();
    if (pFile->Read(pBits, static_cast<UINT>(nBitsSize)) < nBitsSize) return FALSE;

    // Held in the one form the codec and the writer know: a 40-byte plain-RGB header, the
    // colour table right after it, rows bottom-up and exactly stride x height pixel bytes.
    // biSizeImage is kept as the file gave it when it states that size or leaves it 0, so a
    // bitmap read and written again is byte-identical.
    BITMAPINFOHEADER info;
    info.biSize = BMP_INFO_HEADER_SIZE;
    info.biWidth = static_cast<std::int32_t>(nWidth);
    info.biHeight = static_cast<std::int32_t>(nHeight);
    info.biPlanes = GetLe16(p + 12);
    info.biBitCount = nBitCount;
    info.biCompression = BI_RGB;
    info.biSizeImage = dwSizeImage == 0 ? 0 : static_cast<DWORD>(nBitsSize);
    info.biXPelsPerMeter = static_cast<std::int32_t>(GetLe32(p + 24));
    info.biYPelsPerMeter = static_cast<std::int32_t>(GetLe32(p + 28));
    info.biClrUsed = dwClrUsed;
    info.biClrImportant = GetLe32(p + 36);
    std::memcpy(pInfo.get(), &info, BMP_INFO_HEADER_SIZE);
    if (nTableBytes != 0)
      std::memcpy(pInfo.get() + BMP_INFO_HEADER_SIZE, p + nTableOffset, nTableBytes);

    if (bTopDown) {
      std::size_t nStride = static_cast<std::size_t>(StrideOf(nWidth, nBitCount));
      std::vector<BYTE> row(nStride);
      BYTE* pTop = pBits;
      BYTE* pBottom = pBits + (static_cast<std::size_t>(nHeight) - 1) * nStride;
      for (; pTop < pBottom; pTop += nStride, pBottom -= nStride) {
        std::memcpy(row.data(), pTop, nStride);
        std::memcpy(pTop, pBottom, nStride);
        std::memcpy(pBottom, row.data(), nStride);
      }
    }

    m_pInfo = reinterpret_cast<BITMAPINFOHEADER*>(pInfo.release());
    m_bOwnInfo = true;
    m_nBitsAlloc = bits.GetSize();
    m_pBits = static_cast<BYTE*>(bits.Detach());
    m_bOwnBits = true;
    UpdateSizes();
    SetColorTableSize(nBitCount);
    MakePalette();
    return TRUE;
  } catch (const std::exception&) {
    // CFileException from the file, std::bad_alloc, or whatever a file object of another kind
    // raises: nothing leaves the reader but its result.
    FreeImage();
    return FALSE;
  }
}

BOOL CDib::LocateBmpPixels(CFile* pFile, std::uint64_t* pOffset, std::uint64_t* pSize) {
  if (pFile == nullptr) return FALSE;
  try {
    BmpHeaders h;
    if (!ReadBmpHeaders(pFile, h) || h.bTopDown) return FALSE;
    if (pOffset) *pOffset = h.nPixels;
    if (pSize) *pSize = h.nBitsSize;
    return TRUE;
  } catch (const std::exception&) {
    return FALSE;
  }
}

BOOL CDib::WriteBmp(CFile* pFile) const {
  if (pFile == nullptr || m_pInfo == nullptr || m_pBits == nullptr) return FALSE;
  if (m_nColorTableEntries < 0 || m_nColorTableEntries > static_cast<int>(MAX_COLOR_ENTRIES))
    return FALSE;  // never held: every loading operation keeps the table within 256 entries
  std::uint64_t nFileSize = static_cast<std::uint64_t>(GetBmpHeaderSize()) + m_dwBitsSize;
  if (nFileSize > MAX_BITS_SIZE) return FALSE;  // the file-size field could not state it

  // File header, info header and colour table go out as one block, in little-endian order
  // whatever the host.
  std::size_t nTableBytes = 4 * static_cast<std::size_t>(m_nColorTableEntries);
  BYTE head[BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE + 4 * MAX_COLOR_ENTRIES];
  const UINT nHeadBytes = GetBmpHeaderSize();
  BYTE* p = head;
  PutLe16(p, BMP_SIGNATURE);
  PutLe32(p + 2, static_cast<DWORD>(nFileSize));
  PutLe16(p + 6, 0);
  PutLe16(p + 8, 0);
  PutLe32(p + 10, GetBmpHeaderSize());
  p += BMP_FILE_HEADER_SIZE;
  PutLe32(p, m_pInfo->biSize);
  PutLe32(p + 4, static_cast<DWORD>(m_pInfo->biWidth));
  PutLe32(p + 8, static_cast<DWORD>(m_pInfo->biHeight));
  PutLe16(p + 12, m_pInfo->biPlanes);
  PutLe16(p + 14, m_pInfo->biBitCount);
  PutLe32(p + 16, m_pInfo->biCompression);
  PutLe32(p + 20, m_pInfo->biSizeImage);
  PutLe32(p + 24, static_cast<DWORD>(m_pInfo->biXPelsPerMeter));
  PutLe32(p + 28, static_cast<DWORD>(m_pInfo->biYPelsPerMeter));
  PutLe32(p + 32, m_pInfo->biClrUsed);
  PutLe32(p + 36, m_pInfo->biClrImportant);
  if (nTableBytes != 0) std::memcpy(p + BMP_INFO_HEADER_SIZE, m_pColorTable, nTableBytes);
  try {
    pFile->Write(head, nHeadBytes);
    pFile->Write(m_pBits, m_dwBitsSize);
  } catch (const std::exception&) {
    return FALSE;  // a file error, or a memory file that could not grow
  }
  return TRUE;
}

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
