// image/CPnmFile.cpp: a small parser kept as (position, bytes left); every count from the
// header is checked against the bytes the file still holds before the raster is made.
#include "image/CPnmFile.h"

namespace {

constexpr std::uint32_t MAX_HEADER_NUMBER = 0xFFFFFFFFu / 10 - 1;

class CPnmParser {
 public:
  CPnmParser(const BYTE* pData, std::size_t nSize) : m_p(pData), m_nLeft(nSize) {}

  // Skips whitespace and comments (from '#' to the end of the line).
  void SkipSpace() {
    while (m_nLeft > 0) {
      const BYTE c = *m_p;
      if (c == '#') {
        while (m_nLeft > 0 && *m_p != '\n' && *m_p != '\r') Advance(1);
      } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
        Advance(1);
      } else {
        return;
      }
    }
  }

  // A decimal number after optional whitespace. nMaxDigits 1 reads one digit (PBM plain
  // pixels need no separator). 0 = end of data, -1 = not a number or too large.
  int ReadNumber(std::uint32_t* pValue, int nMaxDigits = 10) {
    SkipSpace();
    if (m_nLeft == 0) return 0;
    if (*m_p < '0' || *m_p > '9') return -1;
    std::uint32_t v = 0;
    int nDigits = 0;
    while (m_nLeft > 0 && *m_p >= '0' && *m_p <= '9' && nDigits < nMaxDigits) {
      if (v > MAX_HEADER_NUMBER) return -1;
      v = v * 10 + static_cast<std::uint32_t>(*m_p - '0');
      Advance(1);
      ++nDigits;
    }
    *pValue = v;
    return 1;
  }

  const BYTE* Here() const { return m_p; }
  std::size_t Left() const { return m_nLeft; }
  void Advance(std::size_t n) {
    m_p += n;
    m_nLeft -= n;
  }

 private:
  const BYTE* m_p;
  std::size_t m_nLeft;
};

BYTE Scale(std::uint32_t v, std::uint32_t nMax) {
  return nMax == 255 ? static_cast<BYTE>(v) : static_cast<BYTE>((v * 255 + nMax / 2) / nMax);
}

}  // namespace

BOOL CPnmFile::Read(const BYTE* pData, std::size_t nSize, CRaster& raster) {
  if (nSize < 2 || pData[0] != 'P' || pData[1] < '1' || pData[1] > '6')
    return raster.Fail(EImageError::damaged, "not a PBM, PGM or PPM header");
  const int nKind = pData[1] - '0';
  const bool bRaw = nKind >= 4;
  const bool bBitmap = nKind == 1 || nKind == 4;
  const int nChannels = (nKind == 3 || nKind == 6) ? 3 : 1;
  CPnmParser parser(pData + 2, nSize - 2);

  std::uint32_t nWidth = 0, nHeight = 0, nMax = 1;
  auto header = [&](std::uint32_t* pValue) {
    int nResult = parser.ReadNumber(pValue);
    if (nResult == 0) return raster.Fail(EImageError::truncated, "the header ends early");
    if (nResult < 0) return raster.Fail(EImageError::damaged, "a malformed header");
    return TRUE;
  };
  if (!header(&nWidth) || !header(&nHeight)) return FALSE;
  if (!bBitmap && !header(&nMax)) return FALSE;
  if (nMax == 0 || nMax > 65535)
    return raster.Fail(EImageError::damaged, "a maximum value outside 1 to 65535");
  if (!raster.CheckSize(nWidth, nHeight)) return FALSE;

  const std::uint64_t nSamples = std::uint64_t(nWidth) * nHeight * nChannels;
  if (bRaw) {
    // Exactly one whitespace byte separates the header from the pixels.
    if (parser.Left() == 0) return raster.Fail(EImageError::truncated, "no pixels");
    parser.Advance(1);
    const std::uint64_t nNeeded =
        bBitmap ? (std::uint64_t(nWidth) + 7) / 8 * nHeight : nSamples * (nMax > 255 ? 2 : 1);
    if (parser.Left() < nNeeded)
      return raster.Fail(EImageError::truncated, std::to_string(parser.Left()) +
                                                     " bytes of pixels where " +
                                                     std::to_string(nNeeded) + " are needed");
  } else if (parser.Left() < nSamples) {
    // Every plain sample takes at least one byte.
    return raster.Fail(EImageError::truncated, "fewer bytes than pixels");
  }
  if (!raster.Allocate(nWidth, nHeight, nChannels)) return FALSE;

  const std::size_t nRowSamples = std::size_t(nWidth) * nChannels;
  for (std::uint32_t y = 0; y < nHeight; ++y) {
    BYTE* pRow = raster.GetRow(static_cast<int>(y));
    if (bRaw && bBitmap) {
      const BYTE* pIn = parser.Here();
      for (std::uint32_t x = 0; x < nWidth; ++x)
        pRow[x] = (pIn[x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
      parser.Advance((nWidth + 7) / 8);
    } else if (bRaw) {
      const BYTE* pIn = parser.Here();
      for (std::size_t i = 0; i < nRowSamples; ++i) {
        const std::uint32_t v =
            nMax > 255 ? (std::uint32_t(pIn[2 * i]) << 8) | pIn[2 * i + 1] : pIn[i];
        if (v > nMax) return raster.Fail(EImageError::damaged, "a sample above the maximum value");
        pRow[i] = Scale(v, nMax);
      }
      parser.Advance(nRowSamples * (nMax > 255 ? 2 : 1));
    } else {
      for (std::size_t i = 0; i < nRowSamples; ++i) {
        std::uint32_t v = 0;
        const int nResult = parser.ReadNumber(&v, bBitmap ? 1 : 10);
        if (nResult == 0) return raster.Fail(EImageError::truncated, "the pixels end early");
        if (nResult < 0 || v > nMax)
          return raster.Fail(EImageError::damaged, "a malformed or out-of-range sample");
        pRow[i] = bBitmap ? (v ? 0 : 255) : Scale(v, nMax);
      }
    }
  }
  return TRUE;
}
