// Loading images into coefficient planes and storing planes back: colour conversion, block
// padding, chroma restoration, rounding and row padding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "codec/CCoef.h"
#include "codec/CWavImg.h"
#include "image/CDib.h"

namespace {

CWavImg MakeSettings(int nColorMode, int nWidth, int nHeight, int nSampleMode, int nBlockSize,
                     int nWavelet = WT_DAUB4, BYTE bScanRange = 1) {
  CWavImg settings;
  settings.Init(bScanRange, nColorMode, nWidth, nHeight, nSampleMode, nBlockSize, 4, nWavelet,
                nullptr, ES_ONE_STEP, nullptr, nullptr, nullptr);
  return settings;
}

BYTE* PixelAt(CDib& dib, int y, int x) {
  const int nBytes = dib.GetBitCount() / 8;
  return dib.GetBits() + static_cast<size_t>(dib.GetImageSize().cy - 1 - y) * dib.GetStride() +
         static_cast<size_t>(x) * nBytes;
}

TEST(CCoefLoadStore, H1V1ReproducesEveryColourExactly) {
  // Every third level of each channel (0, 3, ..., 255), all combinations in one image.
  constexpr int kLevels = 86;
  const int nWidth = kLevels * kLevels;
  const int nHeight = kLevels;
  CDib source(CSize(nWidth, nHeight), CM_COLOR);
  for (int r = 0; r < kLevels; ++r) {
    for (int g = 0; g < kLevels; ++g) {
      for (int b = 0; b < kLevels; ++b) {
        BYTE* p = PixelAt(source, r, g * kLevels + b);
        p[0] = static_cast<BYTE>(b * 3);
        p[1] = static_cast<BYTE>(g * 3);
        p[2] = static_cast<BYTE>(r * 3);
      }
    }
  }
  CWavImg settings = MakeSettings(CM_COLOR, nWidth, nHeight, SM_H1V1, 64);
  CCoef coef(&settings, &source);
  ASSERT_TRUE(coef.HasPlanes());
  CDib result(CSize(nWidth, nHeight), CM_COLOR);
  coef.StoreImage(&result);
  ASSERT_EQ(result.GetBitsSize(), source.GetBitsSize());
  EXPECT_EQ(0, std::memcmp(result.GetBits(), source.GetBits(), source.GetBitsSize()));
}

TEST(CCoefLoadStore, BlockPaddingRepeatsLastColumnAndRow) {
  // 5 x 3 colour, block 4, H2V2: luma 2 x 1 blocks, chroma planes 3 x 2 in one block.
  CDib source(CSize(5, 3), CM_COLOR);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      BYTE* p = PixelAt(source, y, x);
      p[0] = static_cast<BYTE>(20 + 40 * x);
      p[1] = static_cast<BYTE>(10 + 70 * y);
      p[2] = static_cast<BYTE>(200 - 30 * x - 20 * y);
    }
  }
  CWavImg settings = MakeSettings(CM_COLOR, 5, 3, SM_H2V2, 4);
  ASSERT_EQ(settings.GetBlockCount(0), 2);
  ASSERT_EQ(settings.GetBlockCount(1), 1);
  CCoef coef(&settings, &source);
  ASSERT_TRUE(coef.HasPlanes());

  for (int ch = 1; ch <= 2; ++ch) {
    const float* c = coef.GetPlane(ch)[0];
    // Chroma sample (i, j) comes from image pixel (2i, 2j): three distinct columns and two rows.
    EXPECT_NE(c[0 * 4 + 0], c[0 * 4 + 2]);
    EXPECT_NE(c[0 * 4 + 2], c[1 * 4 + 2]);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(c[i * 4 + 3], c[i * 4 + 2]) << "ch " << ch << " row " << i;
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(c[2 * 4 + j], c[1 * 4 + j]) << "ch " << ch << " col " << j;
      EXPECT_EQ(c[3 * 4 + j], c[1 * 4 + j]) << "ch " << ch << " col " << j;
    }
  }
  // The second luma block holds image column 4 alone, and image row 2 repeats below.
  const float* y1 = coef.GetPlane(0)[1];
  const float* y0 = coef.GetPlane(0)[0];
  for (int i = 0; i < 4; ++i) {
    for (int j = 1; j < 4; ++j) EXPECT_EQ(y1[i * 4 + j], y1[i * 4]);
    EXPECT_NE(y1[i * 4], y0[i * 4 + 3]);
  }
  for (int j = 0; j < 4; ++j) EXPECT_EQ(y0[3 * 4 + j], y0[2 * 4 + j]);
}

// Chroma restoration with a luma of 100, Cr 0 and a chroma ramp across or down the plane: the
// blue byte shows which chroma value each pixel received.
enum Ramp { ACROSS, DOWN };
using ChromaCase = std::tuple<int /*sample mode*/, int /*width*/, int /*height*/, Ramp>;
class ChromaRestoration : public testing::TestWithParam<ChromaCase> {};

TEST_P(ChromaRestoration, MissingChromaComesFromTheRightNeighbours) {
  const auto [nMode, nWidth, nHeight, ramp] = GetParam();
  CWavImg settings = MakeSettings(CM_COLOR, nWidth, nHeight, nMode, 8, WT_DAUB4, 0);
  CDib image(CSize(nWidth, nHeight), CM_COLOR);
  CCoef coef(&settings, &image);
  ASSERT_TRUE(coef.HasPlanes());
  for (int k = 0; k < settings.GetBlockCount(0); ++k) {
    std::fill(coef.GetPlane(0)[k], coef.GetPlane(0)[k] + 64, 100.0f);
  }
  const int nAcross = settings.GetBlocksAcross(1);
  for (int r = 0; r < settings.GetPlaneHeight(1); ++r) {
    for (int c = 0; c < settings.GetPlaneWidth(1); ++c) {
      const int v = ramp == ACROSS ? c : r;
      coef.GetPlane(1)[(r / 8) * nAcross + c / 8][(r % 8) * 8 + c % 8] = 4.0f * v + 8.0f;
    }
  }
  coef.StoreImage(&image);

  const int vs = nMode == SM_H2V2 ? 2 : 1;
  for (int y = 0; y < nHeight; ++y) {
    for (int x = 0; x < nWidth; ++x) {
      // The full-resolution position whose ramp value the pixel should carry.
      int nAt;
      if (ramp == ACROSS) {
        if (x % 2 == 0) {
          nAt = x;  // a sample
        } else if (y % 2 == 1) {
          nAt = x - 1;  // odd row, odd column: the column on its left, rows above and below
        } else {
          nAt = x == nWidth - 1 ? x - 1 : x;  // left and right average, left alone at the end
        }
      } else {
        const bool bInterpolated = y % 2 == 1 && (vs == 2 || x % 2 == 1);
        nAt = bInterpolated && y == nHeight - 1 ? y - 1 : y;  // upper row alone at the end
      }
      // The ramp per image pixel: 2 per pixel when subsampled in that direction, else 4.
      const bool bHalved = ramp == ACROSS || vs == 2;
      const double dCb = (bHalved ? 2.0 * nAt : 4.0 * nAt) + 8.0;
      const int nBlue = static_cast<int>(100.0 + 1.771 * dCb + 0.5);
      EXPECT_EQ(PixelAt(image, y, x)[0], nBlue) << "y " << y << " x " << x;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(LastRowAndColumn, ChromaRestoration,
                         testing::Combine(testing::Values(SM_H2V1, SM_H2V2), testing::Values(6, 7),
                                          testing::Values(4, 5), testing::Values(ACROSS, DOWN)));

TEST(CCoefLoadStore, GreyImageRoundTripsWithinOneAndZeroPadding) {
  // Width 13 leaves 3 padding bytes per row; block 8 pads the planes too.
  constexpr int kWidth = 13;
  constexpr int kHeight = 7;
  CDib source(CSize(kWidth, kHeight), CM_GRAY);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      *PixelAt(source, y, x) = static_cast<BYTE>((x * 37 + y * 91 + x * y * 13) % 256);
    }
  }
  for (int nWavelet : {WT_STD_HAAR, WT_NONSTD_HAAR, WT_DAUB4, WT_DAUB6, WT_DAUB8}) {
    CWavImg settings = MakeSettings(CM_GRAY, kWidth, kHeight, SM_H2V2, 8, nWavelet);
    CCoef coef(&settings, &source);
    ASSERT_TRUE(coef.HasPlanes());
    coef.Forward();
    coef.Inverse();
    CDib result(CSize(kWidth, kHeight), CM_GRAY);
    std::memset(result.GetBits(), 0xAA, result.GetBitsSize());
    coef.StoreImage(&result);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        EXPECT_NEAR(*PixelAt(result, y, x), *PixelAt(source, y, x), 1) << "wavelet " << nWavelet;
      }
      for (int x = kWidth; x < static_cast<int>(result.GetStride()); ++x) {
        EXPECT_EQ(*PixelAt(result, y, x), 0) << "padding byte " << x << " of row " << y;
      }
    }
  }
}

TEST(CCoefLoadStore, StoreRoundsAndClamps) {
  // Red = Y + 1.4022 Cr with Cr 0 is Y: -0.6 gives 0, 255.4 gives 255, 254.5 gives 255.
  CWavImg settings = MakeSettings(CM_COLOR, 4, 1, SM_H1V1, 4, WT_DAUB4, 0);
  CDib image(CSize(4, 1), CM_COLOR);
  CCoef coef(&settings, &image);
  ASSERT_TRUE(coef.HasPlanes());
  const float fLuma[4] = {-0.6f, 255.4f, 254.5f, 254.4f};
  std::copy(fLuma, fLuma + 4, coef.GetPlane(0)[0]);
  coef.StoreImage(&image);
  const int nExpected[4] = {0, 255, 255, 254};
  for (int x = 0; x < 4; ++x) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(PixelAt(image, 0, x)[i], nExpected[x]) << x;
  }
}

TEST(CCoefLoadStore, MismatchedImageGivesNoPlanes) {
  CDib grey(CSize(8, 8), CM_GRAY);
  CWavImg colour = MakeSettings(CM_COLOR, 8, 8, SM_H2V2, 8);
  CWavImg larger = MakeSettings(CM_GRAY, 9, 8, SM_H2V2, 8);
  CWavImg badBlock = MakeSettings(CM_GRAY, 8, 8, SM_H2V2, 6);
  CDib empty;
  CWavImg none = MakeSettings(CM_GRAY, 0, 0, SM_H2V2, 8);
  for (auto [pSettings, pDib] : {std::pair{&colour, &grey}, std::pair{&larger, &grey},
                                 std::pair{&badBlock, &grey}, std::pair{&none, &empty}}) {
    CCoef coef(pSettings, pDib);
    EXPECT_FALSE(coef.HasPlanes());
    // Nothing to do, and nothing breaks.
    coef.Forward();
    coef.Inverse();
    coef.StoreImage(&grey);
  }
}

}  // namespace
