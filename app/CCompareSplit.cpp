// app/CCompareSplit.cpp: the comparison's divider.
#include "app/CCompareSplit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kGrabDistance = 5;  // pixels either side of the line that grab it

}  // namespace

// The fraction is scaled to the width and rounded to the nearest pixel; a negative width counts as
// 0. For example, 0.5 of 801 pixels gives 400.5, which rounds to 401.
int CCompareSplit::GetX(int nWidth) const {
  return static_cast<int>(std::lround(m_dFraction * std::max(0, nWidth)));
}

void CCompareSplit::SetX(int x, int nWidth) {
  // A zero or negative width would divide by zero, so the divider keeps its fraction.
  if (nWidth <= 0) return;
  // Clamping parks the divider at an edge when the drag goes past it. For example, x = -20 in 400
  // pixels gives 0.
  m_dFraction = std::clamp(static_cast<double>(x) / nWidth, 0.0, 1.0);
}

bool CCompareSplit::IsNear(int x, int nWidth) const {
  return std::abs(x - GetX(nWidth)) <= kGrabDistance;
}

CRect CCompareSplit::LeftPart(const CRect& rcClient) const {
  CRect rc = rcClient;
  rc.right = rcClient.left + GetX(rcClient.Width());
  return rc;
}

CRect CCompareSplit::RightPart(const CRect& rcClient) const {
  CRect rc = rcClient;
  rc.left = rcClient.left + GetX(rcClient.Width());
  return rc;
}
