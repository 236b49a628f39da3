// tests/image/CErrorMapTest.cpp: the error map against a direct computation, its refusals, and
// the pixel readout behind the view's status pane.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "image/CErrorMap.h"

namespace {

// Maps top-down image coordinates to the byte of that pixel. Storage rows run bottom-up, so image
// row y is storage row cy - 1 - y; in a 3 x 2 image, row 0 is storage row 1. The byte step per
// pixel comes from the bit count.
BYTE* Pixel(CDib& dib, int x, int y) {
  const int nBytes = dib.GetBitCount() / 8;
  return dib.GetBits() + static_cast<size_t>(dib.GetImageSize().cy - 1 - y) * dib.GetStride() +
         static_cast<size_t>(x) * nBytes;
}

// Original and a reconstruction differing by a pattern that hits each channel on its own.
void MakePair(CDib& a, CDib& b) {
  const CSize size = a.GetImageSize();
  const int nBytes = a.GetBitCount() / 8;
  for (int y = 0; y < size.cy; ++y) {
    for (int x = 0; x < size.cx; ++x) {
      for (int c = 0; c < nBytes; ++c) {
        // v stays in 40..215 and d in -20..20, so v + d stays in 20..235 and the clamp never
        // changes it. Only positions where (x + 2y + c) is a multiple of 5 differ, so channels of
        // one pixel differ on their own.
        const int v = 40 + (x * 37 + y * 11 + c * 71) % 176;
        const int d = ((x + 2 * y + c) % 5 == 0) ? (x * 13 + y * 7 + c) % 41 - 20 : 0;
        Pixel(a, x, y)[c] = static_cast<BYTE>(v);
        Pixel(b, x, y)[c] = static_cast<BYTE>(std::clamp(v + d, 0, 255));
      }
    }
  }
}

class ErrorMapAgainstDirect : public testing::TestWithParam<std::tuple<int, int, int>> {};

// The expected value per pixel is the largest absolute channel difference. GetAt and GetRow must
// both agree with it, and GetMax must be the largest over the map.
TEST_P(ErrorMapAgainstDirect, LargestChannelDifferencePerPixel) {
  const auto [nMode, nWidth, nHeight] = GetParam();
  CDib a(CSize(nWidth, nHeight), nMode);
  CDib b(CSize(nWidth, nHeight), nMode);
  MakePair(a, b);
  CErrorMap map;
  ASSERT_TRUE(map.Compute(a, b));
  ASSERT_EQ(map.GetWidth(), nWidth);
  ASSERT_EQ(map.GetHeight(), nHeight);
  const int nBytes = a.GetBitCount() / 8;
  int nMax = 0;
  for (int y = 0; y < nHeight; ++y) {
    for (int x = 0; x < nWidth; ++x) {
      int d = 0;
      for (int c = 0; c < nBytes; ++c)
        d = std::max(d, std::abs(Pixel(a, x, y)[c] - Pixel(b, x, y)[c]));
      ASSERT_EQ(map.GetAt(x, y), d) << "at " << x << ", " << y;
      ASSERT_EQ(map.GetRow(y)[x], d);
      nMax = std::max(nMax, d);
    }
  }
  EXPECT_EQ(map.GetMax(), nMax);
  // This guards against a vacuous pass. Even a 1 x 1 image differs: x = y = c = 0 gives d = 0 % 41
  // - 20 = -20 on v = 40.
  EXPECT_GT(nMax, 0);
}

// 2 modes x 3 widths x 2 heights gives 12 cases. Width 13 leaves row padding in both modes, and
// width 1 tests the narrowest map.
INSTANTIATE_TEST_SUITE_P(ColourAndGrey, ErrorMapAgainstDirect,
                         testing::Combine(testing::Values(CM_COLOR, CM_GRAY),
                                          testing::Values(1, 13, 64), testing::Values(1, 7)));

TEST(CErrorMap, IdenticalImagesGiveAnAllZeroMap) {
  CDib a(CSize(5, 3), CM_COLOR);
  CDib b(CSize(5, 3), CM_COLOR);
  // b is filled but unused; a is compared with itself.
  MakePair(a, b);
  CErrorMap map;
  ASSERT_TRUE(map.Compute(a, a));
  EXPECT_EQ(map.GetMax(), 0);
  EXPECT_EQ(map.GetAt(4, 2), 0);
  EXPECT_EQ(map.GetAt(-1, 0), 0);  // outside the map
  EXPECT_EQ(map.GetAt(5, 0), 0);
}

TEST(CErrorMap, RefusesPairsThatCannotBeCompared) {
  const CDib colour(CSize(4, 4), CM_COLOR);
  const CDib grey(CSize(4, 4), CM_GRAY);
  const CDib wider(CSize(5, 4), CM_COLOR);
  const CDib empty;
  CErrorMap map;
  ASSERT_TRUE(map.Compute(colour, colour));
  EXPECT_FALSE(map.Compute(colour, grey));
  // The earlier successful map must be cleared by the failed call.
  EXPECT_TRUE(map.IsEmpty());  // a refusal leaves no stale map behind
  EXPECT_FALSE(map.Compute(colour, wider));
  EXPECT_FALSE(map.Compute(empty, empty));
  EXPECT_EQ(map.GetWidth(), 0);
}

TEST(CErrorMap, GetPixelReadsColourAndGreyFromTheTop) {
  CDib colour(CSize(3, 2), CM_COLOR);
  // Pixel takes top-down coordinates, so (2, 0) is the top right. Its bytes run blue, green, red,
  // and the packed result puts red in the high byte.
  BYTE* p = Pixel(colour, 2, 0);  // top right
  p[0] = 1;                       // blue
  p[1] = 2;                       // green
  p[2] = 3;                       // red
  std::uint32_t rgb = 0;
  ASSERT_TRUE(CErrorMap::GetPixel(colour, 2, 0, &rgb));
  EXPECT_EQ(rgb, 0x030201u);
  ASSERT_TRUE(CErrorMap::GetPixel(colour, 2, 1, &rgb));
  // The untouched bottom row reads as black.
  EXPECT_EQ(rgb, 0u);

  CDib grey(CSize(2, 2), CM_GRAY);
  Pixel(grey, 1, 1)[0] = 200;
  ASSERT_TRUE(CErrorMap::GetPixel(grey, 1, 1, &rgb));
  // Grey 200 is 0xC8, repeated in all three channels.
  EXPECT_EQ(rgb, 0xC8C8C8u);

  // x = 2 equals the width, so it is just outside; y = -1 is above the image.
  EXPECT_FALSE(CErrorMap::GetPixel(grey, 2, 0, &rgb));
  EXPECT_FALSE(CErrorMap::GetPixel(grey, 0, -1, &rgb));
  EXPECT_FALSE(CErrorMap::GetPixel(CDib(), 0, 0, &rgb));
}

}  // namespace
