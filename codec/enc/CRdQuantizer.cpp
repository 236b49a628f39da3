// codec/enc/CRdQuantizer.cpp: nearest-point quantization with lone +-1 symbols weighed by their
// cost.
#include "codec/enc/CRdQuantizer.h"

#include <algorithm>
#include <cmath>
#include <vector>

CRdQuantizer::CRdQuantizer(const ZEROGRID& grid, float fIsolated, float fHalfIsolated,
                           float fThreshold)
    : m_grid(grid),
      m_fIsolated(fIsolated),
      m_fHalfIsolated(fHalfIsolated),
      m_fThreshold(fThreshold) {
  CZeroGrid::BuildSymbols(m_grid, m_pSymbol);
}

double CRdQuantizer::Quantize(const float* pValues, std::size_t n, BYTE* pSymbols) const {
  if (n == 0) return 0.0;
  const double fStep = m_grid.fStep;
  const int nLow = -m_grid.nZero;
  const int nHigh = m_grid.nSteps - m_grid.nZero;
  // A slice at a time (plus the right neighbour of its last value), so that the largest subband
  // of a large image needs no second copy of itself; the decisions and the order of the sums
  // are those of one pass over the whole run.
  constexpr std::size_t SLICE = std::size_t{1} << 16;
  std::vector<int> offset(std::min(n, SLICE) + 1);
  auto nearest = [&](float v) {
    if (std::fabs(v) <= m_fThreshold) return 0;
    const double q = std::clamp(static_cast<double>(v) / fStep, -1e6, 1e6);
    return std::clamp(static_cast<int>(std::lround(q)), nLow, nHigh);
  };
  int nLeft = 0;  // the decided offset before the slice
  double fSse = 0.0;
  for (std::size_t nStart = 0; nStart < n; nStart += SLICE) {
    const std::size_t nCount = std::min(SLICE, n - nStart);
    const std::size_t nNearest = std::min(nCount + 1, n - nStart);
    for (std::size_t k = 0; k < nNearest; ++k) offset[k] = nearest(pValues[nStart + k]);
    // A +-1 with zeros on both sides (or at an end of the run): drop it when its value is below
    // the bar; one with a zero on one side only, below a lower bar (it shortens a run rather
    // than breaking one). The left neighbour is already decided, so runs of ones thin out in
    // order.
    if (m_fIsolated > 0.5f) {
      const double fBar = m_fIsolated * fStep;
      const double fHalfBar = m_fHalfIsolated * fStep;
      for (std::size_t k = 0; k < nCount; ++k) {
        if (offset[k] != 1 && offset[k] != -1) continue;
        const std::size_t i = nStart + k;
        const bool bLeftZero = i == 0 || (k == 0 ? nLeft : offset[k - 1]) == 0;
        const bool bRightZero = i + 1 == n || offset[k + 1] == 0;
        const double fMag = std::fabs(static_cast<double>(pValues[i]));
        if (bLeftZero && bRightZero && fMag < fBar)
          offset[k] = 0;
        else if ((bLeftZero || bRightZero) && fMag < fHalfBar)
          offset[k] = 0;
      }
    }
    for (std::size_t k = 0; k < nCount; ++k) {
      // The decoder's point: (k - z) x step, exact in float for every grid made by CZeroGrid.
      const float fPoint = static_cast<float>(offset[k] * fStep);
      const double e = static_cast<double>(pValues[nStart + k]) - static_cast<double>(fPoint);
      fSse += e * e;
      pSymbols[nStart + k] = static_cast<BYTE>(m_pSymbol[offset[k] + m_grid.nZero]);
    }
    nLeft = offset[nCount - 1];
  }
  return fSse;
}
