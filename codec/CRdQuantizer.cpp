// codec/CRdQuantizer.cpp: nearest-point quantization with lone +-1 symbols weighed by their cost.
#include "codec/CRdQuantizer.h"

#include <algorithm>
#include <cmath>
#include <vector>

CRdQuantizer::CRdQuantizer(const ZEROGRID& grid, float fIsolated, float fHalfIsolated,
                           float fThreshold)
    : m_grid(grid), m_fIsolated(fIsolated), m_fHalfIsolated(fHalfIsolated), m_fThreshold(fThreshold) {
  CZeroGrid::BuildSymbols(m_grid, m_pSymbol);
}

double CRdQuantizer::Quantize(const float* pValues, std::size_t n, BYTE* pSymbols) const {
  if (n == 0) return 0.0;
  const double fStep = m_grid.fStep;
  const int nLow = -m_grid.nZero;
  const int nHigh = m_grid.nSteps - m_grid.nZero;
  std::vector<int> offset(n);
  for (std::size_t i = 0; i < n; ++i) {
    const float v = pValues[i];
    if (std::fabs(v) <= m_fThreshold) {
      offset[i] = 0;
      continue;
    }
    const double q = std::clamp(static_cast<double>(v) / fStep, -1e6, 1e6);
    offset[i] = std::clamp(static_cast<int>(std::lround(q)), nLow, nHigh);
  }
  // A +-1 with zeros on both sides (or at an end of the run): drop it when its value is below
  // the bar; one with a zero on one side only, below a lower bar (it shortens a run rather
  // than breaking one). The left neighbour is already decided, so runs of ones thin out in order.
  if (m_fIsolated > 0.5f) {
    const double fBar = m_fIsolated * fStep;
    const double fHalfBar = m_fHalfIsolated * fStep;
    for (std::size_t i = 0; i < n; ++i) {
      if (offset[i] != 1 && offset[i] != -1) continue;
      const bool bLeftZero = i == 0 || offset[i - 1] == 0;
      const bool bRightZero = i + 1 == n || offset[i + 1] == 0;
      const double fMag = std::fabs(static_cast<double>(pValues[i]));
      if (bLeftZero && bRightZero && fMag < fBar) offset[i] = 0;
      else if ((bLeftZero || bRightZero) && fMag < fHalfBar) offset[i] = 0;
    }
  }
  double fSse = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    // The decoder's point: (k - z) x step, exact in float for every grid made by CZeroGrid.
    const float fPoint = static_cast<float>(offset[i] * fStep);
    const double e = static_cast<double>(pValues[i]) - static_cast<double>(fPoint);
    fSse += e * e;
    pSymbols[i] = static_cast<BYTE>(m_pSymbol[offset[i] + m_grid.nZero]);
  }
  return fSse;
}
