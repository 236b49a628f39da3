// Derived counts and option handling of the codec settings record.
#include <gtest/gtest.h>

#include <cstring>

#include "codec/CWavImg.h"

namespace {

// Builds a colour record from the defaults without calling Init, so each test sets only the fields
// it needs.
CWavImg ColourRecord(int nWidth, int nHeight, int nSampleMode, int nBlockSize) {
  CWavImg w;
  w.SetDefaultOptions();
  w.m_nColorMode = CM_COLOR;
  w.m_nWidth = nWidth;
  w.m_nHeight = nHeight;
  w.m_nSampleMode = nSampleMode;
  w.m_nBlockSize = nBlockSize;
  return w;
}

// With 64-pixel blocks, luma has 10 x 8 = 80 blocks of 4096, giving 327680. H2V2 chroma is 320 x
// 240, which rounds up to 5 x 4 = 20 blocks, giving 81920. The total is 327680 + 2 x 81920 =
// 491520. Seven subbands on three channels give 21 ranges. Subband 0 holds 1 coefficient and each
// later one holds 3 x 4^(s-1).
TEST(CWavImgTest, WorkedExampleOfDerivedCounts) {
  CWavImg w = ColourRecord(640, 480, SM_H2V2, 64);
  EXPECT_EQ(w.GetChannels(), 3);
  EXPECT_EQ(w.GetBlockCount(0), 80);
  EXPECT_EQ(w.GetChannelLength(0), 327680);
  EXPECT_EQ(w.GetPlaneWidth(1), 320);
  EXPECT_EQ(w.GetPlaneHeight(2), 240);
  EXPECT_EQ(w.GetBlockCount(1), 20);
  EXPECT_EQ(w.GetChannelLength(2), 81920);
  EXPECT_EQ(w.GetTotalLength(), 491520);
  EXPECT_EQ(w.GetSubbands(), 7);
  EXPECT_EQ(w.GetRangeCount(), 21);
  const int kSizes[] = {1, 3, 12, 48, 192, 768, 3072};
  for (int s = 0; s < 7; ++s) EXPECT_EQ(w.GetSubbandSize(s), kSizes[s]);

  // Odd sizes round up: 641 / 2 gives 321, 641 / 64 gives 11 and 481 / 64 gives 8.
  CWavImg odd = ColourRecord(641, 481, SM_H2V2, 64);
  EXPECT_EQ(odd.GetPlaneWidth(1), 321);
  EXPECT_EQ(odd.GetPlaneHeight(1), 241);
  EXPECT_EQ(odd.GetBlocksAcross(0), 11);
  EXPECT_EQ(odd.GetBlocksDown(0), 8);
}

// H2V1 halves only the chroma width, rounding 5 up to 3, and leaves the height whole.
TEST(CWavImgTest, SampleModesHalveOnlyChroma) {
  CWavImg w = ColourRecord(5, 5, SM_H2V1, 4);
  EXPECT_EQ(w.GetPlaneWidth(0), 5);
  EXPECT_EQ(w.GetPlaneWidth(1), 3);
  EXPECT_EQ(w.GetPlaneHeight(1), 5);
  w.m_nColorMode = CM_GRAY;
  EXPECT_EQ(w.GetChannels(), 1);
  EXPECT_EQ(w.GetPlaneWidth(1), 3);  // still defined for a grey record
  // With zero width there are no blocks, so every derived length is zero.
  w.m_nWidth = 0;
  EXPECT_EQ(w.GetBlockCount(0), 0);
  EXPECT_EQ(w.GetTotalLength(), 0);
}

// The subband count is log2 of the block size plus one: 4 gives 3, 2048 gives 12, 4096 gives 13
// and so 3 x 13 = 39 ranges. A 1-pixel block leaves one subband, so each 8 x 8 channel holds 64
// coefficients.
TEST(CWavImgTest, SubbandsFollowTheBlockSize) {
  CWavImg w = ColourRecord(8, 8, SM_H1V1, 4);
  EXPECT_EQ(w.GetSubbands(), 3);
  EXPECT_EQ(w.GetSubbandSize(2), 12);
  w.m_nBlockSize = 2048;
  EXPECT_EQ(w.GetSubbands(), 12);
  w.m_nBlockSize = 4096;
  EXPECT_EQ(w.GetRangeCount(), 39);
  w.m_nBlockSize = 1;
  EXPECT_EQ(w.GetSubbands(), 1);
  EXPECT_EQ(w.GetTotalLength(), 3 * 64);
}

// Channel 2 reads the chroma row that channel 1 writes. Steps are 2^bits - 1.
TEST(CWavImgTest, PrecisionRowsAndSteps) {
  CWavImg w;
  w.m_Precision[1][3] = 42;
  EXPECT_EQ(w.GetPrecision(1, 3), 42);
  EXPECT_EQ(w.GetPrecision(2, 3), 42);
  EXPECT_EQ(CWavImg::BitsToSteps(1), 1);
  EXPECT_EQ(CWavImg::BitsToSteps(6), 63);
  EXPECT_EQ(CWavImg::BitsToSteps(8), 255);
}

// The 14 precision bytes fill two rows of 7 subbands in order, so byte 7 ends row 0 and byte 8
// starts row 1. The keep array is null here, so m_fKeep keeps its constructed value.
TEST(CWavImgTest, SetOptionsFillsOnlyGivenArraysAndClearKeepsRanges) {
  CWavImg w;
  w.m_nColorMode = CM_COLOR;
  const float kMin[21] = {-1.0f, -2.0f};
  const float kMax[21] = {1.0f, 2.0f};
  const BYTE kPrecision[14] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  w.SetOptions(1, SM_H2V1, 64, 4, WT_DAUB6, nullptr, ES_BY_SUBBAND, kPrecision, kMin, kMax);
  EXPECT_EQ(w.m_Precision[0][6], 7);
  EXPECT_EQ(w.m_Precision[1][0], 8);
  EXPECT_EQ(w.m_fKeep[0], 0.0f);
  EXPECT_EQ(w.m_fMin[1], -2.0f);

  // Null arrays leave the earlier precision and ranges in place.
  w.SetOptions(0, SM_H1V1, 8, 4, WT_STD_HAAR, nullptr, ES_ONE_STEP, nullptr, nullptr, nullptr);
  EXPECT_EQ(w.m_Precision[0][6], 7);
  EXPECT_EQ(w.m_fMax[1], 2.0f);

  // Clear resets the image fields but not the per-range minima and maxima.
  w.Clear();
  EXPECT_EQ(w.m_nColorMode, CM_NONE);
  EXPECT_EQ(w.m_fMin[1], -2.0f);
  EXPECT_EQ(w.m_fMax[0], 1.0f);
}

TEST(CWavImgTest, DefaultsLeaveImageFieldsAlone) {
  CWavImg w;
  w.SetDefaultOptions();
  EXPECT_EQ(w.m_nColorMode, CM_NONE);
  EXPECT_EQ(w.m_nWidth, 0);
  EXPECT_EQ(w.m_nBlockSize, 64);
  EXPECT_EQ(w.m_nWavelet, WT_DAUB4);
  EXPECT_EQ(w.m_nEntropySchema, ES_ONE_STEP);
  EXPECT_EQ(w.m_Precision[1][23], 63);
  EXPECT_EQ(w.m_fKeep[0], 4.0f);
  EXPECT_EQ(w.m_bScanRange, 1);
}

// Each case spoils one field of a record that passes, so any refusal comes from that field alone.
TEST(CWavImgTest, RunnableRefusesWhatTheStagesCannotTake) {
  CWavImg base = ColourRecord(16, 16, SM_H2V2, 8);
  EXPECT_TRUE(base.IsRunnable());
  struct Case {
    const char* what;
    void (*apply)(CWavImg&);
  } kCases[] = {
      {"no pixels", [](CWavImg& w) { w.m_nWidth = 0; }},
      {"not compressible", [](CWavImg& w) { w.m_nColorMode = CM_NONE; }},
      {"wavelet 5", [](CWavImg& w) { w.m_nWavelet = 5; }},
      {"schema 3", [](CWavImg& w) { w.m_nEntropySchema = 3; }},
      {"sample -1", [](CWavImg& w) { w.m_nSampleMode = -1; }},
      {"block 12", [](CWavImg& w) { w.m_nBlockSize = 12; }},
      {"block 8192", [](CWavImg& w) { w.m_nBlockSize = 8192; }},
      {"zero steps", [](CWavImg& w) { w.m_Precision[1][2] = 0; }},
      {"too many samples", [](CWavImg& w) { w.m_nWidth = w.m_nHeight = 60000; }},
  };
  for (const Case& c : kCases) {
    CWavImg w = base;
    c.apply(w);
    EXPECT_FALSE(w.IsRunnable()) << c.what;
  }
  CWavImg grey = base;
  grey.m_nColorMode = CM_GRAY;
  grey.m_Precision[1][2] = 0;  // row 1 is not used by a grey image
  EXPECT_TRUE(grey.IsRunnable());
}

}  // namespace
