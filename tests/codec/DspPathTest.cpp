// The vector kernels: every instruction-set path the processor has gives the baseline path's
// bits, lane tails and special values included. (ctest also runs the shared vectors, the golden
// file and the worker tests once per path, with ONDREL_SIMD naming it.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "codec/WaveletTaps.h"
#include "codec/dsp/DspPath.h"
#include "codec/dsp/PixelRows.h"
#include "codec/dsp/ThresholdRows.h"
#include "codec/dsp/WaveletLanes.h"

namespace {

std::vector<EDspPath> WiderPaths() {
  std::vector<EDspPath> paths;
  for (int i = 1; i < DSP_PATH_COUNT; ++i)
    if (dsp::IsPathAvailable(static_cast<EDspPath>(i))) paths.push_back(static_cast<EDspPath>(i));
  return paths;
}

// Deterministic floats of varied magnitude and sign.
std::vector<float> Noise(std::size_t n, std::uint32_t nSeed, float fScale) {
  std::vector<float> v(n);
  std::uint32_t s = 2463534242u ^ nSeed;
  for (float& f : v) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    f = (static_cast<float>(s % 20001u) - 10000.0f) / 10000.0f * fScale;
  }
  return v;
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

struct TapSet {
  float low[8], high[8], even[8], odd[8];
  int L;
};

// The filter banks CCoef derives from the taps.
TapSet MakeTaps(const float* h, int L) {
  TapSet t{};
  t.L = L;
  for (int k = 0; k < L; ++k) {
    t.low[k] = h[k];
    t.high[k] = (k % 2 == 0) ? h[L - 1 - k] : -h[L - 1 - k];
  }
  for (int m = 0; m < L / 2; ++m) {
    t.even[2 * m] = h[L - 2 - 2 * m];
    t.even[2 * m + 1] = h[2 * m + 1];
    t.odd[2 * m] = h[L - 1 - 2 * m];
    t.odd[2 * m + 1] = -h[2 * m];
  }
  return t;
}

TEST(DspPath, ONDREL_SIMDChoosesTheNamedPath) {
  const char* pName = std::getenv("ONDREL_SIMD");
  if (pName == nullptr) GTEST_SKIP() << "ONDREL_SIMD not set";
  for (int i = 0; i < DSP_PATH_COUNT; ++i) {
    const EDspPath path = static_cast<EDspPath>(i);
    if (std::string(pName) != dsp::GetPathName(path)) continue;
    if (!dsp::IsPathAvailable(path)) GTEST_SKIP() << "this processor has no " << pName;
    EXPECT_EQ(dsp::GetPath(), path);
    return;
  }
  FAIL() << "ONDREL_SIMD names no path: " << pName;
}

TEST(DspPath, WaveletLanesMatchTheBaselineOnEveryPath) {
  const std::vector<EDspPath> paths = WiderPaths();
  if (paths.empty()) GTEST_SKIP() << "only the baseline path on this processor";
  const float* kTaps[] = {kHaarTaps, kDaub4Taps, kDaub6Taps, kDaub8Taps};
  const int kLengths[] = {2, 4, 6, 8};
  const dsp::WaveletLaneKernels& base = dsp::GetWaveletLaneKernels(DSP_SSE2);
  for (EDspPath path : paths) {
    const dsp::WaveletLaneKernels& wide = dsp::GetWaveletLaneKernels(path);
    for (int f = 0; f < 4; ++f) {
      const TapSet ts = MakeTaps(kTaps[f], kLengths[f]);
      const dsp::WaveletTaps t{ts.low, ts.high, ts.even, ts.odd, ts.L};
      for (int B : {2, 4, 8, 64}) {
        // Lane counts around every vector width and the tile of 32, in a wider row (nStep).
        for (int W : {1, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 31, 32}) {
          const std::size_t nStep = static_cast<std::size_t>(W) + 3;
          std::vector<float> scratch((static_cast<std::size_t>(B) + 8) * W);
          std::vector<float> a = Noise(nStep * B, static_cast<std::uint32_t>(B * 100 + W), 255.0f);
          std::vector<float> b = a;
          base.pForward(a.data(), nStep, B, W, 8, 8.0f, t, scratch.data());
          wide.pForward(b.data(), nStep, B, W, 8, 8.0f, t, scratch.data());
          ASSERT_TRUE(SameBits(a, b))
              << dsp::GetPathName(path) << " forward L=" << ts.L << " B=" << B << " W=" << W;
          base.pInverse(a.data(), nStep, B, W, 8, 8.0f, t, scratch.data());
          wide.pInverse(b.data(), nStep, B, W, 8, 8.0f, t, scratch.data());
          ASSERT_TRUE(SameBits(a, b))
              << dsp::GetPathName(path) << " inverse L=" << ts.L << " B=" << B << " W=" << W;
        }
      }
    }
  }
}

TEST(DspPath, PixelRowsMatchTheBaselineOnEveryPath) {
  const std::vector<EDspPath> paths = WiderPaths();
  if (paths.empty()) GTEST_SKIP() << "only the baseline path on this processor";
  const dsp::PixelRowKernels& base = dsp::GetPixelRowKernels(DSP_SSE2);
  // Values at and around every rounding and clamping edge, and ones no image should hold.
  const float kSpecial[] = {-0.5f,
                            -0.0f,
                            0.0f,
                            0.49999997f,
                            0.5f,
                            254.49998f,
                            254.5f,
                            255.0f,
                            1e30f,
                            -1e30f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
  for (EDspPath path : paths) {
    const dsp::PixelRowKernels& wide = dsp::GetPixelRowKernels(path);
    for (int nWidth : {1, 2, 3, 4, 5, 7, 8, 9, 37, 64}) {
      const std::size_t n = static_cast<std::size_t>(nWidth);
      std::vector<float> y = Noise(n, 1, 200.0f);
      std::vector<float> cb = Noise(n, 2, 120.0f);
      std::vector<float> cr = Noise(n, 3, 120.0f);
      for (std::size_t i = 0; i < n; ++i) {
        y[i] += 128.0f;
        if (i % 3 == 0) y[i] = kSpecial[i % (sizeof(kSpecial) / sizeof(float))];
        if (i % 5 == 1) cr[i] = kSpecial[(i + 4) % (sizeof(kSpecial) / sizeof(float))];
      }
      std::vector<std::uint8_t> a(3 * n, 7), b(3 * n, 7);
      base.pStoreGray(y.data(), a.data(), nWidth);
      wide.pStoreGray(y.data(), b.data(), nWidth);
      EXPECT_EQ(a, b) << dsp::GetPathName(path) << " grey, width " << nWidth;
      base.pStoreColor(y.data(), cb.data(), cr.data(), a.data(), nWidth);
      wide.pStoreColor(y.data(), cb.data(), cr.data(), b.data(), nWidth);
      EXPECT_EQ(a, b) << dsp::GetPathName(path) << " colour, width " << nWidth;
    }
  }
}

TEST(DspPath, ThresholdMatchesTheBaselineOnEveryPath) {
  const std::vector<EDspPath> paths = WiderPaths();
  if (paths.empty()) GTEST_SKIP() << "only the baseline path on this processor";
  const dsp::ThresholdKernels& base = dsp::GetThresholdKernels(DSP_SSE2);
  for (EDspPath path : paths) {
    for (std::size_t n : {1u, 7u, 8u, 9u, 33u, 100u}) {
      std::vector<float> a = Noise(n, static_cast<std::uint32_t>(n), 4.0f);
      // A tie, the next float above it, -0.0, a NaN and an infinity.
      a[0] = 1.5f;
      if (n > 1) a[1] = -1.5f;
      if (n > 2) a[2] = std::nextafter(1.5f, 2.0f);
      if (n > 3) a[3] = -0.0f;
      if (n > 4) a[4] = std::numeric_limits<float>::quiet_NaN();
      if (n > 5) a[5] = -std::numeric_limits<float>::infinity();
      std::vector<float> b = a;
      base.pZeroAtMost(a.data(), n, 1.5f);
      dsp::GetThresholdKernels(path).pZeroAtMost(b.data(), n, 1.5f);
      EXPECT_TRUE(SameBits(a, b)) << dsp::GetPathName(path) << ", " << n << " samples";
      EXPECT_EQ(a[0], 0.0f);
      EXPECT_FALSE(std::signbit(a[0]));
    }
  }
}

}  // namespace
