// codec/enc/CRunTrellis.cpp: symbols by the shortest path over the places a value may stay.
#include "codec/enc/CRunTrellis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Each place looks back at this many earlier places it could follow directly; anything older is
// reached through the best of them, priced with its own run.
constexpr std::size_t WINDOW = 4;

// Rounds half away from zero; q is within +-1e6.
int RoundOffset(double q) { return static_cast<int>(q >= 0.0 ? q + 0.5 : q - 0.5); }

}  // namespace

// A place where a value may stay non-zero.
struct CRunTrellis::PLACE {
  std::uint32_t nPos;  // within the slice
  int nOffset;         // the grid offset it keeps when it stays
  double fCost;        // its weighed error and its literal's bits times lambda, as kept
  double fBefore;      // the weighed error of every value before it set to zero
  double fAfter;       // ... and of it too
};

CRunTrellis::CRunTrellis(const ZEROGRID& grid, const CByteCosts& costs, double fLambda,
                         double fScale, bool bRunCoded, const float* pWeightTable, float fThreshold)
    : m_grid(grid),
      m_costs(costs),
      m_fLambda(fLambda),
      m_fScale(fScale),
      m_bRunCoded(bRunCoded),
      m_pWeightTable(pWeightTable),
      m_fThreshold(fThreshold) {
  CZeroGrid::BuildSymbols(m_grid, m_pSymbol);
  for (int r = 0; r < SHORT_RUNS; ++r)
    m_fShortRuns[r] = m_fLambda * m_costs.Run(static_cast<std::uint32_t>(r));
}

inline int CRunTrellis::Nearest(float v) const {
  if (std::fabs(v) <= m_fThreshold) return 0;
  const double q = std::clamp(static_cast<double>(v) / m_grid.fStep, -1e6, 1e6);
  return std::clamp(RoundOffset(q), -m_grid.nZero, m_grid.nSteps - m_grid.nZero);
}

void CRunTrellis::ChooseRuns(const float* pValues, const BYTE* pWeights, std::size_t n,
                             SCRATCH& scratch, std::vector<KEPT>& kept, double& fZeroed,
                             double& fSquares) const {
  const double fStep = m_grid.fStep;
  // Below half a step every value goes to zero whatever it costs.
  const float fHalf = std::max(0.5f * m_grid.fStep, m_fThreshold);
  std::vector<PLACE>& places = scratch.places;
  places.clear();
  kept.clear();
  // A place where the value may stay: the nearest point or the next one toward zero, whichever
  // costs less as kept.
  auto consider = [&](std::size_t i, float v, double w, double fBefore, double fAfter) {
    const int k = Nearest(v);
    if (k == 0) return;
    PLACE place{static_cast<std::uint32_t>(i), k, 0.0, fBefore, fAfter};
    const int o = k - (k > 0 ? 1 : -1);
    const double e1 = v - static_cast<double>(static_cast<float>(k * fStep));
    place.fCost = w * e1 * e1 + m_fLambda * m_costs.Byte(m_pSymbol[k + m_grid.nZero]);
    if (o != 0) {
      const double e2 = v - static_cast<double>(static_cast<float>(o * fStep));
      const double c = w * e2 * e2 + m_fLambda * m_costs.Byte(m_pSymbol[o + m_grid.nZero]);
      if (c < place.fCost) {
        place.fCost = c;
        place.nOffset = o;
      }
    }
    places.push_back(place);
  };
  // The running sums of the squares, and of the weighed squares (the error of every value so
  // far set to zero); most values fall below half a step and cost only their square.
  double fSum = 0.0;
  if (pWeights) {
    double fWeighed = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      const float v = pValues[i];
      const double v2 = static_cast<double>(v) * v;
      const double w = m_fScale * static_cast<double>(m_pWeightTable[pWeights[i]]);
      const double fBefore = fWeighed;
      fSum += v2;
      fWeighed += w * v2;
      if (std::fabs(v) > fHalf) consider(i, v, w, fBefore, fWeighed);
    }
    fZeroed = fWeighed;
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      const float v = pValues[i];
      const double fBefore = fSum;
      fSum += static_cast<double>(v) * v;
      if (std::fabs(v) > fHalf) consider(i, v, m_fScale, m_fScale * fBefore, m_fScale * fSum);
    }
    fZeroed = m_fScale * fSum;
  }
  fSquares = fSum;
  if (places.empty()) return;

  // best[j]: the least cost of the slice up to place j with j kept; from[j]: the place kept
  // before it, -1 for none.
  const std::size_t m = places.size();
  std::vector<double>& best = scratch.best;
  std::vector<int>& from = scratch.from;
  best.resize(m);
  from.resize(m);
  auto runCost = [&](long long nRun) { return RunCost(nRun); };
  // The best place older than the window, by its cost less the zeroed values up to it; the
  // slice's start is such a place, with nothing before it.
  double fFar = 0.0;
  int nFar = -1;
  long long nFarPos = -1;
  auto bestBefore = [&](long long nPos, double fZeroedHere, std::size_t nFirst, std::size_t nEnd,
                        int& nFrom) {
    double c = fFar + fZeroedHere + runCost(nPos - nFarPos - 1);
    nFrom = nFar;
    for (std::size_t jj = nFirst; jj < nEnd; ++jj) {
      const long long nPrev = places[jj].nPos;
      const double t = best[jj] + fZeroedHere - places[jj].fAfter + runCost(nPos - nPrev - 1);
      if (t < c) {
        c = t;
        nFrom = static_cast<int>(jj);
      }
    }
    return c;
  };
  auto fold = [&](std::size_t jj) {
    const double f = best[jj] - places[jj].fAfter;
    if (f < fFar) {
      fFar = f;
      nFar = static_cast<int>(jj);
      nFarPos = places[jj].nPos;
    }
  };
  for (std::size_t j = 0; j < m; ++j) {
    if (j > WINDOW) fold(j - WINDOW - 1);
    int nFrom = -1;
    best[j] = bestBefore(places[j].nPos, places[j].fBefore, j > WINDOW ? j - WINDOW : 0, j, nFrom) +
              places[j].fCost;
    from[j] = nFrom;
  }
  // The slice's end, as one more place past its last value: every value after the last place
  // kept is zero.
  if (m > WINDOW) fold(m - WINDOW - 1);
  int nLast = -1;
  bestBefore(static_cast<long long>(n), fZeroed, m > WINDOW ? m - WINDOW : 0, m, nLast);
  for (int j = nLast; j >= 0; j = from[static_cast<std::size_t>(j)])
    kept.push_back(
        {places[static_cast<std::size_t>(j)].nPos, places[static_cast<std::size_t>(j)].nOffset});
  std::reverse(kept.begin(), kept.end());
}

void CRunTrellis::Count(const BYTE* pSymbols, std::size_t n, bool bRunCoded,
                        CByteCosts::HISTOGRAM& counts) {
  if (!bRunCoded) {
    for (std::size_t i = 0; i < n; ++i) ++counts[pSymbols[i]];
    return;
  }
  std::uint32_t nRun = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Zeros are most of a stream: eight at a time where they are.
    while (i + 8 <= n) {
      std::uint64_t nWord;
      std::memcpy(&nWord, pSymbols + i, sizeof(nWord));
      if (nWord != 0) break;
      nRun += 8;
      i += 8;
    }
    if (i >= n) break;
    if (pSymbols[i] == 0) {
      ++nRun;
      continue;
    }
    if (nRun > 0) CByteCosts::CountRun(nRun, counts);
    nRun = 0;
    ++counts[pSymbols[i]];
  }
  if (nRun > 0) CByteCosts::CountRun(nRun, counts);
}

TRELLIS_RESULT CRunTrellis::Quantize(const float* pValues, const BYTE* pWeights, std::size_t n,
                                     BYTE* pSymbols) const {
  TRELLIS_RESULT result;
  if (n == 0) return result;
  const double fStep = m_grid.fStep;
  auto weight = [&](const BYTE* pW, std::size_t i) {
    return m_fScale * (pW ? static_cast<double>(m_pWeightTable[pW[i]]) : 1.0);
  };
  // The decoder's point of an offset, exact in float for every grid CZeroGrid makes.
  auto point = [&](int nOffset) {
    return static_cast<double>(static_cast<float>(nOffset * fStep));
  };
  // Below this a value's nearest point is zero whatever the rounding of value / step.
  const double fSurelyZero = 0.4999 * fStep;
  std::vector<KEPT> kept;
  // Kept by each thread from call to call: a slice's arrays are large, and filling them anew for
  // every slice would cost as much as the choice.
  static thread_local SCRATCH scratch;
  for (std::size_t nStart = 0; nStart < n; nStart += SLICE) {
    const std::size_t nCount = std::min(SLICE, n - nStart);
    const float* pSlice = pValues + nStart;
    const BYTE* pSliceWeights = pWeights ? pWeights + nStart : nullptr;
    BYTE* pOut = pSymbols + nStart;
    if (m_bRunCoded) {
      // Every value zero but the places kept, whose errors replace their zeroed ones.
      double fZeroed = 0.0;
      double fSquares = 0.0;
      ChooseRuns(pSlice, pSliceWeights, nCount, scratch, kept, fZeroed, fSquares);
      std::memset(pOut, 0, nCount);
      double fKeptDistortion = 0.0;
      double fKeptSse = 0.0;
      for (const KEPT& k : kept) {
        const double v = pSlice[k.nPos];
        const double e = v - point(k.nOffset);
        fKeptSse += e * e - v * v;
        fKeptDistortion += weight(pSliceWeights, k.nPos) * (e * e - v * v);
        const BYTE nSymbol = static_cast<BYTE>(m_pSymbol[k.nOffset + m_grid.nZero]);
        pOut[k.nPos] = nSymbol;
      }
      result.fSse += fSquares + fKeptSse;
      result.fDistortion += fZeroed + fKeptDistortion;
      continue;
    }
    // Every symbol is a byte of its own: each value alone, at its nearest point or the next one
    // toward zero.
    const BYTE nZeroSymbol = static_cast<BYTE>(m_pSymbol[m_grid.nZero]);
    for (std::size_t i = 0; i < nCount; ++i) {
      const double v = pSlice[i];
      const double w = weight(pSliceWeights, i);
      // Well inside half a step the nearest point is zero and so is the other choice: most
      // values of a fine subband end here, without the division.
      if (std::fabs(v) < fSurelyZero) {
        result.fSse += v * v;
        result.fDistortion += w * v * v;
        pOut[i] = nZeroSymbol;
        continue;
      }
      const int k = Nearest(pSlice[i]);
      int nBest = k;
      double fBest = 0.0;
      const int options[2] = {k, k - (k > 0 ? 1 : k < 0 ? -1 : 0)};
      for (int j = 0; j < 2; ++j) {
        const double e = v - point(options[j]);
        const double c = w * e * e + m_fLambda * m_costs.Byte(m_pSymbol[options[j] + m_grid.nZero]);
        if (j == 0 || c < fBest) {
          fBest = c;
          nBest = options[j];
        }
      }
      const double e = v - point(nBest);
      result.fSse += e * e;
      result.fDistortion += w * e * e;
      pOut[i] = static_cast<BYTE>(m_pSymbol[nBest + m_grid.nZero]);
    }
  }
  return result;
}
