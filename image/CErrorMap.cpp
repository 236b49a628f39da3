// image/CErrorMap.cpp: the per-pixel difference measure behind the error map.
#include "image/CErrorMap.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

// Bitmap rows are stored bottom-up.
const BYTE* RowFromTop(const CDib& dib, int y) {
  // Rows are counted from the top here: with a height of 100, y = 0 maps to stored row 99 at
  // GetBits() + 99 * stride. The offset is computed in size_t.
  return dib.GetBits() + static_cast<size_t>(dib.GetImageSize().cy - 1 - y) * dib.GetStride();
}

// The grey level an 8-bit pixel stands for: its colour-table entry's largest channel, so that a
// grey ramp (and any grey table) gives the entry's level itself.
BYTE TableLevel(const CDib& dib, BYTE nIndex) {
  // An index past the colour table's entries is taken as its own level, as a grey ramp would give
  // it.
  if (nIndex >= dib.GetColorTableEntries()) return nIndex;
  const RGBQUAD& q = dib.GetColorTable()[nIndex];
  // Example: an entry of blue 10, green 200, red 50 gives the level 200.
  return std::max({q.rgbBlue, q.rgbGreen, q.rgbRed});
}

}  // namespace

BOOL CErrorMap::Compute(const CDib& original, const CDib& reconstruction) {
  // All state is reset before any check, so every FALSE return leaves an empty map, zero
  // dimensions and a maximum of 0.
  m_values.clear();
  m_nWidth = m_nHeight = 0;
  m_nMax = 0;
  const CSize size = original.GetImageSize();
  const WORD nBits = original.GetBitCount();
  if (size.cx <= 0 || size.cy <= 0 || size != reconstruction.GetImageSize() ||
      nBits != reconstruction.GetBitCount() || (nBits != 8 && nBits != 24) ||
      original.GetBits() == nullptr || reconstruction.GetBits() == nullptr) {
    return FALSE;
  }
  try {
    // This may throw std::bad_alloc. Catching it returns FALSE with the width and height still 0,
    // so GetAt stays consistent with the empty vector.
    m_values.resize(static_cast<size_t>(size.cx) * static_cast<size_t>(size.cy));
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  m_nWidth = size.cx;
  m_nHeight = size.cy;
  int nMax = 0;
  for (int y = 0; y < size.cy; ++y) {
    const BYTE* pA = RowFromTop(original, y);
    const BYTE* pB = RowFromTop(reconstruction, y);
    // The map's rows are stored top-down and packed, each exactly size.cx values with no padding.
    BYTE* pOut = m_values.data() + static_cast<size_t>(y) * size.cx;
    if (nBits == 24) {
      for (int x = 0; x < size.cx; ++x, pA += 3, pB += 3) {
        // Example: the pixels (10,20,30) and (12,15,30) give max(2,5,0) = 5. Each difference is 0
        // to 255, so it fits in the BYTE stored below.
        const int d =
            std::max({std::abs(pA[0] - pB[0]), std::abs(pA[1] - pB[1]), std::abs(pA[2] - pB[2])});
        pOut[x] = static_cast<BYTE>(d);
        nMax = std::max(nMax, d);
      }
    } else {
      for (int x = 0; x < size.cx; ++x) {
        // Each index goes through its own image's table, so two 8-bit images with different tables
        // are compared by level, not by index.
        const int d = std::abs(TableLevel(original, pA[x]) - TableLevel(reconstruction, pB[x]));
        pOut[x] = static_cast<BYTE>(d);
        nMax = std::max(nMax, d);
      }
    }
  }
  m_nMax = static_cast<BYTE>(nMax);
  return TRUE;
}

BYTE CErrorMap::GetAt(int x, int y) const {
  // Coordinates outside the map read as 0, the same as no difference.
  if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return 0;
  return m_values[static_cast<size_t>(y) * m_nWidth + x];
}

BOOL CErrorMap::GetPixel(const CDib& dib, int x, int y, std::uint32_t* pRgb) {
  const CSize size = dib.GetImageSize();
  if (x < 0 || y < 0 || x >= size.cx || y >= size.cy || dib.GetBits() == nullptr) return FALSE;
  const BYTE* pRow = RowFromTop(dib, y);
  auto rgb = [](BYTE r, BYTE g, BYTE b) {
    return (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) | b;
  };
  const WORD nBits = dib.GetBitCount();
  // Pixels of 3 or 4 bytes are stored as blue, green, red, so they are reordered into 0xRRGGBB.
  // Any fourth byte is ignored.
  if (nBits == 24 || nBits == 32) {
    const BYTE* p = pRow + static_cast<size_t>(x) * (nBits / 8);
    *pRgb = rgb(p[2], p[1], p[0]);
    return TRUE;
  }
  if (nBits != 1 && nBits != 4 && nBits != 8) return FALSE;
  // Indices are packed from the most significant bit of each byte.
  const int nBit = x * nBits;
  // Example: at 4 bits with x = 3, nBit is 12, so the byte is 1 and the shift is 8 - 4 - 4 = 0,
  // giving the low nibble. At 1 bit with x = 10, the byte is 1 and the shift is 5.
  const int nShift = 8 - nBits - (nBit % 8);
  const int nIndex = (pRow[nBit / 8] >> nShift) & ((1 << nBits) - 1);
  // An index past the colour table becomes a grey of the index's own value, so at 1 bit this gives
  // 0 or 1, not black and white.
  if (nIndex >= dib.GetColorTableEntries()) {
    const BYTE v = static_cast<BYTE>(nIndex);
    *pRgb = rgb(v, v, v);
    return TRUE;
  }
  const RGBQUAD& q = dib.GetColorTable()[nIndex];
  *pRgb = rgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
  return TRUE;
}
