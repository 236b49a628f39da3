// tests/app/CSampleGeometryTest.cpp: the options dialog's sample and marker: the fit and the
// initial band or block for every shape of image, the marker over it, and dragging that moves
// only along the band, never leaves the preview and keeps the region inside the image.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "app/CSampleGeometry.h"

namespace {

const CRect kPreview(20, 22, 360, 142);

struct Shape {
  CSize image;
  int nFit;
  CRect region;
};

class SampleShapes : public testing::TestWithParam<Shape> {};

}  // namespace

TEST_P(SampleShapes, FitAndInitialRegion) {
  const Shape& s = GetParam();
  const CSampleGeometry g(s.image, kPreview);
  EXPECT_EQ(g.GetFit(), s.nFit);
  EXPECT_EQ(g.GetRegion(), s.region);
  EXPECT_TRUE(CSampleGeometry::IsInside(g.GetMarker(), kPreview));
}

INSTANTIATE_TEST_SUITE_P(
    EveryFit, SampleShapes,
    testing::Values(
        Shape{CSize(100, 100), CSampleGeometry::SAMPLE_WHOLE, CRect(0, 0, 99, 99)},
        Shape{CSize(100, 500), CSampleGeometry::SAMPLE_ROWS, CRect(0, 186, 99, 314)},
        Shape{CSize(1000, 100), CSampleGeometry::SAMPLE_COLUMNS, CRect(436, 0, 564, 99)},
        Shape{CSize(512, 512), CSampleGeometry::SAMPLE_BLOCK, CRect(192, 192, 320, 320)}));

TEST(CSampleGeometry, MarkerFollowsTheRegionThroughTheStretch) {
  const CSampleGeometry g(CSize(680, 240), kPreview);  // two image pixels per preview pixel
  EXPECT_DOUBLE_EQ(g.GetScaleX(), 2.0);
  EXPECT_DOUBLE_EQ(g.GetScaleY(), 2.0);
  EXPECT_EQ(g.GetRegion(), CRect(276, 56, 404, 184));
  EXPECT_EQ(g.GetMarker(), CRect(20 + 138, 22 + 28, 20 + 202, 22 + 92));
}

TEST(CSampleGeometry, DragMovesAlongTheBandOnlyAndNeverLeavesThePreview) {
  CSampleGeometry rows(CSize(100, 500), kPreview);
  const CRect before = rows.GetMarker();
  EXPECT_FALSE(rows.Drag(CPoint(100, 80), CPoint(140, 80)));  // sideways: nothing
  EXPECT_TRUE(rows.Drag(CPoint(100, 80), CPoint(110, 90)));
  EXPECT_EQ(rows.GetMarker().left, before.left);
  EXPECT_EQ(rows.GetMarker().top, before.top + 10);

  CSampleGeometry block(CSize(512, 512), kPreview);
  // A pull far past the preview's corner is taken back: the marker stays where it was.
  const CRect start = block.GetMarker();
  EXPECT_TRUE(block.Drag(CPoint(100, 80), CPoint(1000, 1000)));
  EXPECT_EQ(block.GetMarker(), start);
  // Down to the very bottom right: the region stays inside the image.
  for (int i = 0; i < 200; ++i) block.Drag(CPoint(100, 80), CPoint(101, 81));
  EXPECT_TRUE(CSampleGeometry::IsInside(block.GetMarker(), kPreview));
  EXPECT_LE(block.GetRegion().right, 511);
  EXPECT_LE(block.GetRegion().bottom, 511);
  EXPECT_EQ(block.GetRegion().Width(), 128);
}

TEST(CSampleGeometry, WholeImageCannotBeDraggedNorAMarkerOutsideThePreview) {
  const CSampleGeometry whole(CSize(100, 100), kPreview);
  EXPECT_FALSE(whole.CanDrag(CPoint(100, 80)));
  const CSampleGeometry block(CSize(512, 512), kPreview);
  EXPECT_TRUE(block.CanDrag(CPoint(100, 80)));
  EXPECT_FALSE(block.CanDrag(CPoint(10, 10)));  // outside the preview
}

// The marker is drawn by inverting its pixels: a pixel listed twice would vanish, one missed
// would leave a gap in the outline or a guide line short of the preview's edge.
TEST_P(SampleShapes, MarkerSegmentsCoverOutlineAndGuidesOnce) {
  const CSampleGeometry g(GetParam().image, kPreview);
  const CRect m = g.GetMarker();
  std::set<std::pair<int, int>> pixels;
  long long nListed = 0;
  for (const CRect& rc : g.MarkerSegments()) {
    ASSERT_FALSE(rc.IsRectEmpty());
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x) pixels.insert({x, y}), ++nListed;
  }
  EXPECT_EQ(nListed, static_cast<long long>(pixels.size())) << "a pixel is inverted twice";
  for (int x = m.left; x <= m.right; ++x) {
    EXPECT_TRUE(pixels.count({x, m.top}) && pixels.count({x, m.bottom})) << x;
  }
  for (int y = m.top; y <= m.bottom; ++y) {
    EXPECT_TRUE(pixels.count({m.left, y}) && pixels.count({m.right, y})) << y;
  }
  // The guide lines run from the preview's edges to the outline, not across the inside.
  const int cx = (m.left + m.right) / 2, cy = (m.top + m.bottom) / 2;
  for (int x = kPreview.left; x <= kPreview.right; ++x)
    if (x <= m.left || x >= m.right) {
      EXPECT_TRUE(pixels.count({x, cy})) << x;
    }
  for (int y = kPreview.top; y <= kPreview.bottom; ++y)
    if (y <= m.top || y >= m.bottom) {
      EXPECT_TRUE(pixels.count({cx, y})) << y;
    }
  const long long nOutline = 2LL * (m.Width() + m.Height());
  const long long nGuides = (m.left - kPreview.left) + (kPreview.right - m.right) +
                            (m.top - kPreview.top) + (kPreview.bottom - m.bottom);
  EXPECT_EQ(static_cast<long long>(pixels.size()), nOutline + nGuides) << "a stray pixel";
}
