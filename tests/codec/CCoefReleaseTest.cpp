// Loading and storing that give pages back as they go (the memory-saving paths of a compression
// and a decompression) must give exactly what the plain load and store give: every band edge,
// sample mode and block size, on images large enough for their own mapped pages.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "TestImages.h"
#include "codec/CCoef.h"
#include "codec/CWavImg.h"
#include "codec/CWvtComp.h"
#include "image/CDib.h"
#include "platform/CMemFile.h"

namespace {

CWavImg MakeSettings(int nColorMode, CSize size, int nSampleMode, int nBlockSize) {
  CWavImg settings;
  settings.Init(1, nColorMode, size.cx, size.cy, nSampleMode, nBlockSize, 4, WT_DAUB4, nullptr,
                ES_ONE_STEP, nullptr, nullptr, nullptr);
  return settings;
}

std::vector<float> PlaneFloats(const CCoef& coef, const CWavImg& settings, int ch) {
  std::vector<float> out;
  const std::size_t nArea = static_cast<std::size_t>(settings.GetBlockArea());
  for (int k = 0; k < settings.GetBlockCount(ch); ++k)
    out.insert(out.end(), coef.GetPlane(ch)[k], coef.GetPlane(ch)[k] + nArea);
  return out;
}

// colour mode, sample mode, block size, width, height
using Case = std::tuple<int, int, int, int, int>;

class ReleasingLoadAndStore : public testing::TestWithParam<Case> {};

TEST_P(ReleasingLoadAndStore, GiveTheSamePlanesAndPixels) {
  const auto [nMode, nSample, nBlock, nWidth, nHeight] = GetParam();
  const CSize size(nWidth, nHeight);
  CDib original(size, nMode);
  FillPattern(original, 3);
  const CWavImg settings = MakeSettings(nMode, size, nSample, nBlock);

  CWavImg plainSettings = settings;
  CDib plainImage;
  plainImage = original;
  CCoef plain(&plainSettings, &plainImage);
  CWavImg releaseSettings = settings;
  CDib releaseImage;
  releaseImage = original;
  CCoef released(&releaseSettings, &releaseImage, true);
  ASSERT_TRUE(plain.HasPlanes());
  ASSERT_TRUE(released.HasPlanes());
  for (int ch = 0; ch < settings.GetChannels(); ++ch) {
    EXPECT_EQ(PlaneFloats(released, settings, ch), PlaneFloats(plain, settings, ch))
        << "channel " << ch;
  }

  plain.Forward();
  released.Forward();
  plain.Inverse();
  released.Inverse();
  CDib expected(size, nMode);
  plain.StoreImage(&expected);
  // Into the image whose pages the load gave back, as a compression does.
  released.StoreImageReleasing(&releaseImage);
  EXPECT_EQ(PixelBytes(releaseImage), PixelBytes(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReleasingLoadAndStore,
    testing::Values(
        // Over 1 MB of pixels: mapped pages, given back band by band.
        Case{CM_COLOR, SM_H2V2, 64, 701, 517}, Case{CM_COLOR, SM_H2V1, 64, 701, 517},
        Case{CM_COLOR, SM_H1V1, 32, 701, 517}, Case{CM_COLOR, SM_H2V2, 8, 699, 515},
        Case{CM_COLOR, SM_H2V1, 4, 640, 560}, Case{CM_GRAY, SM_H1V1, 64, 1203, 1001},
        Case{CM_GRAY, SM_H1V1, 16, 1201, 999},
        // Small images, heap memory, a single band or a single pixel.
        Case{CM_COLOR, SM_H2V2, 64, 13, 7}, Case{CM_COLOR, SM_H2V2, 4, 1, 1},
        Case{CM_GRAY, SM_H1V1, 8, 5, 3}));

TEST(ReleasingLoadAndStore, CompressionGivesTheSameFileAndReconstruction) {
  CDib original(CSize(1001, 611), CM_COLOR);
  FillPattern(original, 9);
  CWavImg settings;
  settings.SetDefaultOptions();
  settings.SetImage(original);

  std::vector<BYTE> files[2];
  std::vector<BYTE> recons[2];
  for (int nRelease = 0; nRelease < 2; ++nRelease) {
    CDib image;
    image = original;
    CWvtComp comp(&image, settings);
    comp.SetReleaseImage(nRelease == 1);
    ASSERT_NE(comp.Compress(), 0u);
    CMemFile file;
    ASSERT_TRUE(comp.Write(&file));
    files[nRelease] = file.GetData();
    recons[nRelease] = PixelBytes(image);
  }
  EXPECT_EQ(files[1], files[0]);
  EXPECT_EQ(recons[1], recons[0]);
}

}  // namespace
