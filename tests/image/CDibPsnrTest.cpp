// tests/image/CDibPsnrTest.cpp: the peak signal-to-noise ratio between two pixel arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "image/CDib.h"

namespace {

TEST(CDibPsnr, OneGreyLevelOffInTwoPixels) {
  CDib a(CSize(2, 1), CM_GRAY);  // stride 4: two pixels and two equal padding bytes
  CDib b(CSize(2, 1), CM_GRAY);
  a.GetBits()[0] = 100;
  b.GetBits()[0] = 101;
  EXPECT_NEAR(a.GetPsnr(b), 54.151, 0.0005);
  EXPECT_DOUBLE_EQ(a.GetPsnr(b), 20.0 * std::log10(510.0));
  EXPECT_EQ(a.GetPsnr(b), b.GetPsnr(a));
}

TEST(CDibPsnr, NoValueIsMinusOne) {
  CDib a(CSize(3, 3), CM_COLOR);
  CDib same(CSize(3, 3), CM_COLOR);
  a.GetBits()[4] = same.GetBits()[4] = 200;
  EXPECT_EQ(a.GetPsnr(same), -1.0);
  EXPECT_EQ(a.GetPsnr(a), -1.0);
  EXPECT_EQ(CDib().GetPsnr(CDib()), -1.0);
  EXPECT_EQ(a.GetPsnr(CDib(CSize(3, 3), CM_GRAY)), -1.0);  // 36 bytes against 12
  EXPECT_EQ(a.GetPsnr(CDib()), -1.0);
}

TEST(CDibPsnr, ComparesEveryByteIncludingPadding) {
  // Pixels equal, padding not: the source row was padded with non-zero bytes.
  CDib source(CSize(1, 2), CM_COLOR);  // stride 4: one pixel, one padding byte a row
  CDib rebuilt(CSize(1, 2), CM_COLOR);
  source.GetBits()[3] = 1;
  source.GetBits()[7] = 1;
  double dPsnr = source.GetPsnr(rebuilt);
  EXPECT_NE(dPsnr, -1.0);
  EXPECT_DOUBLE_EQ(dPsnr, 20.0 * std::log10(255.0 / std::sqrt(2.0 / 8.0)));

  // Equal byte sizes are compared byte for byte, whatever the shapes.
  CDib wide(CSize(4, 1), CM_GRAY);     // 4 bytes
  CDib single(CSize(1, 1), CM_COLOR);  // 4 bytes
  wide.GetBits()[1] = 255;
  EXPECT_DOUBLE_EQ(wide.GetPsnr(single), 20.0 * std::log10(255.0 / std::sqrt(255.0 * 255.0 / 4)));
}

TEST(CDibPsnr, WholeRangeDifferenceIsZeroDecibels) {
  CDib black(CSize(3, 2), CM_GRAY);
  CDib white(CSize(3, 2), CM_GRAY);
  std::fill(white.GetBits(), white.GetBits() + white.GetBitsSize(), BYTE{255});
  EXPECT_DOUBLE_EQ(black.GetPsnr(white), 0.0);
}

TEST(CDibPsnr, LargeArraysSumEveryByteExactly) {
  // More bytes than one run of the wide sum holds (4096 x 16), an odd tail, and the largest
  // difference everywhere it could overflow a narrow total.
  for (int nWidth : {1, 4099, 70001}) {
    CDib a(CSize(nWidth, 3), CM_GRAY);
    CDib b(CSize(nWidth, 3), CM_GRAY);
    std::uint64_t nExpected = 0;
    for (DWORD i = 0; i < a.GetBitsSize(); ++i) {
      a.GetBits()[i] = static_cast<BYTE>(i % 7 == 0 ? 0 : i * 37);
      b.GetBits()[i] = static_cast<BYTE>(i % 7 == 0 ? 255 : i * 91);
      const int nDiff = a.GetBits()[i] - b.GetBits()[i];
      nExpected += static_cast<std::uint64_t>(nDiff * nDiff);
    }
    const double dMse = static_cast<double>(nExpected) / a.GetBitsSize();
    EXPECT_EQ(a.GetPsnr(b), 20.0 * std::log10(255.0 / std::sqrt(dMse))) << nWidth;
  }
  CDib black(CSize(70001, 40), CM_COLOR);
  CDib white(CSize(70001, 40), CM_COLOR);
  std::fill(white.GetBits(), white.GetBits() + white.GetBitsSize(), BYTE{255});
  EXPECT_DOUBLE_EQ(black.GetPsnr(white), 0.0);
}

}  // namespace
