// app/CViewImages.h: the pictures the view draws, kept in step with the document's images: the
// original, the reconstruction, another format's file at the same size and an error map, each as
// a CZoomedImage that converts and reduces once and is dropped when the pixels change.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include "app/CCompareSplit.h"
#include "app/CShownImages.h"
#include "app/CZoomedImage.h"
#include "image/CErrorMap.h"
#include "platform/Types.h"

class CDib;

class CViewImages {
 public:
  // What a show mode draws (combinable with |).
  enum {
    NEED_ORIGINAL = CShownImages::NEED_ORIGINAL,
    NEED_COMPRESSED = CShownImages::NEED_COMPRESSED,
    NEED_ERROR_MAP = CShownImages::NEED_ERROR_MAP,
    NEED_OTHER = CShownImages::NEED_OTHER
  };

  // Brings the needed pictures in step with the images (any may be null): the original, the
  // reconstruction, and the other format's file that Compare may put in the original's place.
  // The error map is that of pMapped (the reconstruction or the other format's file).
  void Update(const CDib* pOriginal, const CDib* pCompressed, const CDib* pOther,
              const CDib* pMapped, int nNeed);
  // The error map of pCompared against the original, measured now if either changed; empty
  // without both.
  const CErrorMap& GetErrorMap(const CDib* pOriginal, const CDib* pCompared);
  // Forgets every picture: the document may have replaced its pixels in place.
  void Drop();
  // Makes the reduced copies for dZoom below 1 of the pictures there are.
  void Prepare(double dZoom, QSize sizeContent);

  // Paints what nNeed names (one picture; the original or the other format's file left of the
  // divider and the reconstruction right of it, labelled strLeft and strRight; the error map
  // with its legend, captioned strLegend) into the part rcDamaged (window pixels) of a client
  // area scaled by dDpr, the content (sizeContent at dZoom, device pixels) scrolled by ptScroll.
  // Pictures are drawn in device pixels, so 100 % puts one image pixel on one screen pixel
  // whatever the display's scaling; the divider and the legend in window pixels.
  struct CLabels {
    QString strLeft;
    QString strRight;
    QString strLegend;
  };
  void Paint(QPainter& painter, int nNeed, const QRect& rcDamaged, double dDpr, QPoint ptScroll,
             double dZoom, QSize sizeContent, const CCompareSplit& split, const CLabels& labels);

  CZoomedImage& Original() { return m_original.image; }
  CZoomedImage& Compressed() { return m_compressed.image; }
  CZoomedImage& Other() { return m_other.image; }
  CZoomedImage& Heat() { return m_heat.image; }
  BYTE GetErrorMax() const { return m_errorMap.GetMax(); }

 private:
  // A picture with the image (and its pixel array) it was made from.
  struct CachedImage {
    CZoomedImage image;
    const CDib* pDib = nullptr;
    const BYTE* pBits = nullptr;
  };
  // TRUE when pDib is not what the cache was made from (the caller then sets the picture);
  // a null pDib empties the cache.
  static bool Refresh(CachedImage& cache, const CDib* pDib);

  CachedImage m_original;
  CachedImage m_compressed;
  CachedImage m_other;
  CachedImage m_heat;                    // keyed by the image mapped
  const CDib* m_pMapOriginal = nullptr;  // and the original it was measured against
  CErrorMap m_errorMap;
};
