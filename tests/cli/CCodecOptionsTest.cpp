// Command-line options laid over the defaults: what a single --keep value, step lists and
// greyscale images do to the settings.
#include <gtest/gtest.h>

#include "cli/CCodecOptions.h"

namespace {

CWavImg Apply(const std::vector<std::pair<const char*, const char*>>& options, int nColorMode) {
  CCodecOptions parsed;
  for (const auto& [pName, pValue] : options) EXPECT_EQ(parsed.Set(pName, pValue), "") << pName;
  EXPECT_EQ(parsed.Check(), "");
  CDib dib(CSize(9, 5), nColorMode);
  CWavImg settings;
  parsed.Apply(dib, settings);
  return settings;
}

TEST(CCodecOptions, OneKeepValueSetsChannelZeroOnly) {
  CWavImg s = Apply({{"--keep", "8"}}, CM_COLOR);
  EXPECT_EQ(s.m_fKeep[0], 8.0f);
  EXPECT_EQ(s.m_fKeep[1], 1.0f);
  EXPECT_EQ(s.m_fKeep[2], 1.0f);
  s = Apply({{"--keep", "0.5,2.5,100"}}, CM_COLOR);
  EXPECT_EQ(s.m_fKeep[0], 0.5f);
  EXPECT_EQ(s.m_fKeep[1], 2.5f);
  EXPECT_EQ(s.m_fKeep[2], 100.0f);
}

TEST(CCodecOptions, GreyscaleTakesH1V1WhateverIsAsked) {
  CWavImg s = Apply({{"--sample", "h2v1"}}, CM_GRAY);
  EXPECT_EQ(s.m_nColorMode, CM_GRAY);
  EXPECT_EQ(s.m_nSampleMode, SM_H1V1);
  EXPECT_EQ(Apply({}, CM_GRAY).m_nSampleMode, SM_H1V1);
  EXPECT_EQ(Apply({{"--sample", "h2v1"}}, CM_COLOR).m_nSampleMode, SM_H2V1);
  EXPECT_EQ(Apply({}, CM_COLOR).m_nSampleMode, SM_H2V2);
}

TEST(CCodecOptions, StepsAndBitsFillTheirRows) {
  // Block 8 has 4 subbands: a list gives one value each, a single value the whole row.
  CWavImg s =
      Apply({{"--steps-gray", "255,127,3,1"}, {"--block", "8"}, {"--bits-color", "4"}}, CM_COLOR);
  EXPECT_EQ(s.m_nBlockSize, 8);
  EXPECT_EQ(s.m_Precision[0][0], 255);
  EXPECT_EQ(s.m_Precision[0][3], 1);
  for (int sb = 0; sb < PRECISION_ROW; ++sb) EXPECT_EQ(s.m_Precision[1][sb], 15) << sb;
  s = Apply({{"--steps-color", "9"}}, CM_COLOR);
  for (int sb = 0; sb < PRECISION_ROW; ++sb) EXPECT_EQ(s.m_Precision[1][sb], 9) << sb;
  EXPECT_EQ(s.m_Precision[0][0], 63);
}

TEST(CCodecOptions, StepListMustMatchTheBlockSizeGivenAnywhere) {
  CCodecOptions parsed;
  EXPECT_EQ(parsed.Set("--steps-gray", "1,2,3,4,5,6,7"), "");
  EXPECT_EQ(parsed.Check(), "");  // 7 subbands for the default block of 64
  EXPECT_EQ(parsed.Set("--block", "16"), "");
  EXPECT_NE(parsed.Check(), "");
}

}  // namespace
