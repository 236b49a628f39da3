// tests/image/CSsimTest.cpp: SSIM and MS-SSIM on luma between two images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "BmpBuilder.h"
#include "image/CDib.h"
#include "image/CSsim.h"
#include "platform/CMemFile.h"

namespace {

struct Pair {
  CDib a;
  CDib b;
};

// A structured image and a copy with noise of up to +-nAmp on every channel, from a seeded
// generator; tests/image/ssim_reference.py makes exactly the same pair.
void MakePair(int nWidth, int nHeight, unsigned nSeed, int nAmp, bool bColour, Pair* pPair) {
  const int nMode = bColour ? CM_COLOR : CM_GRAY;
  pPair->a = CDib(CSize(nWidth, nHeight), nMode);
  pPair->b = CDib(CSize(nWidth, nHeight), nMode);
  const int nChannels = bColour ? 3 : 1;
  const DWORD nStride = pPair->a.GetStride();
  unsigned long s = nSeed;
  for (int y = 0; y < nHeight; ++y) {
    BYTE* ra = pPair->a.GetBits() + static_cast<size_t>(nHeight - 1 - y) * nStride;
    BYTE* rb = pPair->b.GetBits() + static_cast<size_t>(nHeight - 1 - y) * nStride;
    for (int x = 0; x < nWidth; ++x) {
      for (int c = 0; c < nChannels; ++c) {  // R, G, B; stored B, G, R
        s = (s * 1103515245UL + 12345UL) & 0x7FFFFFFFUL;
        const int n = static_cast<int>((s >> 16) % static_cast<unsigned long>(2 * nAmp + 1)) - nAmp;
        const int v = (x * (5 + c) + y * (3 + 2 * c) + ((x * y) >> (3 + c))) & 255;
        const int at = x * nChannels + (bColour ? 2 - c : 0);
        ra[at] = static_cast<BYTE>(v);
        rb[at] = static_cast<BYTE>(std::clamp(v + n, 0, 255));
      }
    }
  }
}

struct KnownCase {
  int nWidth, nHeight;
  unsigned nSeed;
  int nAmp;
  bool bColour;
  double fSsim, fMsSsim;
};

// Made once by tests/image/ssim_reference.py: every window summed whole with math.fsum, with the
// centred variances, straight from the definition (no separable filter, no streaming).
constexpr KnownCase kKnown[] = {
    {37, 29, 1, 20, false, 0.78266265155814929, 0.94593046366820099},   // 2 scales
    {7, 5, 2, 30, false, 0.37317409124365347, 0.37317409124365347},     // window cut to 7 x 5
    {16, 40, 3, 10, true, 0.96000938223372734, 0.96000938223372734},    // colour, one scale
    {180, 177, 4, 25, false, 0.9339454863247254, 0.99219965083827244},  // 5 scales, odd halves
};

class CSsimKnown : public testing::TestWithParam<KnownCase> {};

TEST_P(CSsimKnown, MatchesTheDirectDefinitionAndIsSymmetric) {
  const KnownCase& k = GetParam();
  Pair p;
  MakePair(k.nWidth, k.nHeight, k.nSeed, k.nAmp, k.bColour, &p);
  double dSsim = 0.0;
  double dMsSsim = 0.0;
  ASSERT_TRUE(CSsim::Compare(p.a, p.b, &dSsim, &dMsSsim));
  EXPECT_NEAR(dSsim, k.fSsim, 1e-12);
  EXPECT_NEAR(dMsSsim, k.fMsSsim, 1e-12);

  double dSsimBack = 0.0;
  double dMsSsimBack = 0.0;
  ASSERT_TRUE(CSsim::Compare(p.b, p.a, &dSsimBack, &dMsSsimBack));
  EXPECT_EQ(dSsim, dSsimBack);
  EXPECT_EQ(dMsSsim, dMsSsimBack);

  // Identical images: exactly 1, at every size and scale count.
  double dSelf = 0.0;
  double dMsSelf = 0.0;
  ASSERT_TRUE(CSsim::Compare(p.b, p.b, &dSelf, &dMsSelf));
  EXPECT_EQ(dSelf, 1.0);
  EXPECT_EQ(dMsSelf, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Reference, CSsimKnown, testing::ValuesIn(kKnown));

TEST(CSsim, PlaneEntriesGiveTheImagesValueWhateverTheStorage) {
  Pair p;
  MakePair(180, 177, 4, 25, false, &p);
  double dSsim = 0.0;
  double dMsSsim = 0.0;
  ASSERT_TRUE(CSsim::Compare(p.a, p.b, &dSsim, &dMsSsim));

  // Float luma planes, top-down and tightly packed, against the padded bottom-up bytes.
  std::vector<float> a;
  std::vector<float> b;
  ASSERT_TRUE(CSsim::GetLuma(p.a, &a));
  ASSERT_TRUE(CSsim::GetLuma(p.b, &b));
  double dValue = 0.0;
  ASSERT_TRUE(CSsim::Ssim(a.data(), 180, b.data(), 180, 180, 177, &dValue));
  EXPECT_EQ(dValue, dSsim);
  ASSERT_TRUE(CSsim::MsSsim(a.data(), 180, b.data(), 180, 180, 177, &dValue));
  EXPECT_EQ(dValue, dMsSsim);

  // Bytes with a wide stride, and a window into them: the same as a packed copy of the window.
  const int nStride = 203;
  std::vector<BYTE> wideA(static_cast<size_t>(nStride) * 177, 7);
  std::vector<BYTE> wideB(static_cast<size_t>(nStride) * 177, 9);
  for (int y = 0; y < 177; ++y) {
    for (int x = 0; x < 180; ++x) {
      wideA[y * nStride + x] = static_cast<BYTE>(a[y * 180 + x]);
      wideB[y * nStride + x] = static_cast<BYTE>(b[y * 180 + x]);
    }
  }
  ASSERT_TRUE(CSsim::Ssim(wideA.data(), nStride, wideB.data(), nStride, 180, 177, &dValue));
  EXPECT_EQ(dValue, dSsim);
  double dWindow = 0.0;
  ASSERT_TRUE(CSsim::Ssim(wideA.data() + 30 * nStride + 40, nStride,
                          wideB.data() + 30 * nStride + 40, nStride, 64, 48, &dWindow));
  std::vector<float> packedA;
  std::vector<float> packedB;
  for (int y = 30; y < 78; ++y) {
    for (int x = 40; x < 104; ++x) {
      packedA.push_back(a[y * 180 + x]);
      packedB.push_back(b[y * 180 + x]);
    }
  }
  ASSERT_TRUE(CSsim::Ssim(packedA.data(), 64, packedB.data(), 64, 64, 48, &dValue));
  EXPECT_EQ(dWindow, dValue);
}

TEST(CSsim, StructureCostsMoreThanBrightnessAtTheSamePsnr) {
  // A smooth ramp; one copy 6 levels brighter, one with +-6 in a checkerboard: the same error
  // in every pixel, so the same PSNR, but only the second loses its structure.
  CDib original(CSize(64, 48), CM_GRAY);
  CDib brighter(CSize(64, 48), CM_GRAY);
  CDib textured(CSize(64, 48), CM_GRAY);
  const DWORD nStride = original.GetStride();
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      const int v = 40 + x * 2 + y;
      original.GetBits()[y * nStride + x] = static_cast<BYTE>(v);
      brighter.GetBits()[y * nStride + x] = static_cast<BYTE>(v + 6);
      textured.GetBits()[y * nStride + x] = static_cast<BYTE>((x + y) % 2 ? v + 6 : v - 6);
    }
  }
  ASSERT_EQ(original.GetPsnr(brighter), original.GetPsnr(textured));
  double dBright = 0.0, dMsBright = 0.0, dTexture = 0.0, dMsTexture = 0.0;
  ASSERT_TRUE(CSsim::Compare(original, brighter, &dBright, &dMsBright));
  ASSERT_TRUE(CSsim::Compare(original, textured, &dTexture, &dMsTexture));
  EXPECT_GT(dBright, 0.99);
  EXPECT_LT(dTexture, dBright - 0.1);
  EXPECT_LT(dMsTexture, dMsBright);
}

TEST(CSsim, AnInvertedImageHasNegativeSsimAndNoMultiScaleValueAboveZero) {
  // Contrast-structure terms below zero would make the weighted powers undefined: they count as 0.
  Pair p;
  MakePair(64, 64, 5, 0, false, &p);
  for (DWORD i = 0; i < p.b.GetBitsSize(); ++i) p.b.GetBits()[i] = 255 - p.a.GetBits()[i];
  double dSsim = 0.0;
  double dMsSsim = 1.0;
  ASSERT_TRUE(CSsim::Compare(p.a, p.b, &dSsim, &dMsSsim));
  EXPECT_LT(dSsim, 0.0);
  EXPECT_EQ(dMsSsim, 0.0);
}

TEST(CSsim, ScalesStopWhileTheHalvedImageStillHoldsAWindow) {
  struct {
    int w, h, nScales;
  } const kCases[] = {{0, 5, 0},     {1, 1, 1},     {21, 400, 1},   {22, 22, 2},
                      {175, 400, 4}, {176, 176, 5}, {4000, 3000, 5}};
  for (const auto& c : kCases)
    EXPECT_EQ(CSsim::GetScales(c.w, c.h), c.nScales) << c.w << "x" << c.h;
}

TEST(CSsim, LumaPsnrWeighsTheChannelsAndLeavesOutThePadding) {
  // Grey 2 x 1, one level apart in one pixel: the byte measure counts the two padding bytes.
  CDib a(CSize(2, 1), CM_GRAY);
  CDib b(CSize(2, 1), CM_GRAY);
  b.GetBits()[0] = 1;
  double dPsnr = 0.0;
  ASSERT_TRUE(CSsim::LumaPsnr(a, b, &dPsnr));
  EXPECT_DOUBLE_EQ(dPsnr, 20.0 * std::log10(255.0 / std::sqrt(0.5)));
  EXPECT_DOUBLE_EQ(a.GetPsnr(b), 20.0 * std::log10(255.0 / std::sqrt(0.25)));

  // Colour: 10 more red is 2.99 more luma, 10 more blue 1.14.
  CDib c(CSize(1, 1), CM_COLOR);
  CDib d(CSize(1, 1), CM_COLOR);
  d.GetBits()[2] = 10;
  ASSERT_TRUE(CSsim::LumaPsnr(c, d, &dPsnr));
  EXPECT_NEAR(dPsnr, 20.0 * std::log10(255.0 / 2.99), 1e-5);
  d.GetBits()[2] = 0;
  d.GetBits()[0] = 10;
  ASSERT_TRUE(CSsim::LumaPsnr(c, d, &dPsnr));
  EXPECT_NEAR(dPsnr, 20.0 * std::log10(255.0 / 1.14), 1e-5);

  ASSERT_TRUE(CSsim::LumaPsnr(c, c, &dPsnr));
  EXPECT_EQ(dPsnr, -1.0);
  EXPECT_FALSE(CSsim::LumaPsnr(a, c, &dPsnr));
}

TEST(CSsim, LocalVarianceIsTheWindowsVarianceWithTheEdgesRepeated) {
  // A plane with a step and noise, measured directly at every sample: each window summed whole
  // over clamped coordinates.
  const int w = 23;
  const int h = 14;
  std::vector<float> plane(static_cast<size_t>(w) * h);
  unsigned s = 7;
  for (size_t i = 0; i < plane.size(); ++i) {
    s = s * 1103515245u + 12345u;
    plane[i] = static_cast<float>((i % w < 9 ? 40 : 200) + static_cast<int>((s >> 16) % 17));
  }
  std::vector<double> g(11);
  double dSum = 0.0;
  for (int i = 0; i < 11; ++i) dSum += g[i] = std::exp(-((i - 5.0) * (i - 5.0)) / 4.5);
  std::vector<float> variance;
  ASSERT_TRUE(CSsim::LocalVariance(plane.data(), w, w, h, &variance));
  ASSERT_EQ(variance.size(), plane.size());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double dMean = 0.0;
      double dSquare = 0.0;
      for (int j = 0; j < 11; ++j) {
        for (int i = 0; i < 11; ++i) {
          const double v =
              plane[std::clamp(y + j - 5, 0, h - 1) * w + std::clamp(x + i - 5, 0, w - 1)];
          const double k = g[j] * g[i] / (dSum * dSum);
          dMean += k * v;
          dSquare += k * v * v;
        }
      }
      const double dExpected = dSquare - dMean * dMean;
      EXPECT_NEAR(variance[y * w + x], dExpected, 1e-6 * (dExpected + 1.0)) << x << "," << y;
    }
  }
  // A flat plane has none; a 1 x 1 plane is flat.
  std::vector<float> flat(40, 99.0f);
  ASSERT_TRUE(CSsim::LocalVariance(flat.data(), 8, 8, 5, &variance));
  for (float v : variance) EXPECT_NEAR(v, 0.0f, 1e-9f);
  ASSERT_TRUE(CSsim::LocalVariance(flat.data(), 1, 1, 1, &variance));
  EXPECT_EQ(variance.size(), 1u);
  EXPECT_FALSE(CSsim::LocalVariance(nullptr, 1, 1, 1, &variance));
  EXPECT_TRUE(variance.empty());
}

TEST(CSsim, RefusesWhatItCannotMeasure) {
  CDib grey(CSize(12, 12), CM_GRAY);
  CDib colour(CSize(12, 12), CM_COLOR);
  CDib otherSize(CSize(12, 13), CM_GRAY);
  CDib deep;  // 32 bits a pixel: no luma defined here
  BmpFields fields;
  fields.nWidth = fields.nHeight = 12;
  fields.nBitCount = 32;
  std::vector<BYTE> bytes = MakeBmp(fields);
  CMemFile file(bytes.data(), bytes.size());
  ASSERT_TRUE(deep.ReadBmp(&file));
  double dValue = 42.0;
  EXPECT_FALSE(CSsim::Compare(grey, otherSize, &dValue, nullptr));
  EXPECT_FALSE(CSsim::Compare(CDib(), CDib(), &dValue, &dValue));
  EXPECT_FALSE(CSsim::Compare(deep, deep, &dValue, nullptr));
  EXPECT_EQ(dValue, 42.0);
  std::vector<float> luma(3, 1.0f);
  EXPECT_FALSE(CSsim::GetLuma(deep, &luma));
  EXPECT_TRUE(luma.empty());
  EXPECT_FALSE(CSsim::Ssim(static_cast<const BYTE*>(nullptr), 1, grey.GetBits(), 1, 1, 1, &dValue));
  EXPECT_FALSE(CSsim::MsSsim(grey.GetBits(), 12, grey.GetBits(), 12, 0, 12, &dValue));
  EXPECT_EQ(dValue, 42.0);

  // A grey image and a colour one of the same size each give their own luma.
  for (DWORD i = 0; i < colour.GetBitsSize(); ++i) colour.GetBits()[i] = 100;
  for (DWORD i = 0; i < grey.GetBitsSize(); ++i) grey.GetBits()[i] = 100;
  ASSERT_TRUE(CSsim::Compare(grey, colour, &dValue, nullptr));
  EXPECT_NEAR(dValue, 1.0, 1e-15);
}

}  // namespace
