// app/CZoomedImage.h: one picture as the view draws it at any zoom: at 100 % copied as it is,
// enlarged as sharp squares (only the visible pixels), reduced from a copy made once per factor,
// so panning a 20-megapixel photograph costs one small blit. The picture is a CDib (the original
// or the reconstruction) or a CErrorMap (drawn as a heat map); both are read where they are,
// and the full-size conversion is only made when a zoom of 100 % or more needs it, so a large
// photograph opened fitted to the window is on screen after one pass over its pixels.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

class CDib;
class CErrorMap;
class QPainter;

class CZoomedImage {
 public:
  // The picture (not owned; it must outlive its use here or be replaced first). Either call
  // drops the converted and reduced copies.
  void SetDib(const CDib* pDib);
  void SetErrorMap(const CErrorMap* pMap);
  void Clear();
  bool IsNull() const { return m_pDib == nullptr && m_pMap == nullptr; }

  // Draws the part of the picture that falls into rcClip (client coordinates) with the content
  // (the picture at dZoom, of size sizeContent) scrolled by ptScroll.
  void Draw(QPainter& painter, const QRect& rcClip, QPoint ptScroll, double dZoom,
            QSize sizeContent);

  // The top-down full-size image, converted now if it is not there yet; null for an empty
  // picture.
  const QImage& FullImage();
  // The reduced copy for dZoom below 1, made now if it is not there yet. Each of its pixels
  // covers a box of picture pixels: the box's mean colour for an image, so fine detail and
  // artefacts look as they do to the eye, and the box's largest difference for the error map,
  // so that a single bad pixel still shows when the map is reduced.
  const QImage& ScaledCopy(double dZoom, QSize sizeContent);

 private:
  const CDib* m_pDib = nullptr;
  const CErrorMap* m_pMap = nullptr;
  QImage m_image;
  QImage m_scaled;
  double m_dScaledZoom = 0.0;
};
