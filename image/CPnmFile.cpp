// image/CPnmFile.cpp: a small parser kept as (position, bytes left); every count from the
// header is checked against the bytes the file still holds before the raster is made.
#include "image/CPnmFile.h"

#include <string>

namespace {

// What ReadNumber found.
enum ENumber { NUMBER_END, NUMBER_OK, NUMBER_NOT, NUMBER_HUGE };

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

  // A decimal number after optional whitespace: the whole run of digits, leading zeros and all,
  // is one number. NUMBER_HUGE when it exceeds 32 bits (the digits, without leading zeros, are
  // then in *pstrDigits when given). bOneDigit reads a single digit: PBM's plain pixels need no
  // separator.
  ENumber ReadNumber(std::uint32_t* pValue, bool bOneDigit = false,
                     std::string* pstrDigits = nullptr) {
    SkipSpace();
    if (m_nLeft == 0) return NUMBER_END;
    if (*m_p < '0' || *m_p > '9') return NUMBER_NOT;
    if (bOneDigit) {
      *pValue = static_cast<std::uint32_t>(*m_p - '0');
      Advance(1);
      return NUMBER_OK;
    }
    std::uint64_t v = 0;
    bool bHuge = false;
    std::string strDigits;
    for (; m_nLeft > 0 && *m_p >= '0' && *m_p <= '9'; Advance(1)) {
      v = v * 10 + static_cast<std::uint32_t>(*m_p - '0');
      if (v > 0xFFFFFFFFu) bHuge = true;
      // Enough digits to say how large; a run of a million is not copied.
      if ((v != 0 || bHuge) && strDigits.size() < 40) strDigits += static_cast<char>(*m_p);
      if (bHuge) v = 0xFFFFFFFFull + 1;  // stays above the bound, never wraps
    }
    if (pstrDigits) *pstrDigits = strDigits.size() < 40 ? strDigits : strDigits + "...";
    if (bHuge) return NUMBER_HUGE;
    *pValue = static_cast<std::uint32_t>(v);
    return NUMBER_OK;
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
    return raster.Fail(ONDREL_ERR_DAMAGED, "not a PBM, PGM or PPM header");
  const int nKind = pData[1] - '0';
  const bool bRaw = nKind >= 4;
  const bool bBitmap = nKind == 1 || nKind == 4;
  const int nChannels = (nKind == 3 || nKind == 6) ? 3 : 1;
  CPnmParser parser(pData + 2, nSize - 2);

  std::uint32_t nWidth = 0, nHeight = 0, nMax = 1;
  // A width or height too large for 32 bits is an image too large; so large a maximum value is
  // no PNM at all.
  auto header = [&](std::uint32_t* pValue, const char* pszWhat, ondrel_status nHuge) {
    std::string strDigits;
    switch (parser.ReadNumber(pValue, false, &strDigits)) {
      case NUMBER_END:
        return raster.Fail(ONDREL_ERR_TRUNCATED, "the header ends early");
      case NUMBER_NOT:
        return raster.Fail(ONDREL_ERR_DAMAGED, "a malformed header");
      case NUMBER_HUGE:
        return raster.Fail(nHuge, std::string("a ") + pszWhat + " of " + strDigits);
      case NUMBER_OK:
        break;
    }
    return TRUE;
  };
  if (!header(&nWidth, "width", ONDREL_ERR_TOO_LARGE) ||
      !header(&nHeight, "height", ONDREL_ERR_TOO_LARGE))
    return FALSE;
  if (!bBitmap && !header(&nMax, "maximum value", ONDREL_ERR_DAMAGED)) return FALSE;
  if (nMax == 0 || nMax > 65535)
    return raster.Fail(ONDREL_ERR_DAMAGED, "a maximum value outside 1 to 65535");
  if (!raster.CheckSize(nWidth, nHeight)) return FALSE;

  const std::uint64_t nSamples = std::uint64_t(nWidth) * nHeight * nChannels;
  if (bRaw) {
    // Exactly one whitespace byte separates the header from the pixels.
    if (parser.Left() == 0) return raster.Fail(ONDREL_ERR_TRUNCATED, "no pixels");
    parser.Advance(1);
    const std::uint64_t nNeeded =
        bBitmap ? (std::uint64_t(nWidth) + 7) / 8 * nHeight : nSamples * (nMax > 255 ? 2 : 1);
    if (parser.Left() < nNeeded)
      return raster.Fail(ONDREL_ERR_TRUNCATED, std::to_string(parser.Left()) +
                                                   " bytes of pixels where " +
                                                   std::to_string(nNeeded) + " are needed");
  } else if (parser.Left() < nSamples) {
    // Every plain sample takes at least one byte.
    return raster.Fail(ONDREL_ERR_TRUNCATED, "fewer bytes than pixels");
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
        if (v > nMax) return raster.Fail(ONDREL_ERR_DAMAGED, "a sample above the maximum value");
        pRow[i] = Scale(v, nMax);
      }
      parser.Advance(nRowSamples * (nMax > 255 ? 2 : 1));
    } else {
      for (std::size_t i = 0; i < nRowSamples; ++i) {
        std::uint32_t v = 0;
        const ENumber nResult = parser.ReadNumber(&v, bBitmap);
        if (nResult == NUMBER_END) return raster.Fail(ONDREL_ERR_TRUNCATED, "the pixels end early");
        if (nResult != NUMBER_OK || v > nMax)
          return raster.Fail(ONDREL_ERR_DAMAGED, "a malformed or out-of-range sample");
        pRow[i] = bBitmap ? (v ? 0 : 255) : Scale(v, nMax);
      }
    }
  }
  return TRUE;
}
