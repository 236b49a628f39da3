// app/CZoomedImage.cpp: drawing at a zoom factor.
#include "app/CZoomedImage.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

void CZoomedImage::SetImage(const QImage& image) {
  m_image = image;
  m_scaled = QImage();
  m_dScaledZoom = 0.0;
}

const QImage& CZoomedImage::ScaledCopy(double dZoom, QSize sizeContent) {
  if (m_scaled.isNull() || m_dScaledZoom != dZoom || m_scaled.size() != sizeContent) {
    // Qt's smooth reduction averages every source pixel, so fine detail and compression
    // artefacts show as they would to the eye rather than as aliasing.
    m_scaled = m_image.scaled(sizeContent, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_dScaledZoom = dZoom;
  }
  return m_scaled;
}

void CZoomedImage::Draw(QPainter& painter, const QRect& rcClip, QPoint ptScroll, double dZoom,
                        QSize sizeContent) {
  if (m_image.isNull() || rcClip.isEmpty()) return;
  if (dZoom == 1.0 || dZoom < 1.0) {
    // Natural size, or the reduced copy, which is the content itself: copy the damaged part.
    const QImage& source = dZoom == 1.0 ? m_image : ScaledCopy(dZoom, sizeContent);
    const QRect rcSource = rcClip.translated(ptScroll).intersected(source.rect());
    if (rcSource.isEmpty()) return;
    painter.drawImage(rcSource.topLeft() - ptScroll, source, rcSource);
    return;
  }
  // Enlarged: the source pixels that touch the clip, each drawn as a dZoom-sided square placed
  // where the content puts it (nearest neighbour, no smoothing).
  const double dLeft = (rcClip.left() + ptScroll.x()) / dZoom;
  const double dTop = (rcClip.top() + ptScroll.y()) / dZoom;
  const double dRight = (rcClip.right() + 1 + ptScroll.x()) / dZoom;
  const double dBottom = (rcClip.bottom() + 1 + ptScroll.y()) / dZoom;
  const int x0 = std::max(0, static_cast<int>(std::floor(dLeft)));
  const int y0 = std::max(0, static_cast<int>(std::floor(dTop)));
  const int x1 = std::min(m_image.width(), static_cast<int>(std::ceil(dRight)));
  const int y1 = std::min(m_image.height(), static_cast<int>(std::ceil(dBottom)));
  if (x1 <= x0 || y1 <= y0) return;
  const QRectF rcTarget(x0 * dZoom - ptScroll.x(), y0 * dZoom - ptScroll.y(), (x1 - x0) * dZoom,
                        (y1 - y0) * dZoom);
  painter.save();
  painter.setClipRect(rcClip);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(rcTarget, m_image, QRectF(x0, y0, x1 - x0, y1 - y0));
  painter.restore();
}
