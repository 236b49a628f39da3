// lib/CPixelCopy.h: pixels between the codec's images (bottom-up rows of blue, green, red or grey
// samples) and a caller's buffer (top-down rows of R, G, B or grey, in a layout, at a stride).
#pragma once

#include <cstddef>

#include "image/CDib.h"

class CPixelCopy {
 public:
  // Samples per pixel of an ondrel_layout for an image of nChannels (1 or 3); 0 for a layout
  // that does not exist.
  static int GetLayoutChannels(int nLayout, int nChannels);
  // Writes every row of dib (8-bit grey or 24-bit colour) into pOut, row y at pOut + y *
  // nStride, in the layout (which must exist; the stride must hold a row of it).
  static void ToBuffer(const CDib& dib, int nLayout, BYTE* pOut, std::size_t nStride);
  // Makes dib an image of nWidth x nHeight from nChannels (1 grey, 3 R, G, B) samples a pixel,
  // row y at pIn + y * nStride. FALSE (dib empty) when the image cannot be allocated.
  [[nodiscard]] static BOOL FromBuffer(const BYTE* pIn, int nWidth, int nHeight, int nChannels,
                                       std::size_t nStride, CDib& dib);
};
