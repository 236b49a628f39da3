// Keep-information thresholding of one channel's coefficients.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "codec/CCoef.h"
#include "codec/CWavImg.h"
#include "image/CDib.h"

namespace {

// A grey channel of unloaded planes whose coefficients a test sets directly.
struct Channel {
  Channel(int nWidth, int nHeight, int nBlockSize) : dib(CSize(nWidth, nHeight), CM_GRAY) {
    settings.Init(0, CM_GRAY, nWidth, nHeight, SM_H1V1, nBlockSize, 4, WT_DAUB4, nullptr,
                  ES_ONE_STEP, nullptr, nullptr, nullptr);
    coef = std::make_unique<CCoef>(&settings, &dib);
    nCount = static_cast<size_t>(settings.GetBlockCount(0)) * settings.GetBlockArea();
  }
  // Coefficient i of the channel, counting block by block.
  float& At(size_t i) const {
    const size_t nArea = static_cast<size_t>(settings.GetBlockArea());
    return coef->GetPlane(0)[i / nArea][i % nArea];
  }
  // Magnitudes 1 .. n in a scrambled order with alternating signs.
  void FillDistinct() const {
    for (size_t i = 0; i < nCount; ++i) {
      const size_t nMagnitude = (i * 7919) % nCount + 1;  // 7919 is prime to every block area
      At(i) = static_cast<float>(nMagnitude) * (i % 2 == 0 ? 1.0f : -1.0f);
    }
  }
  size_t NonZero() const {
    size_t n = 0;
    for (size_t i = 0; i < nCount; ++i) n += At(i) != 0.0f ? 1 : 0;
    return n;
  }

  CWavImg settings;
  CDib dib;
  std::unique_ptr<CCoef> coef;
  size_t nCount = 0;
};

struct KeepCase {
  int nWidth, nHeight, nBlockSize;
  float fKeep;
  float fThreshold;  // returned by Threshold
  size_t nKept;
};
class KeepShare : public testing::TestWithParam<KeepCase> {};

TEST_P(KeepShare, ClearsEverythingUpToTheThreshold) {
  const KeepCase& c = GetParam();
  Channel channel(c.nWidth, c.nHeight, c.nBlockSize);
  channel.FillDistinct();
  EXPECT_EQ(channel.coef->Threshold(0, c.fKeep), c.fThreshold);
  EXPECT_EQ(channel.NonZero(), c.nKept);
  for (size_t i = 0; i < channel.nCount; ++i) {
    const float f = channel.At(i);
    if (f != 0.0f) {
      ASSERT_GT(std::fabs(f), c.fThreshold) << i;
    }
    ASSERT_FALSE(std::signbit(f) && f == 0.0f) << "cleared to -0.0 at " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shares, KeepShare,
    testing::Values(
        // One 64 x 64 block, 4 %: index trunc(4096 * 0.96 - 1) = 3931, magnitude 3932.
        KeepCase{64, 64, 64, 4.0f, 3932.0f, 164},
        // Blocks of a channel are ranked together: 3 x 2 blocks of 8 x 8 = 384 coefficients,
        // 25 %: index trunc(384 * 0.75 - 1) = 287.
        KeepCase{20, 10, 8, 25.0f, 288.0f, 96},
        // n = 64, 99.99 %: n * (1 - fKeep / 100) < 1 gives index 0, the smallest magnitude.
        KeepCase{8, 8, 8, 99.99f, 1.0f, 63},
        // 100 or more: nothing changes.
        KeepCase{64, 64, 64, 100.0f, CCoef::THRESHOLD_LOW, 4096},
        KeepCase{8, 8, 8, 250.0f, CCoef::THRESHOLD_LOW, 64},
        // 0 or less: everything goes.
        KeepCase{8, 8, 8, 0.0f, CCoef::THRESHOLD_CLEAR_ALL, 0},
        KeepCase{8, 8, 8, -5.0f, CCoef::THRESHOLD_CLEAR_ALL, 0}));

TEST(CThreshold, ComputeThresholdReportsItsSentinels) {
  Channel channel(8, 8, 8);
  channel.FillDistinct();
  EXPECT_EQ(channel.coef->ComputeThreshold(0, 100.0f), CCoef::THRESHOLD_HIGH);
  EXPECT_EQ(channel.coef->ComputeThreshold(0, 0.0f), CCoef::THRESHOLD_LOW);
  EXPECT_EQ(channel.coef->ComputeThreshold(0, 50.0f), 32.0f);  // index trunc(64 * 0.5 - 1) = 31
}

TEST(CThreshold, TiesAtTheThresholdAreClearedAndTheNextFloatSurvives) {
  Channel channel(64, 64, 64);
  channel.FillDistinct();
  // Magnitudes 3933 and 3934 become ties at -3932 and +3932 (the threshold at 4 %), and 3935
  // becomes the next float above it.
  const float fAbove = std::nextafter(3932.0f, 5000.0f);
  for (size_t i = 0; i < channel.nCount; ++i) {
    const float f = std::fabs(channel.At(i));
    if (f == 3933.0f) channel.At(i) = -3932.0f;
    if (f == 3934.0f) channel.At(i) = 3932.0f;
    if (f == 3935.0f) channel.At(i) = -fAbove;
  }
  EXPECT_EQ(channel.coef->Threshold(0, 4.0f), 3932.0f);
  EXPECT_EQ(channel.NonZero(), 4096u - 3934u);
  size_t nAbove = 0;
  for (size_t i = 0; i < channel.nCount; ++i) nAbove += channel.At(i) == -fAbove ? 1 : 0;
  EXPECT_EQ(nAbove, 1u);
}

TEST(CThreshold, AllZeroChannelGivesThresholdZero) {
  Channel channel(16, 8, 8);  // the planes start zero-filled
  EXPECT_EQ(channel.coef->Threshold(0, 4.0f), 0.0f);
  EXPECT_EQ(channel.NonZero(), 0u);
  EXPECT_EQ(channel.coef->GetZeroFraction(0), 1.0);
}

TEST(CThreshold, OnlyTheGivenChannelChanges) {
  CDib dib(CSize(8, 8), CM_COLOR);
  CWavImg settings;
  settings.Init(0, CM_COLOR, 8, 8, SM_H1V1, 8, 4, WT_DAUB4, nullptr, ES_ONE_STEP, nullptr, nullptr,
                nullptr);
  CCoef coef(&settings, &dib);
  for (int ch = 0; ch < 3; ++ch) {
    for (int i = 0; i < 64; ++i) coef.GetPlane(ch)[0][i] = static_cast<float>(i + 1);
  }
  EXPECT_EQ(coef.Threshold(1, 50.0f), 32.0f);
  EXPECT_EQ(coef.GetZeroFraction(0), 0.0);
  EXPECT_EQ(coef.GetZeroFraction(1), 0.5);
  EXPECT_EQ(coef.GetZeroFraction(2), 0.0);
}

std::uint32_t MagnitudeBitsOf(float f) {
  std::uint32_t n;
  std::memcpy(&n, &f, sizeof(n));
  return n & 0x7FFFFFFFu;
}

// The threshold is the magnitude an ascending sort of the bit patterns puts at the keep's index,
// on channels small and large enough for both ways of counting, with ties, zeros of both signs,
// subnormals, infinities and NaN among the magnitudes.
TEST(CThreshold, MatchesASortOfTheMagnitudesOnSmallAndLargeChannels) {
  for (const auto& [nWidth, nHeight] : {std::pair{200, 100}, std::pair{1100, 1000}}) {
    Channel channel(nWidth, nHeight, 64);
    std::uint32_t nState = 12345;
    std::vector<std::uint32_t> magnitudes(channel.nCount);
    for (size_t i = 0; i < channel.nCount; ++i) {
      nState = nState * 1664525u + 1013904223u;
      float f = 0.0f;
      switch (nState >> 29) {
        case 0:
          f = static_cast<float>((nState >> 8) % 50);
          break;  // many ties
        case 1:
          f = i % 2 ? -0.0f : 0.0f;
          break;
        case 2:
          f = std::ldexp(static_cast<float>(nState >> 12), -140);
          break;  // subnormal
        case 3:
          f = i % 3 ? INFINITY : NAN;
          break;
        default:
          f = std::ldexp(static_cast<float>(nState >> 8), static_cast<int>(nState % 40) - 20);
      }
      channel.At(i) = nState & 1 ? -f : f;
      magnitudes[i] = MagnitudeBitsOf(channel.At(i));
    }
    std::sort(magnitudes.begin(), magnitudes.end());
    for (float fKeep : {0.5f, 20.0f, 30.0f, 45.0f, 55.0f, 87.0f, 99.9f}) {
      const double dIndex =
          static_cast<double>(channel.nCount) * (1.0 - static_cast<double>(fKeep) / 100.0) - 1.0;
      const size_t nIndex = dIndex >= 1.0 ? static_cast<size_t>(dIndex) : 0;
      EXPECT_EQ(MagnitudeBitsOf(channel.coef->ComputeThreshold(0, fKeep)), magnitudes[nIndex])
          << nWidth << " x " << nHeight << ", keep " << fKeep;
    }
  }
}

TEST(CThreshold, ImageWithoutPixelsIsNeverThresholded) {
  CDib empty;
  CWavImg settings;
  settings.Init(1, CM_GRAY, 0, 0, SM_H1V1, 64, 4, WT_DAUB4, nullptr, ES_ONE_STEP, nullptr, nullptr,
                nullptr);
  CCoef coef(&settings, &empty);
  EXPECT_FALSE(coef.HasPlanes());
  EXPECT_EQ(coef.ComputeThreshold(0, 4.0f), CCoef::THRESHOLD_LOW);
  EXPECT_EQ(coef.Threshold(0, 4.0f), CCoef::THRESHOLD_LOW);
  EXPECT_EQ(coef.Threshold(0, 0.0f), CCoef::THRESHOLD_LOW);
  EXPECT_EQ(coef.GetZeroFraction(0), 0.0);
}

}  // namespace
