// The optimising encoder's copy of the transform: its keep thresholds must be the default
// encoder's, and the streams it cuts and the files it makes must be what the decoder reads.
#include <gtest/gtest.h>

#include <tuple>

#include "TestCodec.h"
#include "TestImages.h"
#include "codec/CCoef.h"
#include "codec/enc/CScanPlanes.h"
#include "codec/format/CStreamLayout.h"

namespace {

struct KeepCase {
  int nColorMode;
  int nWidth;
  int nHeight;
  int nBlockSize;
  int nSampleMode;
};

class ScanPlanesKeep : public testing::TestWithParam<KeepCase> {};

// For every channel and keep share, the threshold the search uses is the one CCoef clears
// with: otherwise a search's "keep k" would be another file than the default encoder's.
TEST_P(ScanPlanesKeep, ThresholdsAreTheDefaultEncoders) {
  const KeepCase& c = GetParam();
  CDib dib(CSize(c.nWidth, c.nHeight), c.nColorMode);
  FillPattern(dib, 3);
  CWavImg settings = DefaultSettingsFor(dib);
  settings.m_nBlockSize = c.nBlockSize;
  if (c.nColorMode == CM_COLOR) settings.m_nSampleMode = c.nSampleMode;
  CScanPlanes planes(settings);
  ASSERT_TRUE(planes.Load(dib, nullptr));

  CWavImg coefSettings = planes.GetSettings();
  CCoef coef(&coefSettings, &dib);
  ASSERT_TRUE(coef.HasPlanes());
  coef.Forward();
  for (int ch = 0; ch < settings.GetChannels(); ++ch) {
    for (float fKeep : {0.1f, 1.0f, 4.0f, 33.3f, 99.9f, 99.999f}) {
      EXPECT_EQ(planes.KeepThreshold(ch, fKeep), coef.ComputeThreshold(ch, fKeep))
          << "channel " << ch << ", keep " << fKeep;
    }
    EXPECT_LT(planes.KeepThreshold(ch, 100.0f), 0.0f);  // nothing cleared
    EXPECT_EQ(planes.KeepThreshold(ch, 0.0f), CCoef::THRESHOLD_CLEAR_ALL);
  }
}

INSTANTIATE_TEST_SUITE_P(Images, ScanPlanesKeep,
                         testing::Values(KeepCase{CM_GRAY, 13, 7, 4, SM_H1V1},
                                         KeepCase{CM_GRAY, 129, 130, 64, SM_H1V1},
                                         KeepCase{CM_COLOR, 101, 67, 16, SM_H2V2},
                                         KeepCase{CM_COLOR, 64, 33, 8, SM_H2V1},
                                         KeepCase{CM_COLOR, 1, 1, 1, SM_H1V1}));

// A candidate stream is cut as every .let stream is cut, and its file reads back and decodes.
TEST(CScanPlanes, FilesOfEverySchemaDecode) {
  CDib dib(CSize(37, 29), CM_COLOR);
  FillPattern(dib, 5);
  for (int nSchema : {ES_ONE_STEP, ES_BY_SUBBAND, ES_BY_SUBBAND_SPACE}) {
    SCOPED_TRACE(nSchema);
    CWavImg settings = DefaultSettingsFor(dib);
    settings.m_nBlockSize = 8;
    settings.m_nEntropySchema = nSchema;
    CScanPlanes planes(settings);
    ASSERT_TRUE(planes.Load(dib, nullptr));
    // 100 steps in the finest luma subband: not run-coded there.
    std::vector<ZEROGRID> grids = planes.MakeStepGrids(4.0, 2.0, 1.0, 63);
    grids[static_cast<std::size_t>(planes.GetSettings().GetSubbands() - 1)] =
        CZeroGrid::FitSteps(100, -50.0f, 50.0f);
    SCANSTREAM stream;
    ASSERT_TRUE(planes.Encode(grids, nullptr, 0.0f, 0.0f, stream));
    const std::vector<LETSTREAM> cut = CStreamLayout::Cut(planes.MakeSettings(stream));
    ASSERT_GE(stream.data.size(), CStreamLayout::GetTableSize(cut.size()));
    EXPECT_TRUE(CStreamLayout::SizesAddUp(stream.data.data(), stream.data.size(), cut.size()));
    EXPECT_EQ(planes.MakeFile(stream).size(), stream.nFileSize);
    CDib recon;
    EXPECT_NE(planes.MakeCompressor(stream, recon), nullptr);
  }
}

}  // namespace
