// app/CCompareSplit.h: the divider of the view's side-by-side comparison: one picture left of it,
// the other right of it, both at the same zoom and scroll position, so moving the divider slides
// it across one spot of the picture. No Qt: the view draws it where GetX says.
#pragma once

#include "platform/Geometry.h"

class CCompareSplit {
 public:
  // The divider's x in a client area nWidth pixels wide. It is kept as a fraction of the width,
  // so that it stays in proportion when the window is resized (or measured in other pixels).
  int GetX(int nWidth) const;
  // Puts the divider at x (limited to the client area).
  void SetX(int x, int nWidth);
  // Whether x is close enough to the divider to grab it.
  bool IsNear(int x, int nWidth) const;

  // The parts of rcClient left of the divider and from the divider on (either may be empty).
  CRect LeftPart(const CRect& rcClient) const;
  CRect RightPart(const CRect& rcClient) const;

  bool m_bDragging = false;

 private:
  double m_dFraction = 0.5;
};
