// Zero grids: every range the optimising encoder writes must put a reconstruction point exactly
// on 0.0f for any decoder, whether it computes in float or in double, and cover the values.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "codec/enc/CZeroGrid.h"

namespace {

// The step the encoder asks for (narrowed to float before fitting), the range of values to cover
// and the most steps the grid may use.
struct GridCase {
  double fStep;
  float fMin;
  float fMax;
  int nMaxSteps;
};

class ZeroGrid : public testing::TestWithParam<GridCase> {};

TEST_P(ZeroGrid, EveryDecoderArithmeticLandsOnZeroAndOnTheEncodersPoints) {
  const GridCase& c = GetParam();
  const ZEROGRID g = CZeroGrid::Fit(static_cast<float>(c.fStep), c.fMin, c.fMax, c.nMaxSteps);
  ASSERT_GE(g.nSteps, 1);
  ASSERT_LE(g.nSteps, c.nMaxSteps);
  ASSERT_GE(g.nZero, 0);
  ASSERT_LE(g.nZero, g.nSteps);
  // The decoder's step, in double then stored as float, and in float alone.
  const float fStepDouble =
      static_cast<float>((static_cast<double>(g.fMax) - static_cast<double>(g.fMin)) / g.nSteps);
  // The fitted range divides into nSteps exactly, so a decoder's step matches g.fStep bit for bit
  // whether it divides in double or in float.
  const float fStepFloat = (g.fMax - g.fMin) / static_cast<float>(g.nSteps);
  EXPECT_EQ(fStepDouble, g.fStep);
  EXPECT_EQ(fStepFloat, g.fStep);
  EXPECT_EQ(CZeroGrid::DecoderZero(g.fMin, g.fMax, g.nSteps), g.nZero);
  // The zero index the decoder derives in double precision.
  int nZeroDouble = 0;
  // Rounds half up: for fMin -1, fMax 3 and 4 steps, 1 * 4 / 4 + 0.5 = 1.5 truncates to index 1.
  if (g.fMin >= 0.0f)
    nZeroDouble = 0;
  else if (g.fMax <= 0.0f)
    nZeroDouble = g.nSteps;
  else
    nZeroDouble = static_cast<int>(
        -static_cast<double>(g.fMin) * g.nSteps / (static_cast<double>(g.fMax) - g.fMin) + 0.5);
  EXPECT_EQ(nZeroDouble, g.nZero);
  // Every point must equal (k - nZero) steps from zero in both arithmetics, so the point at nZero
  // is exactly 0 and no point drifts.
  for (int k = 0; k <= g.nSteps; ++k) {
    const float fDouble =
        static_cast<float>(static_cast<double>(g.fMin) + k * static_cast<double>(g.fStep));
    const float fFloat = g.fMin + static_cast<float>(k) * g.fStep;
    const float fExpected = static_cast<float>((k - g.nZero) * static_cast<double>(g.fStep));
    ASSERT_EQ(fDouble, fExpected) << "k " << k;
    ASSERT_EQ(fFloat, fExpected) << "k " << k;
  }
  // The zero point must be +0.0, never -0.0.
  EXPECT_EQ(std::signbit(g.fMin + static_cast<float>(g.nZero) * g.fStep), false);
  // The values are covered to within half a step.
  EXPECT_LE(g.fMin, c.fMin + 0.5f * g.fStep);
  EXPECT_GE(g.fMax, c.fMax - 0.5f * g.fStep);
}

// The cases include a range touching zero from above and from below, a zero-width range, and a
// single allowed step.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ZeroGrid,
    testing::Values(GridCase{0.125, -3.7f, 12.2f, 255}, GridCase{0.1, -3.7f, 12.2f, 255},
                    GridCase{1.0 / 3.0, -100.0f, 0.02f, 255}, GridCase{0.0371, 0.0f, 9.4f, 255},
                    GridCase{0.0371, -9.4f, 0.0f, 255}, GridCase{1e-3, -0.9f, 0.7f, 63},
                    GridCase{7.77, -0.1f, 0.2f, 255}, GridCase{0.05, 0.0f, 0.0f, 255},
                    GridCase{0.01, -1000.0f, 1000.0f, 255}, GridCase{3e-7, -2e-5f, 5e-5f, 31},
                    GridCase{123.456, -5e4f, 7e4f, 1}));

TEST(ZeroGridSteps, GivenStepsAreKeptAndSharedStepsKeepEachZero) {
  const ZEROGRID a = CZeroGrid::FitSteps(63, -2.0f, 5.0f);
  EXPECT_EQ(a.nSteps, 63);
  EXPECT_EQ(a.fMin + static_cast<float>(a.nZero) * a.fStep, 0.0f);
  EXPECT_LE(a.fMin, -2.0f + 0.5f * a.fStep);
  EXPECT_GE(a.fMax, 5.0f - 0.5f * a.fStep);

  ZEROGRID cb = CZeroGrid::Fit(0.5f, -3.0f, 1.0f, 255);
  ZEROGRID cr = CZeroGrid::Fit(0.5f, -1.0f, 9.0f, 255);
  const int nZeroCb = cb.nZero;
  const int nZeroCr = cr.nZero;
  std::vector<ZEROGRID*> both = {&cb, &cr};
  // Sharing the step count must leave each grid's zero index unchanged, and one the decoder can
  // still derive from that grid's own ends.
  CZeroGrid::ShareSteps(both);
  EXPECT_EQ(cb.nSteps, cr.nSteps);
  EXPECT_EQ(cb.nZero, nZeroCb);
  EXPECT_EQ(cr.nZero, nZeroCr);
  EXPECT_EQ(CZeroGrid::DecoderZero(cb.fMin, cb.fMax, cb.nSteps), cb.nZero);
  EXPECT_EQ(CZeroGrid::DecoderZero(cr.fMin, cr.fMax, cr.nSteps), cr.nZero);
}

TEST(ZeroGridSymbols, NumberOutwardFromZeroUpperSideFirst) {
  ZEROGRID g;
  g.nZero = 2;
  g.nSteps = 7;
  int pSymbol[8];
  CZeroGrid::BuildSymbols(g, pSymbol);
  // Zero index 2 takes symbol 0, then the sides alternate, the upper first (3, 1, 4, 0); indices 5
  // to 7, past the exhausted lower side, continue in order.
  const int expected[8] = {4, 2, 0, 1, 3, 5, 6, 7};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(pSymbol[k], expected[k]) << k;
}

TEST(ZeroGridStep, KeepsTwelveSignificantBits) {
  for (double d : {0.1, 1.0 / 3.0, 123.456, 7e-9, 3.9e5}) {
    const float f = CZeroGrid::RoundStep(d);
    int nExp = 0;
    // frexp gives a mantissa in [0.5, 1); scaling it by 2^STEP_BITS gives an integer only if the
    // step has at most STEP_BITS significant bits.
    const double fMantissa = std::frexp(static_cast<double>(f), &nExp);
    const double fScaled = std::ldexp(fMantissa, CZeroGrid::STEP_BITS);
    EXPECT_EQ(fScaled, std::floor(fScaled)) << d;
    // Rounding may move the step by at most a thousandth of its size.
    EXPECT_NEAR(f, d, d * 1e-3) << d;
  }
}

}  // namespace
