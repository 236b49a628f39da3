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
#include <tuple>
#include <vector>

#include "codec/CCoef.h"
#include "codec/CQuant.h"
#include "codec/CWavImg.h"
#include "codec/coef/WaveletTaps.h"
#include "codec/dsp/DspPath.h"
#include "codec/dsp/PixelRows.h"
#include "codec/dsp/PlaneRows.h"
#include "codec/dsp/QuantRows.h"
#include "codec/dsp/ThresholdRows.h"
#include "codec/dsp/WaveletLanes.h"

namespace {

std::vector<EDspPath> AllPaths() {
  std::vector<EDspPath> paths;
  for (int i = 0; i < DSP_PATH_COUNT; ++i)
    if (dsp::IsPathAvailable(static_cast<EDspPath>(i))) paths.push_back(static_cast<EDspPath>(i));
  return paths;
}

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

// Loading: every sample mode's pixel step (grey 1; colour 3, and 6 for chroma taken from every
// second column), runs of every length around the vector widths, bytes from 0 to 255. A run
// must equal the same pixels loaded one at a time (which the scalar rule alone computes) and
// the baseline path. The pixels end the buffer, so a read past the last one shows under the
// sanitizers.
TEST(DspPath, PlaneRowsMatchTheSingleSampleRuleOnEveryPath) {
  const float kWeights[][3] = {
      {0.1145f, 0.5866f, 0.2989f}, {0.5f, -0.3312f, -0.1688f}, {-0.0816f, -0.4184f, 0.5f}};
  std::vector<dsp::PlaneProducts> products(3);
  for (int ch = 0; ch < 3; ++ch)
    dsp::MakePlaneProducts(kWeights[ch][0], kWeights[ch][1], kWeights[ch][2], &products[ch]);
  const dsp::PlaneRowKernels& base = dsp::GetPlaneRowKernels(DSP_SSE2);
  for (EDspPath path : AllPaths()) {
    const dsp::PlaneRowKernels& k = dsp::GetPlaneRowKernels(path);
    for (int nCount = 1; nCount <= 35; ++nCount) {
      for (std::size_t nStep : {1u, 3u, 6u}) {
        SCOPED_TRACE(testing::Message()
                     << dsp::GetPathName(path) << ", " << nCount << " samples, step " << nStep);
        const std::size_t nBytes = (static_cast<std::size_t>(nCount) - 1) * nStep + 3;
        std::vector<std::uint8_t> pixels(nBytes);
        std::uint32_t s = 12345u + static_cast<std::uint32_t>(nCount * 7 + nStep);
        for (std::uint8_t& b : pixels) {
          s = s * 1664525u + 1013904223u;
          b = static_cast<std::uint8_t>(s >> 24);
        }
        // The ends of the byte range in every position of a pixel.
        for (std::size_t i = 0; i < nBytes; i += 5) pixels[i] = (i / 5) % 2 == 0 ? 255 : 0;
        std::vector<float> run(static_cast<std::size_t>(nCount));
        std::vector<float> one(run.size()), baseline(run.size());
        if (nStep == 1) {
          // Grey bytes end the buffer too.
          const std::uint8_t* p = pixels.data() + 2;
          k.pLoadGray(p, 1, run.data(), nCount);
          for (int x = 0; x < nCount; ++x)
            k.pLoadGray(p + x, 1, &one[static_cast<std::size_t>(x)], 1);
          base.pLoadGray(p, 1, baseline.data(), nCount);
          EXPECT_TRUE(SameBits(run, one)) << "grey";
          EXPECT_TRUE(SameBits(run, baseline)) << "grey";
          for (int x = 0; x < nCount; ++x)
            ASSERT_EQ(run[static_cast<std::size_t>(x)], static_cast<float>(p[x]));
          continue;
        }
        for (const dsp::PlaneProducts& w : products) {
          k.pLoadColor(pixels.data(), nStep, w, run.data(), nCount);
          for (int x = 0; x < nCount; ++x)
            k.pLoadColor(pixels.data() + static_cast<std::size_t>(x) * nStep, nStep, w,
                         &one[static_cast<std::size_t>(x)], 1);
          base.pLoadColor(pixels.data(), nStep, w, baseline.data(), nCount);
          EXPECT_TRUE(SameBits(run, one)) << "weights " << w.fBlue[1];
          EXPECT_TRUE(SameBits(run, baseline)) << "weights " << w.fBlue[1];
        }
      }
    }
  }
}

// The weighted sum is exact in double and rounded once to float: white gives the float nearest
// to the weights' exact sum, and the luma of mid grey its exact value.
TEST(DspPath, PlaneRowsRoundTheExactSumOnce) {
  dsp::PlaneProducts luma;
  dsp::MakePlaneProducts(0.1145f, 0.5866f, 0.2989f, &luma);
  std::vector<std::uint8_t> pixels(3 * 20, 255);
  for (std::size_t i = 30; i < pixels.size(); ++i) pixels[i] = 128;
  for (EDspPath path : AllPaths()) {
    std::vector<float> out(20);
    dsp::GetPlaneRowKernels(path).pLoadColor(pixels.data(), 3, luma, out.data(), 20);
    const double dSum = (255.0 * 0.1145f + 255.0 * 0.5866f) + 255.0 * 0.2989f;
    const double dMid = (128.0 * 0.1145f + 128.0 * 0.5866f) + 128.0 * 0.2989f;
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(out[static_cast<std::size_t>(x)], static_cast<float>(dSum));
    for (int x = 10; x < 20; ++x)
      EXPECT_EQ(out[static_cast<std::size_t>(x)], static_cast<float>(dMid));
  }
}

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kNotANumber = std::numeric_limits<float>::quiet_NaN();

// A range, its steps and the symbol table; the identity table makes each symbol its index.
struct QuantCase {
  float fMin;
  float fStep;
  int nSteps;
};

std::vector<int> IdentityTable(int nSteps) {
  std::vector<int> table(static_cast<std::size_t>(nSteps) + 1);
  for (int k = 0; k <= nSteps; ++k) table[static_cast<std::size_t>(k)] = k;
  return table;
}

// Values at, just below and just above every rounding edge of the range (index + 0.5) and its
// ends, beyond the ends, and the values no coefficient should be.
std::vector<float> EdgeValues(const QuantCase& q) {
  std::vector<float> v;
  for (int k = -2; k <= q.nSteps + 2; ++k) {
    const float fEdge = static_cast<float>(q.fMin + (k - 0.5) * static_cast<double>(q.fStep));
    const float fPoint = static_cast<float>(q.fMin + k * static_cast<double>(q.fStep));
    v.insert(v.end(),
             {fEdge, std::nextafter(fEdge, -kInfinity), std::nextafter(fEdge, kInfinity), fPoint});
  }
  v.insert(v.end(), {0.0f, -0.0f, 0.0f, 0.0f, 1e-45f, -1e-45f, 3e38f, -3e38f, kInfinity, -kInfinity,
                     kNotANumber, -kNotANumber});
  return v;
}

const QuantCase kQuantCases[] = {{-1.0f, 0.5f, 4},        {-100.0f, 150.0f / 255.0f, 255},
                                 {0.0f, 0.25f, 7},        {-3.0f, 1.0f, 3},
                                 {2.0f, 0.125f, 63},      {-7.5f, 3.0f, 5},
                                 {-1.0f, 0.0f, 9},        {-kInfinity, kInfinity, 255},
                                 {kNotANumber, 1.0f, 15}, {-1.0f, kNotANumber, 15},
                                 {-3e38f, 2.3e36f, 255},  {0.0f, 1.0f, 65535}};

// A run of values must give, on every path, the symbols the same values get one at a time (the
// scalar rule) and the baseline path's: for runs of every length around the vector widths, with
// runs of zeros (+0.0 and -0.0, which take the zero symbol without a division) among them.
TEST(DspPath, QuantizeMatchesTheSingleValueRuleOnEveryPath) {
  const dsp::QuantRowKernels& base = dsp::GetQuantRowKernels(DSP_SSE2);
  for (EDspPath path : AllPaths()) {
    const dsp::QuantRowKernels& k = dsp::GetQuantRowKernels(path);
    for (const QuantCase& q : kQuantCases) {
      std::vector<int> table = IdentityTable(q.nSteps);
      // A table that is not the identity, as CQuant's are (outward from a zero index).
      for (std::size_t i = 0; i < table.size(); ++i) table[i] = (q.nSteps - table[i]) * 3 + 1;
      std::vector<float> values = EdgeValues(q);
      const std::vector<float> noise = Noise(40, static_cast<std::uint32_t>(q.nSteps), 200.0f);
      values.insert(values.end(), noise.begin(), noise.end());
      values.insert(values.end(), 9, 0.0f);
      values[values.size() - 3] = -0.0f;
      for (std::size_t nFrom = 0; nFrom < 9; ++nFrom) {
        SCOPED_TRACE(testing::Message() << dsp::GetPathName(path) << ", [" << q.fMin << " + k x "
                                        << q.fStep << ", k <= " << q.nSteps << "], from " << nFrom);
        std::vector<float> run(values.begin() + static_cast<std::ptrdiff_t>(nFrom), values.end());
        std::vector<float> one = run, baseline = run;
        k.pQuantize(run.data(), run.size(), q.fMin, q.fStep, q.nSteps, table.data());
        for (float& f : one) k.pQuantize(&f, 1, q.fMin, q.fStep, q.nSteps, table.data());
        base.pQuantize(baseline.data(), baseline.size(), q.fMin, q.fStep, q.nSteps, table.data());
        EXPECT_TRUE(SameBits(run, one));
        EXPECT_TRUE(SameBits(run, baseline));
      }
    }
  }
}

// Known indices on every path: rounding half up at the edges, clamping at and beyond the range
// ends, infinities to the ends, NaN to 0, and 0 for every value when the step is 0.
TEST(DspPath, QuantizeRoundsHalfUpAndClampsToTheRange) {
  struct Known {
    float fValue;
    float fIndex;
  };
  const float fBelowEdge = std::nextafter(-0.75f, -1.0f);
  const Known kKnown[] = {{-1.0f, 0},  {-0.75f, 1},      {fBelowEdge, 0},   {-0.5f, 1},
                          {0.0f, 2},   {-0.0f, 2},       {0.24f, 2},        {0.25f, 3},
                          {1.0f, 4},   {0.75f, 4},       {0.74f, 3},        {1.5f, 4},
                          {10.0f, 4},  {-10.0f, 0},      {kInfinity, 4},    {-kInfinity, 0},
                          {1e-45f, 2}, {kNotANumber, 0}, {-kNotANumber, 0}, {0.0f, 2}};
  const std::vector<int> table = IdentityTable(4);
  for (EDspPath path : AllPaths()) {
    const dsp::QuantRowKernels& k = dsp::GetQuantRowKernels(path);
    std::vector<float> v;
    for (const Known& known : kKnown) v.push_back(known.fValue);
    k.pQuantize(v.data(), v.size(), -1.0f, 0.5f, 4, table.data());
    for (std::size_t i = 0; i < v.size(); ++i)
      EXPECT_EQ(v[i], kKnown[i].fIndex) << dsp::GetPathName(path) << ", value " << kKnown[i].fValue;
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = kKnown[i].fValue;
    k.pQuantize(v.data(), v.size(), -1.0f, 0.0f, 4, table.data());
    for (float f : v) EXPECT_EQ(f, 0.0f) << dsp::GetPathName(path) << ", step 0";
  }
}

// Symbols, damaged ones among them, become the table's points: truncated toward zero, above S
// taken as S, negative and NaN as 0; in order and scattered to given places, on every path, as
// one at a time and as the baseline.
TEST(DspPath, DequantizeClampsEverySymbolIntoTheTable) {
  struct Known {
    float fSymbol;
    int nSymbol;
  };
  const Known kKnown[] = {{0.0f, 0},         {-0.0f, 0},      {1.0f, 1},
                          {1.999f, 1},       {2.0f, 2},       {4.5f, 4},
                          {5.0f, 5},         {5.5f, 5},       {6.0f, 5},
                          {200.0f, 5},       {3e38f, 5},      {kInfinity, 5},
                          {-1.0f, 0},        {-kInfinity, 0}, {kNotANumber, 0},
                          {-kNotANumber, 0}, {1e-45f, 0},     {std::nextafter(5.0f, 0.0f), 4},
                          {3.0f, 3},         {0.5f, 0},       {65535.0f, 5}};
  const float kValues[] = {-2.5f, -1.0f, 0.0f, 0.5f, 2.0f, 7.25f};
  const dsp::QuantRowKernels& base = dsp::GetQuantRowKernels(DSP_SSE2);
  const std::size_t nKnown = sizeof(kKnown) / sizeof(kKnown[0]);
  for (EDspPath path : AllPaths()) {
    const dsp::QuantRowKernels& k = dsp::GetQuantRowKernels(path);
    for (std::size_t nFrom = 0; nFrom < 9; ++nFrom) {
      for (bool bScatter : {false, true}) {
        SCOPED_TRACE(testing::Message() << dsp::GetPathName(path) << ", from " << nFrom
                                        << (bScatter ? ", scattered" : ", in order"));
        std::vector<float> symbols;
        for (std::size_t i = nFrom; i < nKnown; ++i) symbols.push_back(kKnown[i].fSymbol);
        const std::size_t n = symbols.size();
        // Scattered: the places in reverse order.
        std::vector<int> to(n);
        for (std::size_t i = 0; i < n; ++i) to[i] = static_cast<int>(n - 1 - i);
        const int* pTo = bScatter ? to.data() : nullptr;
        std::vector<float> run(n, 99.0f), one(n, 99.0f), baseline(n, 99.0f);
        k.pDequantize(symbols.data(), n, 5, kValues, pTo, run.data());
        for (std::size_t i = 0; i < n; ++i) {
          if (bScatter)
            k.pDequantize(&symbols[i], 1, 5, kValues, &to[i], one.data());
          else
            k.pDequantize(&symbols[i], 1, 5, kValues, nullptr, &one[i]);
        }
        base.pDequantize(symbols.data(), n, 5, kValues, pTo, baseline.data());
        EXPECT_TRUE(SameBits(run, one));
        EXPECT_TRUE(SameBits(run, baseline));
        for (std::size_t i = 0; i < n; ++i) {
          const std::size_t nTo = bScatter ? static_cast<std::size_t>(to[i]) : i;
          EXPECT_EQ(run[nTo], kValues[kKnown[nFrom + i].nSymbol]) << "symbol " << symbols[i];
        }
      }
    }
  }
}

// The range of a run, on every path, has the bits one pass in order finds: the first of +0.0 and
// -0.0 when the end is zero (lanes that each keep their own first would not), NaN skipped,
// infinities taken, and the running ends kept when no value passes them.
TEST(DspPath, MeasureFindsTheRangeOnePassFinds) {
  const float kStarts[][2] = {
      {9999999.0f, -9999999.0f}, {0.0f, -0.0f}, {-0.0f, 0.0f}, {-1.0f, 1.0f}, {1.0f, -1.0f},
      {kInfinity, -kInfinity}};
  const float kSpecial[] = {0.0f, -0.0f, kNotANumber, kInfinity, -kInfinity, 1e-45f, -1e-45f};
  const dsp::QuantRowKernels& base = dsp::GetQuantRowKernels(DSP_SSE2);
  std::uint32_t s = 99u;
  for (EDspPath path : AllPaths()) {
    const dsp::QuantRowKernels& k = dsp::GetQuantRowKernels(path);
    for (std::size_t n = 1; n <= 40; ++n) {
      for (int nMix = 0; nMix < 12; ++nMix) {
        // Mostly positive values with zeros of either sign here and there, so that the minimum
        // is often a zero reached first through one sign; mirrored for odd mixes.
        std::vector<float> v(n);
        for (float& f : v) {
          s = s * 1664525u + 1013904223u;
          const std::uint32_t r = s >> 24;
          f = r < 40 ? (r % 2 ? -0.0f : 0.0f) : static_cast<float>(r % 7 + 1);
          if (r >= 248) f = kSpecial[r % 7];
          if (nMix % 2) f = -f;
        }
        for (const auto& start : kStarts) {
          SCOPED_TRACE(testing::Message()
                       << dsp::GetPathName(path) << ", " << n << " values, mix " << nMix
                       << ", from [" << start[0] << ", " << start[1] << "]");
          float aRun[2] = {start[0], start[1]};
          float aOne[2] = {start[0], start[1]};
          float aBase[2] = {start[0], start[1]};
          k.pMeasure(v.data(), n, &aRun[0], &aRun[1]);
          for (std::size_t i = 0; i < n; ++i) k.pMeasure(&v[i], 1, &aOne[0], &aOne[1]);
          base.pMeasure(v.data(), n, &aBase[0], &aBase[1]);
          EXPECT_EQ(std::memcmp(aRun, aOne, sizeof(aRun)), 0)
              << aRun[0] << " " << aRun[1] << " against " << aOne[0] << " " << aOne[1];
          EXPECT_EQ(std::memcmp(aRun, aBase, sizeof(aRun)), 0);
        }
      }
    }
  }
}

// The planes as loaded, the symbols and the reconstruction points, through the codec's own
// stages, for every sample mode, widths and heights that end blocks and vectors anywhere, and
// noise pixels: every path gives the baseline's bits.
using StageCase = std::tuple<int, int, int, int>;  // colour mode, sample mode, width, height
class StagesOnEveryPath : public testing::TestWithParam<StageCase> {};

TEST_P(StagesOnEveryPath, LoadQuantizeAndDequantizeGiveTheBaselineBits) {
  if (AllPaths().size() < 2) GTEST_SKIP() << "only the baseline path on this processor";
  const auto [nColorMode, nSampleMode, nWidth, nHeight] = GetParam();
  CDib image(CSize(nWidth, nHeight), nColorMode);
  std::uint32_t s = static_cast<std::uint32_t>(nWidth * 131 + nHeight);
  for (DWORD i = 0; i < image.GetBitsSize(); ++i) {
    s = s * 1664525u + 1013904223u;
    image.GetBits()[i] = static_cast<BYTE>(s >> 24);
  }
  const float kKeep[MAX_CHANNELS] = {20.0f, 5.0f, 5.0f};
  // Planes after loading, symbols, reconstruction points: one set per path.
  std::vector<std::vector<float>> stages[3];
  const EDspPath previous = dsp::GetPath();
  for (EDspPath path : AllPaths()) {
    ASSERT_TRUE(dsp::SetPath(path));
    CWavImg settings;
    settings.Init(1, nColorMode, nWidth, nHeight, nSampleMode, 16, 3, WT_DAUB4, kKeep, ES_ONE_STEP,
                  nullptr, nullptr, nullptr);
    CCoef coef(&settings, &image);
    ASSERT_TRUE(coef.HasPlanes());
    const int nChannels = settings.GetChannels();
    auto snapshot = [&]() {
      std::vector<float> all;
      for (int ch = 0; ch < nChannels; ++ch)
        for (int b = 0; b < settings.GetBlockCount(ch); ++b)
          all.insert(all.end(), coef.GetPlane(ch)[b],
                     coef.GetPlane(ch)[b] + settings.GetBlockArea());
      return all;
    };
    stages[0].push_back(snapshot());
    coef.Forward();
    for (int ch = 0; ch < nChannels; ++ch) coef.Threshold(ch, kKeep[ch]);
    CQuant quant(&settings, &coef);
    quant.Quantize();
    stages[1].push_back(snapshot());
    quant.Dequantize();
    stages[2].push_back(snapshot());
  }
  ASSERT_TRUE(dsp::SetPath(previous));
  const char* kStage[] = {"loaded planes", "symbols", "reconstruction points"};
  for (int nStage = 0; nStage < 3; ++nStage)
    for (std::size_t i = 1; i < stages[nStage].size(); ++i)
      EXPECT_TRUE(SameBits(stages[nStage][0], stages[nStage][i]))
          << kStage[nStage] << " on " << dsp::GetPathName(AllPaths()[i]);
}

INSTANTIATE_TEST_SUITE_P(
    SampleModesAndSizes, StagesOnEveryPath,
    testing::Values(StageCase{CM_GRAY, SM_H1V1, 1, 1}, StageCase{CM_GRAY, SM_H1V1, 37, 11},
                    StageCase{CM_COLOR, SM_H1V1, 13, 7}, StageCase{CM_COLOR, SM_H1V1, 70, 9},
                    StageCase{CM_COLOR, SM_H2V1, 13, 7}, StageCase{CM_COLOR, SM_H2V1, 71, 10},
                    StageCase{CM_COLOR, SM_H2V2, 1, 1}, StageCase{CM_COLOR, SM_H2V2, 13, 7},
                    StageCase{CM_COLOR, SM_H2V2, 67, 33}));

}  // namespace
