// image/CErrorMap.h: where a reconstruction differs from its original, pixel by pixel: the
// largest absolute difference over the colour channels, for the view's error map and its
// pointer readout. GUI-free; the heat-map colouring is the view's business.
#pragma once

#include <cstdint>
#include <vector>

#include "image/CDib.h"
#include "platform/Types.h"

class CErrorMap {
 public:
  CErrorMap() = default;

  // Measures original against reconstruction. Both must be 8-bit (values through their colour
  // tables' grey level) or 24-bit images of the same size; any other pair, or an empty image,
  // gives FALSE and an empty map. Rows are stored top-down here, unlike CDib.
  [[nodiscard]] BOOL Compute(const CDib& original, const CDib& reconstruction);

  int GetWidth() const { return m_nWidth; }
  int GetHeight() const { return m_nHeight; }
  BOOL IsEmpty() const { return m_values.empty(); }
  // 0 … 255 at (x, y) from the top left; 0 outside the map.
  BYTE GetAt(int x, int y) const;
  // The largest value in the map (0 for identical images or an empty map).
  BYTE GetMax() const { return m_nMax; }
  // Row y from the top, GetWidth() values.
  const BYTE* GetRow(int y) const { return m_values.data() + static_cast<size_t>(y) * m_nWidth; }

  // The colour of one pixel at (x, y) from the top left as 0xRRGGBB, through the colour table for
  // 1, 4 and 8-bit images; FALSE outside the image or for depths other than 1, 4, 8, 24 and 32.
  [[nodiscard]] static BOOL GetPixel(const CDib& dib, int x, int y, std::uint32_t* pRgb);

 private:
  int m_nWidth = 0;
  int m_nHeight = 0;
  BYTE m_nMax = 0;
  std::vector<BYTE> m_values;
};
