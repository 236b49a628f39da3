// app/CZoom.cpp: zoom steps and fitting.
#include "app/CZoom.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Whole and simple fractional factors, so that enlarged pixels stay near-square and reduced
// images keep a readable percentage.
constexpr double kSteps[] = {1.0 / 32, 1.0 / 24, 1.0 / 16, 1.0 / 12, 1.0 / 8, 1.0 / 6, 1.0 / 4,
                             1.0 / 3,  1.0 / 2,  2.0 / 3,  1.0,      1.5,     2.0,     3.0,
                             4.0,      6.0,      8.0,      12.0,     16.0,    24.0,    32.0};
// Factors this close count as equal, so that a step reached by arithmetic is that step.
constexpr double kTolerance = 1e-9;

}  // namespace

void CZoom::SetZoom(double dZoom) {
  m_dZoom = std::clamp(dZoom, kMinZoom, kMaxZoom);
  m_nMode = ZOOM_FIXED;
}

bool CZoom::Refit(CSize sizeImage, CSize sizeClient) {
  if (m_nMode == ZOOM_FIXED) return false;
  double dZoom = FitZoom(sizeImage, sizeClient);
  if (m_nMode == ZOOM_AUTO) dZoom = std::min(dZoom, 1.0);
  if (dZoom == m_dZoom) return false;
  m_dZoom = dZoom;
  return true;
}

double CZoom::StepUp(double dZoom) {
  for (double dStep : kSteps) {
    if (dStep > dZoom + kTolerance) return dStep;
  }
  return kMaxZoom;
}

double CZoom::StepDown(double dZoom) {
  for (auto it = std::rbegin(kSteps); it != std::rend(kSteps); ++it) {
    if (*it < dZoom - kTolerance) return *it;
  }
  return kMinZoom;
}

double CZoom::FitZoom(CSize sizeImage, CSize sizeClient) {
  if (sizeImage.cx <= 0 || sizeImage.cy <= 0 || sizeClient.cx <= 0 || sizeClient.cy <= 0) {
    return 1.0;
  }
  const double dZoom = std::min(static_cast<double>(sizeClient.cx) / sizeImage.cx,
                                static_cast<double>(sizeClient.cy) / sizeImage.cy);
  return std::clamp(dZoom, kMinZoom, kMaxZoom);
}

CSize CZoom::ContentSize(CSize sizeImage) const {
  if (sizeImage.cx <= 0 || sizeImage.cy <= 0) return CSize(0, 0);
  // The small allowance keeps w x (c / w) at c despite the division's rounding.
  auto side = [this](int n) {
    return std::max(1, static_cast<int>(std::floor(n * m_dZoom + 1e-6)));
  };
  return CSize(side(sizeImage.cx), side(sizeImage.cy));
}

CPoint CZoom::ClientToImage(CPoint pt, CPoint ptScroll, CSize sizeImage) const {
  const int x = static_cast<int>(std::floor((ptScroll.x + pt.x) / m_dZoom));
  const int y = static_cast<int>(std::floor((ptScroll.y + pt.y) / m_dZoom));
  if (pt.x < 0 || pt.y < 0 || x < 0 || y < 0 || x >= sizeImage.cx || y >= sizeImage.cy) {
    return CPoint(-1, -1);
  }
  return CPoint(x, y);
}

CPoint CZoom::KeyAnchor(CSize sizeContent, CSize sizeClient, CPoint ptScroll) {
  // Along each axis the shown part of the content runs from 0 to the smaller of the client's
  // and the content's remaining length: a fitted picture narrower than the window keeps its
  // own middle, not a point beside it.
  auto middle = [](int nContent, int nClient, int nScroll) {
    const int nShown = std::max(0, std::min(nClient, nContent - nScroll));
    return nShown / 2;
  };
  return CPoint(middle(sizeContent.cx, sizeClient.cx, ptScroll.x),
                middle(sizeContent.cy, sizeClient.cy, ptScroll.y));
}

CPoint CZoom::ZoomAbout(double dZoom, CPoint ptAnchor, CPoint ptScroll) {
  const double dOld = m_dZoom;
  const double dImageX = (ptScroll.x + ptAnchor.x) / dOld;
  const double dImageY = (ptScroll.y + ptAnchor.y) / dOld;
  SetZoom(dZoom);
  return CPoint(static_cast<int>(std::lround(dImageX * m_dZoom - ptAnchor.x)),
                static_cast<int>(std::lround(dImageY * m_dZoom - ptAnchor.y)));
}

CZoom::PAN_STEP CZoom::Pan(int nDragDir, CPoint ptDown, CPoint pt) {
  enum { DRAG_NONE = 0, DRAG_UP = 1, DRAG_DOWN = 2, DRAG_LEFT = 3, DRAG_RIGHT = 4 };
  PAN_STEP step{nDragDir, pt.x - ptDown.x, pt.y - ptDown.y};
  if (step.nDragDir == DRAG_NONE || step.nDragDir == DRAG_LEFT || step.nDragDir == DRAG_RIGHT) {
    if (step.dx < 0) step.nDragDir = DRAG_LEFT;
    if (step.dx > 0) step.nDragDir = DRAG_RIGHT;
  }
  if (step.nDragDir == DRAG_NONE || step.nDragDir == DRAG_UP || step.nDragDir == DRAG_DOWN) {
    if (step.dy < 0) step.nDragDir = DRAG_UP;
    if (step.dy > 0) step.nDragDir = DRAG_DOWN;
  }
  if (step.nDragDir == DRAG_UP || step.nDragDir == DRAG_DOWN) step.dx = 0;
  if (step.nDragDir == DRAG_LEFT || step.nDragDir == DRAG_RIGHT) step.dy = 0;
  return step;
}
