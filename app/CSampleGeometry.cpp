// app/CSampleGeometry.cpp: the sample's region and the marker, each from the other.
#include "app/CSampleGeometry.h"

#include <algorithm>

namespace {

int RoundHalfUp(double d) { return static_cast<int>(d + 0.5); }

}  // namespace

CSampleGeometry::CSampleGeometry(CSize sizeImage, const CRect& rcPreview)
    : m_sizeImage(sizeImage), m_rcPreview(rcPreview) {
  const int W = sizeImage.cx, H = sizeImage.cy;
  if (W <= kSampleSide && H <= kSampleSide)
    m_nFit = SAMPLE_WHOLE;
  else if (W <= kSampleSide)
    m_nFit = SAMPLE_ROWS;
  else if (H <= kSampleSide)
    m_nFit = SAMPLE_COLUMNS;
  else
    m_nFit = SAMPLE_BLOCK;

  // Integer halves truncate.
  const int h = kSampleSide / 2;
  switch (m_nFit) {
    case SAMPLE_WHOLE:
      m_rcRegion = CRect(0, 0, W, H);
      break;
    case SAMPLE_ROWS:
      m_rcRegion = CRect(0, H / 2 - h, W, H / 2 + h);
      break;
    case SAMPLE_COLUMNS:
      m_rcRegion = CRect(W / 2 - h, 0, W / 2 + h, H);
      break;
    default:
      m_rcRegion = CRect(W / 2 - h, H / 2 - h, W / 2 + h, H / 2 + h);
      break;
  }
  if (m_rcRegion.left < 0) m_rcRegion.left = 0;
  if (m_rcRegion.top < 0) m_rcRegion.top = 0;
  if (m_rcRegion.right >= W) m_rcRegion.right = W - 1;
  if (m_rcRegion.bottom >= H) m_rcRegion.bottom = H - 1;

  if (W > 0 && H > 0) {
    // The preview stretches the image in each direction on its own.
    m_dScaleX = W / static_cast<double>(rcPreview.Width());
    m_dScaleY = H / static_cast<double>(rcPreview.Height());
    m_rcMarker =
        CRect(RoundHalfUp(m_rcRegion.left / m_dScaleX), RoundHalfUp(m_rcRegion.top / m_dScaleY),
              static_cast<int>(m_rcRegion.right / m_dScaleX),
              static_cast<int>(m_rcRegion.bottom / m_dScaleY));
    m_rcMarker.OffsetRect(rcPreview.left, rcPreview.top);
  }
}

bool CSampleGeometry::IsInside(const CRect& rcInner, const CRect& rcOuter) {
  return rcInner.left >= rcOuter.left && rcInner.top >= rcOuter.top &&
         rcInner.right <= rcOuter.right && rcInner.bottom <= rcOuter.bottom;
}

bool CSampleGeometry::CanDrag(CPoint pt) const {
  return m_nFit != SAMPLE_WHOLE && m_rcPreview.PtInRect(pt) && IsInside(m_rcMarker, m_rcPreview);
}

bool CSampleGeometry::Drag(CPoint ptAnchor, CPoint pt) {
  int dx = pt.x - ptAnchor.x;
  int dy = pt.y - ptAnchor.y;
  if (m_nFit == SAMPLE_ROWS) dx = 0;
  if (m_nFit == SAMPLE_COLUMNS) dy = 0;
  if (dx == 0 && dy == 0) return false;
  m_rcMarker.OffsetRect(dx, dy);
  if (!IsInside(m_rcMarker, m_rcPreview)) m_rcMarker.OffsetRect(-dx, -dy);

  // The region from the marker: its left (top) from the marker's, its size the sample's, one
  // pixel back where it would reach the image's last column (row).
  const int W = m_sizeImage.cx, H = m_sizeImage.cy;
  m_rcRegion.left = RoundHalfUp((m_rcMarker.left - m_rcPreview.left) * m_dScaleX);
  m_rcRegion.right = m_rcRegion.left + std::min(kSampleSide, W);
  if (m_rcRegion.right > W - 1) {
    --m_rcRegion.right;
    --m_rcRegion.left;
    if (m_rcRegion.left < 0) m_rcRegion.left = 0;
  }
  m_rcRegion.top = RoundHalfUp((m_rcMarker.top - m_rcPreview.top) * m_dScaleY);
  m_rcRegion.bottom = m_rcRegion.top + std::min(kSampleSide, H);
  if (m_rcRegion.bottom > H - 1) {
    --m_rcRegion.bottom;
    --m_rcRegion.top;
    if (m_rcRegion.top < 0) m_rcRegion.top = 0;
  }
  return true;
}

std::vector<CRect> CSampleGeometry::MarkerSegments() const {
  const int l = m_rcMarker.left, t = m_rcMarker.top, r = m_rcMarker.right, b = m_rcMarker.bottom;
  const int cx = (l + r) / 2, cy = (t + b) / 2;
  const CRect& p = m_rcPreview;
  // Each edge includes its first corner and stops before the next (clockwise from the top
  // left); each guide line stops one pixel short of the outline.
  const CRect segments[] = {
      CRect(l, t, r, t + 1),                   // top edge, left to right
      CRect(r, t, r + 1, b),                   // right edge, downwards
      CRect(l + 1, b, r + 1, b + 1),           // bottom edge, right to left
      CRect(l, t + 1, l + 1, b + 1),           // left edge, upwards
      CRect(p.left, cy, l, cy + 1),            // from the preview's left edge
      CRect(r + 1, cy, p.right + 1, cy + 1),   // from its right edge
      CRect(cx, p.top, cx + 1, t),             // from its top edge
      CRect(cx, b + 1, cx + 1, p.bottom + 1),  // from its bottom edge
  };
  std::vector<CRect> result;
  for (const CRect& rc : segments)
    if (!rc.IsRectEmpty()) result.push_back(rc);
  return result;
}
