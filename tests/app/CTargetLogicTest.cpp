// tests/app/CTargetLogicTest.cpp: the options dialog's target row: the goal each choice asks
// for (a size in bytes, the knobs a target without the search must keep), and the values a row
// starts from for an image.
#include <gtest/gtest.h>

#include "app/CTargetLogic.h"

TEST(CTargetLogic, GoalsOfEveryChoice) {
  const unsigned nAllButKeep = FIX_SAMPLE | FIX_BLOCK | FIX_WAVELET | FIX_SCHEMA | FIX_PRECISION;
  const struct {
    int nKind;
    double fValue;
    bool bOptimize;
    int nGoal;
    double fTarget;
    unsigned nFixed;
  } kCases[] = {
      {GOAL_SETTINGS, 50.0, false, GOAL_SETTINGS, 0.0, 0u},
      {GOAL_SIZE, 50.0, false, GOAL_SIZE, 51200.0, nAllButKeep},
      {GOAL_SIZE, 50.0, true, GOAL_SIZE, 51200.0, 0u},
      {GOAL_PSNR, 35.5, false, GOAL_PSNR, 35.5, nAllButKeep},
      {GOAL_PSNR, 35.5, true, GOAL_PSNR, 35.5, 0u},
      {7, 12.0, false, GOAL_SETTINGS, 0.0, 0u},  // an unknown choice is the settings
  };
  for (const auto& c : kCases) {
    const ENCODE_GOAL goal = CTargetLogic::MakeGoal(c.nKind, c.fValue, c.bOptimize);
    EXPECT_EQ(goal.nKind, c.nGoal) << c.nKind;
    EXPECT_DOUBLE_EQ(goal.fTarget, c.fTarget) << c.nKind;
    EXPECT_EQ(goal.bOptimize, c.bOptimize);
    EXPECT_EQ(goal.nFixed, c.nFixed) << c.nKind << " " << c.bOptimize;
  }
}

TEST(CTargetLogic, StartingValuesAndRangeFollowTheImage) {
  // A Kodak photograph's bitmap (1179702 bytes): a tenth, to one decimal of a KB.
  EXPECT_DOUBLE_EQ(CTargetLogic::DefaultSizeKB(1179702.0), 115.2);
  EXPECT_DOUBLE_EQ(CTargetLogic::DefaultSizeKB(2000.0), 1.0);  // never below 1 KB
  EXPECT_DOUBLE_EQ(CTargetLogic::DefaultSizeKB(0.0), 10.0);    // no image
  EXPECT_DOUBLE_EQ(CTargetLogic::MaxSizeKB(1179702.0), 2305.0);
  EXPECT_DOUBLE_EQ(CTargetLogic::MaxSizeKB(100.0), 10.0);
  EXPECT_EQ(CTargetLogic::SizeInfo(48.0, CSize(768, 512)), "1.000 bits per pixel");
  EXPECT_EQ(CTargetLogic::SizeInfo(48.0, CSize(0, 512)), "");
}

TEST(CTargetLogic, SampleGetsTheImagesBitsPerPixelForASizeOnly) {
  ENCODE_GOAL size = CTargetLogic::MakeGoal(GOAL_SIZE, 64.0, false);  // 65536 bytes
  EXPECT_DOUBLE_EQ(CTargetLogic::SampleGoal(size, CSize(512, 512), CSize(128, 128)).fTarget,
                   4096.0);
  ENCODE_GOAL psnr = CTargetLogic::MakeGoal(GOAL_PSNR, 38.0, true);
  const ENCODE_GOAL samplePsnr = CTargetLogic::SampleGoal(psnr, CSize(512, 512), CSize(128, 128));
  EXPECT_DOUBLE_EQ(samplePsnr.fTarget, 38.0);
  EXPECT_EQ(samplePsnr.bOptimize, true);
  // An empty image gives no budget rather than a division by zero.
  EXPECT_DOUBLE_EQ(CTargetLogic::SampleGoal(size, CSize(0, 0), CSize(0, 0)).fTarget, 0.0);
}
