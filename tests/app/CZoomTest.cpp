// tests/app/CZoomTest.cpp: the zoom's arithmetic: the factor at the limits and between steps,
// fitting, which image pixel a client point shows, and the scroll position that keeps a point
// in place (pointer or the middle of what shows) while the factor changes.
#include <gtest/gtest.h>

#include <tuple>

#include "app/CZoom.h"

namespace {

// The image point (in image pixels, not rounded) at client point pt.
double ImageX(const CZoom& zoom, CPoint ptScroll, int x) {
  return (ptScroll.x + x) / zoom.GetZoom();
}

}  // namespace

TEST(CZoom, StepsStopAtTheLimitsAndLeaveAFittedFactorForTheNextStep) {
  EXPECT_EQ(CZoom::StepUp(CZoom::kMaxZoom), CZoom::kMaxZoom);
  EXPECT_EQ(CZoom::StepDown(CZoom::kMinZoom), CZoom::kMinZoom);
  EXPECT_EQ(CZoom::StepUp(1.0), 1.5);
  EXPECT_EQ(CZoom::StepDown(1.0), 2.0 / 3.0);
  EXPECT_EQ(CZoom::StepUp(0.2322), 0.25);
  EXPECT_EQ(CZoom::StepDown(0.2322), 1.0 / 6.0);
}

TEST(CZoom, FitShowsTheWholeImageAndAutoNeverEnlarges) {
  CZoom zoom;
  EXPECT_TRUE(zoom.Refit(CSize(6028, 3391), CSize(1400, 900)));
  const CSize content = zoom.ContentSize(CSize(6028, 3391));
  EXPECT_LE(content.cx, 1400);
  EXPECT_LE(content.cy, 900);
  EXPECT_TRUE(content.cx == 1400 || content.cy == 900);
  // A small image opens at its natural size, not enlarged to fill the window.
  CZoom small;
  small.Refit(CSize(100, 80), CSize(1400, 900));
  EXPECT_EQ(small.GetZoom(), 1.0);
  // Fit mode enlarges it.
  small.SetMode(CZoom::ZOOM_FIT);
  small.Refit(CSize(100, 80), CSize(1400, 900));
  EXPECT_DOUBLE_EQ(small.GetZoom(), 900.0 / 80.0);
}

TEST(CZoom, ClientToImageFloorsAndRefusesPointsOffTheImage) {
  CZoom zoom;
  zoom.SetZoom(4.0);
  EXPECT_EQ(zoom.ClientToImage(CPoint(0, 0), CPoint(0, 0), CSize(10, 10)), CPoint(0, 0));
  EXPECT_EQ(zoom.ClientToImage(CPoint(7, 3), CPoint(0, 0), CSize(10, 10)), CPoint(1, 0));
  EXPECT_EQ(zoom.ClientToImage(CPoint(1, 1), CPoint(8, 4), CSize(10, 10)), CPoint(2, 1));
  EXPECT_EQ(zoom.ClientToImage(CPoint(40, 0), CPoint(0, 0), CSize(10, 10)), CPoint(-1, -1));
  EXPECT_EQ(zoom.ClientToImage(CPoint(-1, 0), CPoint(0, 0), CSize(10, 10)), CPoint(-1, -1));
}

// From a fitted picture of the large photograph, the zoom keys keep the middle of the picture
// where it was; the wheel keeps the point under the pointer.
class ZoomKeepsItsAnchor : public testing::TestWithParam<std::tuple<double, CPoint, CPoint>> {};

TEST_P(ZoomKeepsItsAnchor, ImagePointUnderTheAnchorStays) {
  const auto [dTo, ptScroll, ptPointer] = GetParam();
  const CSize image(6028, 3391), client(1400, 900);
  CZoom zoom;
  zoom.Refit(image, client);
  if (ptScroll != CPoint(0, 0)) zoom.SetZoom(2.0);
  const CPoint ptAnchor =
      ptPointer.x >= 0 ? ptPointer : CZoom::KeyAnchor(zoom.ContentSize(image), client, ptScroll);
  const double dBefore = ImageX(zoom, ptScroll, ptAnchor.x);
  const double dBeforeY = (ptScroll.y + ptAnchor.y) / zoom.GetZoom();
  const CPoint ptNew = zoom.ZoomAbout(dTo, ptAnchor, ptScroll);
  EXPECT_EQ(zoom.GetMode(), CZoom::ZOOM_FIXED);
  EXPECT_NEAR(ImageX(zoom, ptNew, ptAnchor.x), dBefore, 1.0 / dTo + 1e-9);
  EXPECT_NEAR((ptNew.y + ptAnchor.y) / zoom.GetZoom(), dBeforeY, 1.0 / dTo + 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    KeysAndWheel, ZoomKeepsItsAnchor,
    testing::Values(std::make_tuple(1.0, CPoint(0, 0), CPoint(-1, -1)),      // Ctrl+Alt+0 from Fit
                    std::make_tuple(0.25, CPoint(0, 0), CPoint(-1, -1)),     // Ctrl++ from Fit
                    std::make_tuple(3.0, CPoint(500, 300), CPoint(-1, -1)),  // Ctrl++ scrolled
                    std::make_tuple(1.5, CPoint(0, 0), CPoint(1300, 40)),    // wheel at a corner
                    std::make_tuple(0.5, CPoint(900, 200), CPoint(17, 850))));

TEST(CZoom, KeyAnchorIsTheMiddleOfWhatShows) {
  // A picture narrower and lower than the client area: its own middle, not the window's.
  EXPECT_EQ(CZoom::KeyAnchor(CSize(300, 100), CSize(1000, 800), CPoint(0, 0)), CPoint(150, 50));
  // A larger one fills the client area: the client's middle.
  EXPECT_EQ(CZoom::KeyAnchor(CSize(3000, 2000), CSize(1000, 800), CPoint(100, 100)),
            CPoint(500, 400));
  // Scrolled to the far end, where less than the client area shows.
  EXPECT_EQ(CZoom::KeyAnchor(CSize(1200, 900), CSize(1000, 800), CPoint(400, 0)), CPoint(400, 400));
}
