// The rate-distortion symbol choice and its rate model: the bytes it counts are the bytes the
// zero-run code writes, its path is the cheapest one (checked against every choice on short
// runs), its errors are the decoder's, and slices chosen apart give the symbols of one pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "codec/enc/CByteCosts.h"
#include "codec/enc/CRunTrellis.h"
#include "codec/enc/CZeroGrid.h"
#include "codec/format/CRunCode.h"

namespace {

std::vector<float> Values(std::size_t n, std::uint32_t nSeed, float fSpread) {
  std::vector<float> values(n);
  std::uint32_t state = nSeed;
  for (float& v : values) {
    state = state * 1664525u + 1013904223u;
    const float r = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
    // Mostly small, now and then large: the shape of a wavelet subband.
    v = (state & 0x70u) == 0 ? r * 8.0f * fSpread : r * fSpread;
  }
  return values;
}

// The bytes of a symbol stream as the entropy coder writes it.
CByteCosts::HISTOGRAM CodedBytes(std::vector<BYTE> symbols, bool bRunCoded) {
  CByteCosts::HISTOGRAM counts{};
  DWORD n = static_cast<DWORD>(symbols.size());
  if (bRunCoded && n > 0) n = CRunCode::Encode(symbols.data(), n, symbols.data(), n);
  for (DWORD i = 0; i < n; ++i) ++counts[symbols[i]];
  return counts;
}

// A stream's price under the model: lambda x the bits of its bytes, plus its weighed error.
double Price(const std::vector<BYTE>& symbols, const std::vector<float>& values,
             const ZEROGRID& grid, const CByteCosts& costs, double fLambda, double fScale) {
  int nSymbol[256] = {};
  CZeroGrid::BuildSymbols(grid, nSymbol);
  std::vector<int> offsetOf(256, 0);
  for (int k = 0; k <= grid.nSteps; ++k)
    offsetOf[static_cast<std::size_t>(nSymbol[k])] = k - grid.nZero;
  double fPrice = 0.0;
  std::uint32_t nRun = 0;
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    const double e =
        values[i] - static_cast<double>(static_cast<float>(offsetOf[symbols[i]] * grid.fStep));
    fPrice += fScale * e * e;
    if (symbols[i] == 0) {
      ++nRun;
      continue;
    }
    fPrice += fLambda * (costs.Run(nRun) + costs.Byte(symbols[i]));
    nRun = 0;
  }
  return fPrice + fLambda * costs.Run(nRun);
}

TEST(ByteCosts, CountsAndPricesTheBytesTheRunCodeWrites) {
  // Runs at the edges of every code length, and past the longest code.
  for (std::uint32_t nRun : {1u, 2u, 65u, 66u, 16449u, 16450u, 4210753u, 4210754u, 9000000u}) {
    CByteCosts::HISTOGRAM counted{};
    CByteCosts::CountRun(nRun, counted);
    const CByteCosts::HISTOGRAM written = CodedBytes(std::vector<BYTE>(nRun, 0), true);
    EXPECT_EQ(counted, written) << nRun << " zeros";
    // Priced byte by byte at the costs of a skewed stream.
    CByteCosts costs;
    CByteCosts::HISTOGRAM skewed{};
    for (std::size_t b = 0; b < skewed.size(); ++b)
      skewed[b] = static_cast<std::uint32_t>(b % 7 + 1);
    costs.SetCounts(skewed);
    double fBits = 0.0;
    for (std::size_t b = 0; b < written.size(); ++b)
      fBits += written[b] * static_cast<double>(costs.Byte(static_cast<int>(b)));
    EXPECT_NEAR(costs.Run(nRun), fBits, 1e-3 * fBits) << nRun << " zeros";
  }
}

struct StreamCase {
  const char* name;
  std::size_t n;
  bool bRunCoded;
  float fSpread;  // of the values, in steps
};

class RunTrellisStream : public testing::TestWithParam<StreamCase> {};

TEST_P(RunTrellisStream, CountsTheBytesAndErrorsOfItsChoice) {
  const StreamCase& c = GetParam();
  const ZEROGRID grid =
      CZeroGrid::Fit(CZeroGrid::RoundStep(0.25), -10.0f, 12.0f, c.bRunCoded ? 63 : 255);
  const std::vector<float> values = Values(c.n, 99u, c.fSpread * grid.fStep);
  CByteCosts costs;
  CByteCosts::HISTOGRAM learnt{};
  for (std::size_t b = 0; b < learnt.size(); ++b)
    learnt[b] = b < 8 || (b >= 0x40 && b < 0x50) ? 400 : 3;
  costs.SetCounts(learnt);
  const double fScale = 3.0;
  const CRunTrellis trellis(grid, costs, 0.2 * grid.fStep * grid.fStep * fScale, fScale,
                            c.bRunCoded, nullptr, -1.0f);
  std::vector<BYTE> symbols(c.n, 0xFF);
  const TRELLIS_RESULT result = trellis.Quantize(values.data(), nullptr, c.n, symbols.data());

  // The bytes counted are the coder's; the errors are those of the decoder's points.
  CByteCosts::HISTOGRAM counted{};
  CRunTrellis::Count(symbols.data(), c.n, c.bRunCoded, counted);
  EXPECT_EQ(counted, CodedBytes(symbols, c.bRunCoded));
  int nSymbol[256] = {};
  CZeroGrid::BuildSymbols(grid, nSymbol);
  std::vector<int> offsetOf(256, 1000);
  for (int k = 0; k <= grid.nSteps; ++k)
    offsetOf[static_cast<std::size_t>(nSymbol[k])] = k - grid.nZero;
  double fSse = 0.0;
  for (std::size_t i = 0; i < c.n; ++i) {
    ASSERT_LE(symbols[i], grid.nSteps);
    const double e =
        values[i] - static_cast<double>(static_cast<float>(offsetOf[symbols[i]] * grid.fStep));
    fSse += e * e;
    // Never further from the value than zero is, nor than half a step.
    EXPECT_LE(std::fabs(e),
              std::max(std::fabs(static_cast<double>(values[i])), 0.5 * grid.fStep) + 1e-6)
        << i;
  }
  EXPECT_NEAR(result.fSse, fSse, 1e-9 * (1.0 + fSse));
  EXPECT_NEAR(result.fDistortion, fScale * fSse, 1e-9 * (1.0 + fSse));

  // Slices chosen apart, as the workers do, give the same symbols.
  std::vector<BYTE> apart(c.n, 0xFF);
  for (std::size_t nFirst = 0; nFirst < c.n; nFirst += CRunTrellis::SLICE) {
    const std::size_t nCount = std::min(CRunTrellis::SLICE, c.n - nFirst);
    (void)trellis.Quantize(values.data() + nFirst, nullptr, nCount, apart.data() + nFirst);
  }
  EXPECT_EQ(apart, symbols);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, RunTrellisStream,
    testing::Values(StreamCase{"SparseRunCoded", 3 * CRunTrellis::SLICE + 77, true, 0.6f},
                    StreamCase{"DenseRunCoded", CRunTrellis::SLICE + 5, true, 3.0f},
                    StreamCase{"Plain", 5000, false, 3.0f}, StreamCase{"One", 1, true, 4.0f}),
    [](const testing::TestParamInfo<StreamCase>& row) { return row.param.name; });

// On runs short enough that every choice can be tried, the path is the cheapest of them all.
TEST(RunTrellis, FindsTheCheapestChoiceOfEveryValue) {
  const ZEROGRID grid = CZeroGrid::Fit(1.0f, -20.0f, 20.0f, 63);
  CByteCosts costs;
  CByteCosts::HISTOGRAM learnt{};
  for (std::size_t b = 0; b < learnt.size(); ++b)
    learnt[b] = static_cast<std::uint32_t>(1 + (b * 37) % 50);
  costs.SetCounts(learnt);
  int nSymbol[256] = {};
  CZeroGrid::BuildSymbols(grid, nSymbol);
  for (std::uint32_t nSeed = 1; nSeed <= 40; ++nSeed) {
    const std::size_t n = 6 + nSeed % 3;
    std::vector<float> values = Values(n, nSeed, 1.0f);
    // At most four values may stay (the trellis looks back four places), at 0.6 to 2.4 steps.
    for (std::size_t i = 0; i < n; ++i) values[i] *= 0.1f;
    for (std::size_t k = 0; k < 4; ++k)
      values[(nSeed * 7 + k * 3) % n] = (0.6f + 0.45f * k) * (k % 2 ? -1.0f : 1.0f);
    const double fLambda = 0.05 * (1 + nSeed % 9);
    const CRunTrellis trellis(grid, costs, fLambda, 1.0, true, nullptr, -1.0f);
    std::vector<BYTE> symbols(n);
    (void)trellis.Quantize(values.data(), nullptr, n, symbols.data());
    const double fChosen = Price(symbols, values, grid, costs, fLambda, 1.0);

    // Every value at zero, its nearest point or the next one toward zero.
    std::vector<BYTE> tried(n);
    double fBest = 1e300;
    std::size_t nCombinations = 1;
    for (std::size_t i = 0; i < n; ++i) nCombinations *= 3;
    for (std::size_t m = 0; m < nCombinations; ++m) {
      std::size_t code = m;
      for (std::size_t i = 0; i < n; ++i, code /= 3) {
        const int k = static_cast<int>(std::lround(values[i] / grid.fStep));
        const int o = code % 3 == 0 ? 0 : code % 3 == 1 ? k : k - (k > 0 ? 1 : k < 0 ? -1 : 0);
        tried[i] = static_cast<BYTE>(nSymbol[o + grid.nZero]);
      }
      fBest = std::min(fBest, Price(tried, values, grid, costs, fLambda, 1.0));
    }
    EXPECT_NEAR(fChosen, fBest, 1e-9 * fBest) << "seed " << nSeed;
  }
}

}  // namespace
