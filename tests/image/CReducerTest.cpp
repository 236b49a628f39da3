// tests/image/CReducerTest.cpp: the one image reducer: box means rounded half up (colour and
// palette images, rows the right way up), box maxima of an error map, sampled means that read
// at most n pixels a side, sides that grow, and bands that give the same rows as one pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "image/CReducer.h"

namespace {

// Pixel (x, y) from the top: blue x * 10, green y * 20, red x + y.
std::unique_ptr<CDib> MakeColour(int w, int h) {
  auto pDib = std::make_unique<CDib>(CSize(w, h), CM_COLOR);
  CDib& dib = *pDib;
  for (int y = 0; y < h; ++y) {
    BYTE* pRow = dib.GetBits() + static_cast<std::size_t>(h - 1 - y) * dib.GetStride();
    for (int x = 0; x < w; ++x) {
      pRow[3 * x] = static_cast<BYTE>(x * 10);
      pRow[3 * x + 1] = static_cast<BYTE>(y * 20);
      pRow[3 * x + 2] = static_cast<BYTE>(x + y);
    }
  }
  return pDib;
}

std::uint32_t Rgb(unsigned r, unsigned g, unsigned b) {
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

std::vector<std::uint32_t> Mean(const CDib& dib, CSize target, int nTaps = 0) {
  std::vector<std::uint32_t> out(static_cast<std::size_t>(target.cx) * target.cy);
  CReducer(dib.GetImageSize(), target, nTaps).MeanRows(dib, 0, target.cy, out.data(), target.cx);
  return out;
}

}  // namespace

TEST(CReducer, BoxMeansRoundHalfUpTopRowFirst) {
  const auto pDib = MakeColour(4, 4);
  const CDib& dib = *pDib;
  ASSERT_TRUE(CReducer::CanRead(dib));
  const std::vector<std::uint32_t> out = Mean(dib, CSize(2, 2));
  // Top left box: x 0..1, y 0..1 -> red (0+1+1+2)/4 = 1, green (0+0+20+20)/4 = 10, blue 5.
  EXPECT_EQ(out[0], Rgb(1, 10, 5));
  // Top right: red (2+3+3+4)/4 = 3, blue (20+30)/2 = 25.
  EXPECT_EQ(out[1], Rgb(3, 10, 25));
  // Bottom left: green (40+60)/2 = 50, red (2+3+3+4)/4 = 3.
  EXPECT_EQ(out[2], Rgb(3, 50, 5));
  // 3 x 1 boxes of a 3 x 3 image to 1 x 3: means with a remainder round half up.
  const auto pOdd = MakeColour(3, 1);
  const CDib& odd = *pOdd;
  EXPECT_EQ(Mean(odd, CSize(1, 1))[0], Rgb(1, 0, 10));  // red (0+1+2)/3, blue (0+10+20)/3
}

TEST(CReducer, SampledMeansReadAtMostNASideAndGrowingSidesRepeat) {
  const auto pDib = MakeColour(16, 1);
  const CDib& dib = *pDib;
  // One output pixel over 16 columns, 2 taps: columns 4 and 12.
  EXPECT_EQ(Mean(dib, CSize(1, 1), 2)[0], Rgb(8, 0, 80));
  // Growing: 2 columns to 4, each repeated.
  const auto pTwo = MakeColour(2, 1);
  const CDib& two = *pTwo;
  const std::vector<std::uint32_t> out = Mean(two, CSize(4, 1));
  EXPECT_EQ(out[0], out[1]);
  EXPECT_EQ(out[2], out[3]);
  EXPECT_EQ(out[2], Rgb(1, 0, 10));
}

TEST(CReducer, BandsGiveTheSameRowsAsOnePass) {
  const auto pDib = MakeColour(37, 23);
  const CDib& dib = *pDib;
  const CSize target(9, 7);
  const std::vector<std::uint32_t> whole = Mean(dib, target);
  std::vector<std::uint32_t> banded(whole.size());
  const CReducer reducer(dib.GetImageSize(), target);
  for (int y = 0; y < target.cy; y += 3)
    reducer.MeanRows(dib, y, std::min(target.cy, y + 3), banded.data() + y * target.cx, target.cx);
  EXPECT_EQ(banded, whole);
}

TEST(CReducer, ErrorMapBoxesKeepTheirLargestValue) {
  CDib a(CSize(4, 2), CM_GRAY), b(CSize(4, 2), CM_GRAY);
  b.GetBits()[b.GetStride() + 3] = 9;  // top row (stored last), last column
  b.GetBits()[1] = 4;                  // bottom row, second column
  CErrorMap map;
  ASSERT_TRUE(map.Compute(a, b));
  std::uint32_t lut[256];
  for (int i = 0; i < 256; ++i) lut[i] = static_cast<std::uint32_t>(i);
  std::uint32_t out[2] = {};
  CReducer(CSize(4, 2), CSize(2, 1)).MaxRows(map, 0, 1, lut, out, 2);
  EXPECT_EQ(out[0], 4u);
  EXPECT_EQ(out[1], 9u);
}

TEST(CReducer, RefusesWhatItCannotRead) {
  CDib empty;
  EXPECT_FALSE(CReducer::CanRead(empty));
}
