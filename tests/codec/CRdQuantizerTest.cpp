// The weighed symbol choice over runs longer than the slice the quantizer works in: the same
// symbols and squared error as one pass over the whole run, wherever a lone +-1 or a pair falls
// against a slice boundary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "codec/enc/CRdQuantizer.h"
#include "codec/enc/CZeroGrid.h"

namespace {

// The choice as one pass over the run: nearest point, then lone and half-lone +-1 dropped
// left to right, the left neighbour already decided.
double ReferenceQuantize(const ZEROGRID& grid, float fIsolated, float fHalfIsolated,
                         const std::vector<float>& values, std::vector<int>& offsets) {
  const std::size_t n = values.size();
  offsets.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const double q = std::clamp(static_cast<double>(values[i]) / grid.fStep, -1e6, 1e6);
    offsets[i] =
        std::clamp(static_cast<int>(std::lround(q)), -grid.nZero, grid.nSteps - grid.nZero);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (offsets[i] != 1 && offsets[i] != -1) continue;
    const bool bLeftZero = i == 0 || offsets[i - 1] == 0;
    const bool bRightZero = i + 1 == n || offsets[i + 1] == 0;
    const double fMag = std::fabs(static_cast<double>(values[i]));
    if (bLeftZero && bRightZero && fMag < fIsolated * grid.fStep)
      offsets[i] = 0;
    else if ((bLeftZero || bRightZero) && fMag < fHalfIsolated * grid.fStep)
      offsets[i] = 0;
  }
  double fSse = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double e = static_cast<double>(values[i]) -
                     static_cast<double>(static_cast<float>(offsets[i] * grid.fStep));
    fSse += e * e;
  }
  return fSse;
}

class RdQuantizerRun : public testing::TestWithParam<std::size_t> {};

TEST_P(RdQuantizerRun, MatchesOnePassOverTheWholeRun) {
  const std::size_t n = GetParam();
  const ZEROGRID grid = CZeroGrid::Fit(CZeroGrid::RoundStep(0.5), -20.0f, 20.0f, 255);
  // Mostly near zero, with +-1 candidates (0.3 to 0.45 and 0.6 to 0.8 steps past 0.5) and
  // pairs of them scattered, so that many fall on and beside the slice boundaries.
  std::vector<float> values(n);
  std::uint32_t state = 12345u;
  for (std::size_t i = 0; i < n; ++i) {
    state = state * 1664525u + 1013904223u;
    const float r = static_cast<float>(state >> 8) / 16777216.0f;
    float v = (r - 0.5f) * 0.4f;
    if ((state >> 4) % 5 == 0) v = (0.55f + 0.3f * r) * ((state & 1u) ? 1.0f : -1.0f);
    if ((state >> 4) % 37 == 0) v = 7.0f * (r - 0.5f) * 2.0f;
    values[i] = v;
  }
  // A pair of +-1 candidates astride each boundary: each is kept only because the other is its
  // neighbour, across the boundary.
  for (std::size_t k = 65535; k + 2 < n; k += 65536) {
    values[k - 1] = 0.0f;
    values[k] = 0.42f;
    values[k + 1] = -0.42f;
    values[k + 2] = 0.0f;
  }
  const CRdQuantizer quantizer(grid, 0.85f, 0.7f, -1.0f);
  std::vector<BYTE> symbols(n);
  const double fSse = quantizer.Quantize(values.data(), n, symbols.data());

  std::vector<int> offsets;
  const double fExpected = ReferenceQuantize(grid, 0.85f, 0.7f, values, offsets);
  EXPECT_EQ(fSse, fExpected);
  // Same offsets give the same symbols; a zero offset has one symbol, so the symbols of the
  // zeros tell whether each decision matched.
  const ZEROGRID zeroOnly = grid;
  std::vector<BYTE> zero(1);
  const float fZero = 0.0f;
  CRdQuantizer(zeroOnly, 0.85f, 0.7f, -1.0f).Quantize(&fZero, 1, zero.data());
  std::size_t nMismatches = 0;
  for (std::size_t i = 0; i < n; ++i)
    if ((symbols[i] == zero[0]) != (offsets[i] == 0)) ++nMismatches;
  EXPECT_EQ(nMismatches, 0u);
}

INSTANTIATE_TEST_SUITE_P(Lengths, RdQuantizerRun,
                         testing::Values(1, 2, 65535, 65536, 65537, 65538, 200003));

}  // namespace
