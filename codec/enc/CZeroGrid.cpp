// codec/enc/CZeroGrid.cpp: quantizer grids through zero with exactly representable ranges.
#include "codec/enc/CZeroGrid.h"

#include <algorithm>
#include <cmath>

namespace {

// Far above every subnormal, so a step times any index stays a normal float.
constexpr double MIN_STEP = 1e-20;
constexpr double MAX_STEP = 1e30;

ZEROGRID MakeGrid(float fStep, int nLow, int nHigh) {
  ZEROGRID grid;
  grid.fStep = fStep;
  grid.nZero = -nLow;
  grid.nSteps = std::max(1, nHigh - nLow);
  grid.fMin = static_cast<float>(-grid.nZero * static_cast<double>(fStep));
  grid.fMax = static_cast<float>((grid.nSteps - grid.nZero) * static_cast<double>(fStep));
  return grid;
}

// Point index of v on a grid of step d through zero, rounded to the nearest.
int PointOf(float v, float fStep) {
  const double q = static_cast<double>(v) / static_cast<double>(fStep);
  return static_cast<int>(std::lround(std::clamp(q, -1e6, 1e6)));
}

}  // namespace

float CZeroGrid::RoundStep(double fStep) {
  if (!(fStep > MIN_STEP)) fStep = MIN_STEP;
  if (fStep > MAX_STEP) fStep = MAX_STEP;
  int nExp = 0;
  const double fMantissa = std::frexp(fStep, &nExp);  // 0.5 <= m < 1
  const double fScaled = std::round(std::ldexp(fMantissa, STEP_BITS));
  return static_cast<float>(std::ldexp(fScaled, nExp - STEP_BITS));
}

ZEROGRID CZeroGrid::Fit(float fStep, float fMin, float fMax, int nMaxSteps) {
  nMaxSteps = std::clamp(nMaxSteps, 1, 255);
  float d = RoundStep(fStep);
  for (;;) {
    const int nLow = std::min(0, PointOf(fMin, d));
    const int nHigh = std::max(0, PointOf(fMax, d));
    if (nHigh - nLow <= nMaxSteps) return MakeGrid(d, nLow, nHigh);
    // Widen by the overshoot (and a little more, so the loop ends quickly).
    const double fGrow = static_cast<double>(nHigh - nLow) / nMaxSteps * 1.0001;
    d = RoundStep(static_cast<double>(d) * fGrow);
  }
}

ZEROGRID CZeroGrid::FitSteps(int nSteps, float fMin, float fMax) {
  nSteps = std::clamp(nSteps, 1, 255);
  const double fLow = std::min(0.0, static_cast<double>(fMin));
  const double fHigh = std::max(0.0, static_cast<double>(fMax));
  if (fHigh - fLow <= 0.0) return MakeGrid(RoundStep(1.0), 0, nSteps);
  ZEROGRID grid = Fit(static_cast<float>((fHigh - fLow) / nSteps), fMin, fMax, nSteps);
  // A step rounded down can leave fewer points than asked; the unused ones go on top.
  return MakeGrid(grid.fStep, -grid.nZero, nSteps - grid.nZero);
}

ZEROGRID CZeroGrid::Narrow(const ZEROGRID& grid, int nSteps) {
  if (nSteps >= grid.nSteps || nSteps < 1) return grid;
  const int nZero =
      static_cast<int>(std::lround(static_cast<double>(grid.nZero) * nSteps / grid.nSteps));
  return MakeGrid(grid.fStep, -nZero, nSteps - nZero);
}

void CZeroGrid::ShareSteps(std::vector<ZEROGRID*>& grids) {
  int nSteps = 1;
  for (const ZEROGRID* pGrid : grids) nSteps = std::max(nSteps, pGrid->nSteps);
  for (ZEROGRID* pGrid : grids)
    *pGrid = MakeGrid(pGrid->fStep, -pGrid->nZero, nSteps - pGrid->nZero);
}

void CZeroGrid::BuildSymbols(const ZEROGRID& grid, int* pSymbol) {
  const int S = grid.nSteps;
  pSymbol[grid.nZero] = 0;
  int e = 1;
  int u = grid.nZero + 1;
  int d = grid.nZero - 1;
  while (u <= S || d >= 0) {
    if (u <= S) pSymbol[u++] = e++;
    if (d >= 0) pSymbol[d--] = e++;
  }
}

int CZeroGrid::DecoderZero(float fMin, float fMax, int nSteps) {
  if (fMin >= 0.0f) return 0;
  if (fMax <= 0.0f) return nSteps;
  return static_cast<int>(-fMin * static_cast<float>(nSteps) / (fMax - fMin) + 0.5f);
}
