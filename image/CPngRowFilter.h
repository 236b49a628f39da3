// image/CPngRowFilter.h: PNG's five row filters, the one chosen for each row as libpng's
// default heuristic chooses it (the smallest sum of residual magnitudes), for the PNG writer.
#pragma once

#include <cstddef>

#include "platform/Types.h"

class CPngRowFilter {
 public:
  // pCur (nBytes samples, nBpp bytes a pixel) filtered against pAbove (zeros above the first
  // row) into pOut: the filter's type byte, then nBytes residuals.
  static void Filter(const BYTE* pCur, const BYTE* pAbove, int nBpp, std::size_t nBytes,
                     BYTE* pOut);
};
