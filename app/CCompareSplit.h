// app/CCompareSplit.h: the divider of the view's side-by-side comparison: the original left of
// it, the reconstruction right of it, both at the same zoom and scroll position, so moving the
// divider slides it across one spot of the picture.
#pragma once

#include <QRect>

class QPainter;

class CCompareSplit {
 public:
  // The divider's x in a client area nWidth pixels wide. It is kept as a fraction of the width,
  // so that it stays in proportion when the window is resized.
  int GetX(int nWidth) const;
  // Puts the divider at x (limited to the client area).
  void SetX(int x, int nWidth);
  // Whether x is close enough to the divider to grab it.
  bool IsNear(int x, int nWidth) const;

  // Left of the divider (the original) and right of it (the reconstruction).
  QRect LeftPart(const QRect& rcClient) const;
  QRect RightPart(const QRect& rcClient) const;
  // The divider line with a small label on each side, over what has been drawn.
  void Draw(QPainter& painter, const QRect& rcClient) const;

  bool m_bDragging = false;

 private:
  double m_dFraction = 0.5;
};
