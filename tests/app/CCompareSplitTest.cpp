// tests/app/CCompareSplitTest.cpp: the comparison's divider stays in proportion, stays inside
// the client area, splits it without a gap or an overlap, and is grabbed only near the line.
#include <gtest/gtest.h>

#include "app/CCompareSplit.h"

TEST(CCompareSplit, StartsInTheMiddleAndKeepsItsProportionOnResize) {
  CCompareSplit split;
  EXPECT_EQ(split.GetX(800), 400);
  split.SetX(200, 800);
  EXPECT_EQ(split.GetX(800), 200);
  EXPECT_EQ(split.GetX(1600), 400);  // a window twice as wide, or measured in device pixels
}

TEST(CCompareSplit, StaysInsideAndIgnoresAnEmptyArea) {
  CCompareSplit split;
  split.SetX(-50, 800);
  EXPECT_EQ(split.GetX(800), 0);
  split.SetX(5000, 800);
  EXPECT_EQ(split.GetX(800), 800);
  split.SetX(100, 0);  // no width: nothing changes
  EXPECT_EQ(split.GetX(800), 800);
}

TEST(CCompareSplit, PartsMeetAtTheDividerWithoutGapOrOverlap) {
  CCompareSplit split;
  split.SetX(301, 1000);
  const CRect rcClient(10, 20, 1010, 620);
  const CRect left = split.LeftPart(rcClient), right = split.RightPart(rcClient);
  EXPECT_EQ(left.left, 10);
  EXPECT_EQ(left.right, right.left);
  EXPECT_EQ(right.right, 1010);
  EXPECT_EQ(left.right, 10 + 301);
  EXPECT_EQ(left.top, 20);
  EXPECT_EQ(right.bottom, 620);
}

TEST(CCompareSplit, GrabbedOnlyNearTheLine) {
  CCompareSplit split;
  EXPECT_TRUE(split.IsNear(400, 800));
  EXPECT_TRUE(split.IsNear(405, 800));
  EXPECT_FALSE(split.IsNear(406, 800));
  EXPECT_FALSE(split.IsNear(100, 800));
}
