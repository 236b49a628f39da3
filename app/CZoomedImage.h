// app/CZoomedImage.h: one image as the view draws it at any zoom: at 100 % copied as it is,
// enlarged as sharp squares (only the visible pixels), reduced smoothly from a scaled copy
// that is made once per factor, so panning a 20-megapixel photograph costs one small blit.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

class QPainter;

class CZoomedImage {
 public:
  // The image to draw (top-down, as DibToImage gives it); drops the scaled copy.
  void SetImage(const QImage& image);
  const QImage& GetImage() const { return m_image; }
  bool IsNull() const { return m_image.isNull(); }

  // Draws the part of the image that falls into rcClip (client coordinates) with the content
  // (the image at dZoom, of size sizeContent) scrolled by ptScroll.
  void Draw(QPainter& painter, const QRect& rcClip, QPoint ptScroll, double dZoom,
            QSize sizeContent);

  // The reduced copy for dZoom below 1, made now if it is not there yet (the view makes it when
  // the factor changes, so the first repaint after a zoom does not pay for it).
  const QImage& ScaledCopy(double dZoom, QSize sizeContent);

 private:
  QImage m_image;
  QImage m_scaled;
  double m_dScaledZoom = 0.0;
};
