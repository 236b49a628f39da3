// The wavelet filters of CCoef: exact single steps, forward/inverse round trips at every block
// size the codec can meet, and the decompositions' shape on constant blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

#include "codec/CCoef.h"
#include "codec/CWavImg.h"
#include "codec/coef/WaveletTaps.h"
#include "image/CDib.h"

namespace {

constexpr int kWavelets[] = {WT_STD_HAAR, WT_NONSTD_HAAR, WT_DAUB4, WT_DAUB6, WT_DAUB8};

// One grey image of nWidth x nHeight with unloaded planes, ready to be filled by a test.
struct GreyPlanes {
  GreyPlanes(int nWidth, int nHeight, int nBlockSize, int nWavelet)
      : dib(CSize(nWidth, nHeight), CM_GRAY) {
    settings.Init(0, CM_GRAY, nWidth, nHeight, SM_H1V1, nBlockSize, 4, nWavelet, nullptr,
                  ES_ONE_STEP, nullptr, nullptr, nullptr);
    coef = std::make_unique<CCoef>(&settings, &dib);
  }
  float* Block(int k = 0) const { return coef->GetPlane(0)[k]; }

  CWavImg settings;
  CDib dib;
  std::unique_ptr<CCoef> coef;
};

// Deterministic samples in 0..255 with a fractional part.
void FillRandom(float* p, size_t n, std::uint32_t nSeed) {
  std::uint32_t state = nSeed * 2654435761u + 1u;
  for (size_t i = 0; i < n; ++i) {
    state = state * 1664525u + 1013904223u;
    p[i] = static_cast<float>(state >> 8) / static_cast<float>(1u << 24) * 255.0f;
  }
}

TEST(CWavelet, HaarTapIsTheDecimalNotOneOverRootTwo) {
  const float fRoot = static_cast<float>(1.0 / std::sqrt(2.0));
  EXPECT_EQ(kHaarTaps[0], std::nextafter(fRoot, 1.0f));
}

TEST(CWavelet, Daub4StepsOnImpulsesGiveTheTaps) {
  // A 4-sample line wraps the 4-tap filter around once. Analysis of a unit impulse yields
  // (h0, h2 | g0, g2) = (h0, h2, h3, h1); synthesis of a unit approximation yields the
  // scaling filter h, of a unit detail the wavelet g = (h3, -h2, h1, -h0).
  GreyPlanes planes(4, 4, 4, WT_DAUB4);
  ASSERT_EQ(planes.coef->GetTaps(), 4);
  const float* h = kDaub4Taps;
  float line[4] = {1, 0, 0, 0};
  planes.coef->AnalysisStep(line, 1, 4);
  EXPECT_EQ(std::vector<float>(line, line + 4), (std::vector<float>{h[0], h[2], h[3], h[1]}));

  float approx[4] = {1, 0, 0, 0};
  planes.coef->SynthesisStep(approx, 1, 4);
  EXPECT_EQ(std::vector<float>(approx, approx + 4), (std::vector<float>{h[0], h[1], h[2], h[3]}));

  float detail[4] = {0, 0, 1, 0};
  planes.coef->SynthesisStep(detail, 1, 4);
  EXPECT_EQ(std::vector<float>(detail, detail + 4), (std::vector<float>{h[3], -h[2], h[1], -h[0]}));
}

using RoundTripCase = std::tuple<int /*wavelet*/, int /*block side*/>;
class WaveletRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(WaveletRoundTrip, InverseRestoresBlock) {
  const auto [nWavelet, nSide] = GetParam();
  GreyPlanes planes(nSide, nSide, nSide, nWavelet);
  ASSERT_TRUE(planes.coef->HasPlanes());
  const size_t nArea = static_cast<size_t>(nSide) * nSide;
  float* pBlock = planes.Block();
  FillRandom(pBlock, nArea, static_cast<std::uint32_t>(nWavelet * 8191 + nSide));
  const std::vector<float> original(pBlock, pBlock + nArea);

  planes.coef->Forward();
  ASSERT_FALSE(std::equal(original.begin(), original.end(), pBlock));
  planes.coef->Inverse();
  // Relative to the block's peak: rounding errors scale with the data, not with each sample.
  const float fPeak = *std::max_element(original.begin(), original.end());
  float fWorst = 0.0f;
  for (size_t i = 0; i < nArea; ++i) fWorst = std::max(fWorst, std::fabs(pBlock[i] - original[i]));
  EXPECT_LE(fWorst, 1e-4f * fPeak);
}

INSTANTIATE_TEST_SUITE_P(AllFilters, WaveletRoundTrip,
                         testing::Combine(testing::ValuesIn(kWavelets),
                                          testing::Values(4, 8, 64, 2048)));
// The largest block a .let file can carry, with the longest filter and with the pyramid.
INSTANTIATE_TEST_SUITE_P(LargestBlock, WaveletRoundTrip,
                         testing::Combine(testing::Values(WT_NONSTD_HAAR, WT_DAUB8),
                                          testing::Values(4096)));

TEST(CWavelet, OneSampleBlocksPassThroughUnchanged) {
  // Block side 1: no transform steps, and the scaling by sqrt(1) or 1 changes nothing.
  for (int nWavelet : kWavelets) {
    GreyPlanes planes(3, 2, 1, nWavelet);
    ASSERT_TRUE(planes.coef->HasPlanes());
    ASSERT_EQ(planes.settings.GetBlockCount(0), 6);
    for (int k = 0; k < 6; ++k) *planes.Block(k) = 10.5f * static_cast<float>(k) - 7.25f;
    planes.coef->Forward();
    for (int k = 0; k < 6; ++k) EXPECT_EQ(*planes.Block(k), 10.5f * static_cast<float>(k) - 7.25f);
    planes.coef->Inverse();
    for (int k = 0; k < 6; ++k) EXPECT_EQ(*planes.Block(k), 10.5f * static_cast<float>(k) - 7.25f);
  }
}

TEST(CWavelet, ConstantBlockUnderNonStandardHaarKeepsOnlyTheMean) {
  constexpr float kValue = 93.0f;
  GreyPlanes planes(64, 64, 64, WT_NONSTD_HAAR);
  float* pBlock = planes.Block();
  std::fill(pBlock, pBlock + 64 * 64, kValue);
  planes.coef->Forward();
  EXPECT_NEAR(pBlock[0], kValue, 1e-4 * kValue);
  for (int i = 1; i < 64 * 64; ++i) ASSERT_NEAR(pBlock[i], 0.0f, 1e-4f) << "index " << i;
  planes.coef->Inverse();
  for (int i = 0; i < 64 * 64; ++i) ASSERT_NEAR(pBlock[i], kValue, 1e-4 * kValue) << i;
}

TEST(CWavelet, StandardDecompositionStopsAtLineSizeEight) {
  // Four levels on a 64-sample line leave 4 approximations: a constant block becomes a 4 x 4
  // square of v / 4 (each line scaled by 1/8, then by sqrt(2) per level).
  constexpr float kValue = 80.0f;
  GreyPlanes planes(64, 64, 64, WT_STD_HAAR);
  float* pBlock = planes.Block();
  std::fill(pBlock, pBlock + 64 * 64, kValue);
  planes.coef->Forward();
  for (int r = 0; r < 64; ++r) {
    for (int c = 0; c < 64; ++c) {
      const float fExpected = (r < 4 && c < 4) ? kValue / 4 : 0.0f;
      ASSERT_NEAR(pBlock[r * 64 + c], fExpected, 1e-4f) << "row " << r << " column " << c;
    }
  }
}

TEST(CWavelet, UnknownWaveletLeavesPlanesUntouched) {
  GreyPlanes planes(8, 8, 8, 7);
  ASSERT_TRUE(planes.coef->HasPlanes());
  EXPECT_EQ(planes.coef->GetTaps(), 0);
  float* pBlock = planes.Block();
  FillRandom(pBlock, 64, 3);
  const std::vector<float> original(pBlock, pBlock + 64);
  planes.coef->Forward();
  planes.coef->Inverse();
  EXPECT_TRUE(std::equal(original.begin(), original.end(), pBlock));
}

}  // namespace
