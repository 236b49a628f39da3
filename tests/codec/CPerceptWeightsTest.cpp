// The visibility weights: the fast paths give the plain computation's values, bit for bit
// where the arithmetic is the same, so an optimised file does not depend on which path ran.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "codec/enc/CPerceptWeights.h"

namespace {

// The weights pixel by pixel, the taps summed in order: what the lane code must reproduce.
std::vector<float> PlainPixelWeights(const std::vector<float>& luma, int W, int H,
                                     const PERCEPT_PARAMS& params) {
  constexpr int R = 5;
  double taps[2 * R + 1];
  double fSum = 0.0;
  for (int k = -R; k <= R; ++k) fSum += taps[k + R] = std::exp(-(k * k) / (2.0 * 1.5 * 1.5));
  for (double& t : taps) t /= fSum;
  const std::size_t nPixels = static_cast<std::size_t>(W) * H;
  std::vector<float> rowMean(nPixels), rowSquare(nPixels), raw(nPixels);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      double m = 0.0, q = 0.0;
      for (int k = -R; k <= R; ++k) {
        const double v = luma[static_cast<std::size_t>(y) * W + std::clamp(x + k, 0, W - 1)];
        m += taps[k + R] * v;
        q += taps[k + R] * v * v;
      }
      rowMean[static_cast<std::size_t>(y) * W + x] = static_cast<float>(m);
      rowSquare[static_cast<std::size_t>(y) * W + x] = static_cast<float>(q);
    }
  double fTotal = 0.0;
  for (int y = 0; y < H; ++y) {
    double fRow = 0.0;
    for (int x = 0; x < W; ++x) {
      double m = 0.0, q = 0.0;
      for (int k = -R; k <= R; ++k) {
        const std::size_t i = static_cast<std::size_t>(std::clamp(y + k, 0, H - 1)) * W + x;
        m += taps[k + R] * rowMean[i];
        q += taps[k + R] * rowSquare[i];
      }
      const double f = 2.0 * std::max(0.0, q - m * m) + params.fFloor;
      const float w = static_cast<float>(std::pow(f, -params.fStrength));
      raw[static_cast<std::size_t>(y) * W + x] = w;
      fRow += w;
    }
    fTotal += fRow;
  }
  const double fMean = fTotal / static_cast<double>(nPixels);
  for (float& w : raw)
    w = static_cast<float>(std::clamp(w / fMean, 1.0 / params.fRange, params.fRange));
  return raw;
}

std::vector<float> NoisyLuma(int W, int H) {
  // Smooth on the left, busy on the right, so the weights span their range.
  std::vector<float> luma(static_cast<std::size_t>(W) * H);
  std::uint32_t seed = 12345;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const float fNoise = static_cast<float>(seed >> 24) * (x > W / 2 ? 0.5f : 0.01f);
      luma[static_cast<std::size_t>(y) * W + x] = 100.0f + 0.3f * static_cast<float>(x) + fNoise;
    }
  return luma;
}

}  // namespace

TEST(CPerceptWeights, PixelWeightsMatchThePlainComputation) {
  // Widths around the lanes' multiple, and narrower than the window.
  for (const auto& [W, H] : {std::pair{37, 23}, std::pair{64, 9}, std::pair{3, 17}}) {
    const std::vector<float> luma = NoisyLuma(W, H);
    PERCEPT_PARAMS params;
    params.fStrength = 0.3;  // the power itself: the same arithmetic, the same bits
    EXPECT_EQ(CPerceptWeights::PixelWeights(luma, W, H, params),
              PlainPixelWeights(luma, W, H, params))
        << W << " x " << H;
    // The quarter power through two square roots: the same values to a rounding.
    params.fStrength = 0.25;
    const std::vector<float> fast = CPerceptWeights::PixelWeights(luma, W, H, params);
    const std::vector<float> plain = PlainPixelWeights(luma, W, H, params);
    ASSERT_EQ(fast.size(), plain.size());
    for (std::size_t i = 0; i < fast.size(); ++i)
      ASSERT_NEAR(fast[i], plain[i], plain[i] * 1e-6) << W << " x " << H << " at " << i;
  }
}

TEST(CPerceptWeights, FastCodeIsCode) {
  // Every code's midpoints and their neighbours a few roundings either way, and a dense sweep.
  std::vector<double> weights = {0.0, -1.0, 1e-30, 1e30, 1.0};
  for (int c = 0; c < 256; ++c) {
    double w = std::exp2((c - 128 + 0.5) / 16.0);
    for (int k = 0; k < 4; ++k) w = std::nextafter(w, 0.0);
    for (int k = 0; k < 9; ++k, w = std::nextafter(w, 1e300)) weights.push_back(w);
  }
  for (double f = -20.0; f <= 20.0; f += 0.001) weights.push_back(std::exp2(f));
  for (double w : weights) ASSERT_EQ(CPerceptWeights::FastCode(w), CPerceptWeights::Code(w)) << w;
}

TEST(CPerceptWeights, CodesDoNotDependOnTheBlocksWeighedBefore) {
  // The workers keep their sums from call to call: a larger block in between must leave
  // nothing behind that a smaller one reads.
  auto settings = [](int nBlock) {
    CWavImg s;
    s.m_nColorMode = CM_GRAY;
    s.m_nWidth = 150;
    s.m_nHeight = 90;
    s.m_nSampleMode = SM_H1V1;
    s.m_nBlockSize = nBlock;
    s.m_nLevels = 4;
    s.m_nWavelet = WT_DAUB8;
    return s;
  };
  const std::vector<float> pixels = NoisyLuma(150, 90);
  const auto first = CPerceptWeights::Make(pixels, settings(64));
  CPerceptWeights::Make(pixels, settings(256));
  EXPECT_EQ(CPerceptWeights::Make(pixels, settings(64)), first);
}
