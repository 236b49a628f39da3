// app/CViewImages.cpp: keeping the view's pictures in step with the document.
#include "app/CViewImages.h"

#include <QPainter>
#include <cmath>

#include "app/CHeatMap.h"
#include "app/ViewOverlays.h"
#include "image/CDib.h"

// This only records the key; the caller must set the picture when it returns true. A null image
// clears the picture and forgets both pointers, so the next non-null image always counts as new.
bool CViewImages::Refresh(CachedImage& cache, const CDib* pDib) {
  if (pDib == nullptr) {
    cache.image.Clear();
    cache.pDib = nullptr;
    cache.pBits = nullptr;
    return false;
  }
  // Comparing the pixel array's address catches a CDib that kept its address but got new pixels. A
  // picture emptied elsewhere is also rebuilt.
  if (pDib != cache.pDib || pDib->GetBits() != cache.pBits || cache.image.IsNull()) {
    cache.pDib = pDib;
    cache.pBits = pDib->GetBits();
    return true;
  }
  return false;
}

void CViewImages::Update(const CDib* pOriginal, const CDib* pCompressed, const CDib* pOther,
                         const CDib* pMapped, int nNeed) {
  // A picture is brought in step only when nNeed asks for it; the others keep their old cache
  // until a mode needs them.
  if ((nNeed & NEED_ORIGINAL) && Refresh(m_original, pOriginal)) m_original.image.SetDib(pOriginal);
  if ((nNeed & NEED_COMPRESSED) && Refresh(m_compressed, pCompressed)) {
    m_compressed.image.SetDib(pCompressed);
  }
  if ((nNeed & NEED_OTHER) && Refresh(m_other, pOther)) m_other.image.SetDib(pOther);
  if (nNeed & NEED_ERROR_MAP) GetErrorMap(pOriginal, pMapped);
}

const CErrorMap& CViewImages::GetErrorMap(const CDib* pOriginal, const CDib* pCompared) {
  // The map is measured again when the compared image changed or was measured against a different
  // original, and otherwise reused.
  if (Refresh(m_heat, pCompared) || (pCompared != nullptr && pOriginal != m_pMapOriginal)) {
    // Measured against the original the image was made from; a failed measure (an image of
    // another size or depth) leaves an empty map and nothing drawn.
    m_pMapOriginal = pOriginal;
    if (pOriginal == nullptr || !m_errorMap.Compute(*pOriginal, *pCompared)) {
      m_errorMap = CErrorMap();
    }
    // SetErrorMap ignores an empty map, so a failed measure leaves the heat picture null and Paint
    // draws neither the map nor its legend.
    m_heat.image.SetErrorMap(&m_errorMap);
  } else if (pCompared == nullptr) {
    m_errorMap = CErrorMap();
  }
  return m_errorMap;
}

// Clearing every key makes the next Update set each needed picture again. Forgetting the original
// forces the error map to be measured again.
void CViewImages::Drop() {
  for (CachedImage* pCache : {&m_original, &m_compressed, &m_other, &m_heat}) {
    Refresh(*pCache, nullptr);
  }
  m_errorMap = CErrorMap();
  m_pMapOriginal = nullptr;
}

void CViewImages::Prepare(double dZoom, QSize sizeContent) {
  // At 1 and above Draw uses the full-size image, so no reduced copy is needed.
  if (dZoom >= 1.0) return;
  for (CachedImage* pCache : {&m_original, &m_compressed, &m_other, &m_heat}) {
    if (!pCache->image.IsNull()) pCache->image.ScaledCopy(dZoom, sizeContent);
  }
}

void CViewImages::Paint(QPainter& painter, int nNeed, const QRect& rcDamaged, double dDpr,
                        QPoint ptScroll, double dZoom, QSize sizeContent,
                        const CCompareSplit& split, const CLabels& labels) {
  const QRect rcWindow = painter.viewport();
  painter.save();
  // Scaling by 1/dDpr makes painter units device pixels for the pictures.
  painter.setWorldTransform(QTransform::fromScale(1.0 / dDpr, 1.0 / dDpr));
  const QRectF rcLogical(rcDamaged);
  // The damaged rectangle's edges are rounded outward, so a device pixel only partly damaged is
  // still repainted.
  const QRect rcDevice(QPoint(static_cast<int>(std::floor(rcLogical.left() * dDpr)),
                              static_cast<int>(std::floor(rcLogical.top() * dDpr))),
                       QPoint(static_cast<int>(std::ceil(rcLogical.right() * dDpr)),
                              static_cast<int>(std::ceil(rcLogical.bottom() * dDpr))));
  const CRect rcClient(0, 0, static_cast<int>(std::lround(rcWindow.width() * dDpr)),
                       static_cast<int>(std::lround(rcWindow.height() * dDpr)));
  auto toQ = [](const CRect& rc) { return QRect(rc.left, rc.top, rc.Width(), rc.Height()); };
  const bool bBoth = (nNeed & NEED_COMPRESSED) && (nNeed & (NEED_ORIGINAL | NEED_OTHER));
  // Without a reconstruction picture, a combined nNeed matches none of the single cases below, and
  // no picture is drawn.
  if (bBoth && !Compressed().IsNull()) {
    // The other format's file takes the left side when it is asked for and has a picture;
    // otherwise the original does.
    CZoomedImage& left = (nNeed & NEED_OTHER) && !Other().IsNull() ? Other() : Original();
    left.Draw(painter, rcDevice & toQ(split.LeftPart(rcClient)), ptScroll, dZoom, sizeContent);
    Compressed().Draw(painter, rcDevice & toQ(split.RightPart(rcClient)), ptScroll, dZoom,
                      sizeContent);
    // Restoring first puts the divider and its labels back in window pixels.
    painter.restore();
    DrawDivider(painter, rcWindow, split.GetX(rcWindow.width()), labels.strLeft, labels.strRight);
    return;
  }
  // Exact equality means these branches draw only single-picture modes.
  if (nNeed == NEED_ORIGINAL) Original().Draw(painter, rcDevice, ptScroll, dZoom, sizeContent);
  if (nNeed == NEED_COMPRESSED) Compressed().Draw(painter, rcDevice, ptScroll, dZoom, sizeContent);
  const bool bHeat = nNeed == NEED_ERROR_MAP && !Heat().IsNull();
  if (bHeat) Heat().Draw(painter, rcDevice, ptScroll, dZoom, sizeContent);
  painter.restore();
  if (bHeat) CHeatMap::DrawLegend(painter, rcWindow, GetErrorMax(), labels.strLegend);
}
