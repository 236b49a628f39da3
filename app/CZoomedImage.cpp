// app/CZoomedImage.cpp: drawing at a zoom factor, and the box reduction behind the smaller ones.
#include "app/CZoomedImage.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/CHeatMap.h"
#include "codec/util/CWorkers.h"
#include "image/CErrorMap.h"
#include "image/CReducer.h"
#include "platform/qt/DibDraw.h"

namespace {

// Reduces in bands of target rows spread over the codec's workers.
template <typename Fn>
QImage Reduce(QSize size, const Fn& fnRows) {
  QImage out(size, QImage::Format_RGB32);
  if (out.isNull()) return out;
  constexpr int kBand = 16;  // target rows per piece of work
  const int nBands = (size.height() + kBand - 1) / kBand;
  auto* pBits = reinterpret_cast<std::uint32_t*>(out.bits());
  const std::size_t nStride = static_cast<std::size_t>(out.bytesPerLine()) / 4;
  CWorkers::ParallelFor(nBands, [&](int nBand) {
    const int nFirst = nBand * kBand;
    const int nLast = std::min(size.height(), nFirst + kBand);
    fnRows(nFirst, nLast, pBits + nStride * static_cast<std::size_t>(nFirst), nStride);
  });
  return out;
}

}  // namespace

void CZoomedImage::SetDib(const CDib* pDib) {
  Clear();
  m_pDib = pDib;
}

void CZoomedImage::SetErrorMap(const CErrorMap* pMap) {
  Clear();
  if (pMap != nullptr && !pMap->IsEmpty()) m_pMap = pMap;
}

void CZoomedImage::Clear() {
  m_pDib = nullptr;
  m_pMap = nullptr;
  m_image = QImage();
  m_scaled = QImage();
  m_dScaledZoom = 0.0;
}

const QImage& CZoomedImage::FullImage() {
  if (m_image.isNull()) {
    // DibToImage turns the bottom-up rows and maps grey and palette images through their
    // colour table.
    if (m_pDib != nullptr) m_image = DibToImage(*m_pDib);
    if (m_pMap != nullptr) m_image = CHeatMap::MakeImage(*m_pMap);
  }
  return m_image;
}

const QImage& CZoomedImage::ScaledCopy(double dZoom, QSize sizeContent) {
  if (!m_scaled.isNull() && m_dScaledZoom == dZoom && m_scaled.size() == sizeContent) {
    return m_scaled;
  }
  m_dScaledZoom = dZoom;
  const bool bReducible = m_pDib != nullptr && CReducer::CanRead(*m_pDib) &&
                          sizeContent.width() <= m_pDib->GetImageSize().cx &&
                          sizeContent.height() <= m_pDib->GetImageSize().cy;
  const CSize target(sizeContent.width(), sizeContent.height());
  if (bReducible) {
    const CReducer reducer(m_pDib->GetImageSize(), target);
    m_scaled = Reduce(sizeContent, [&](int nFirst, int nLast, std::uint32_t* pOut, std::size_t n) {
      reducer.MeanRows(*m_pDib, nFirst, nLast, pOut, n);
    });
  } else if (m_pMap != nullptr && sizeContent.width() <= m_pMap->GetWidth() &&
             sizeContent.height() <= m_pMap->GetHeight()) {
    const CReducer reducer(CSize(m_pMap->GetWidth(), m_pMap->GetHeight()), target);
    std::uint32_t lut[256];
    for (int i = 0; i < 256; ++i) lut[i] = CHeatMap::Colour(i, m_pMap->GetMax());
    m_scaled = Reduce(sizeContent, [&](int nFirst, int nLast, std::uint32_t* pOut, std::size_t n) {
      reducer.MaxRows(*m_pMap, nFirst, nLast, lut, pOut, n);
    });
  } else {
    // Other bit depths: Qt's smooth reduction of the converted image, which also averages.
    m_scaled = FullImage().scaled(sizeContent, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  return m_scaled;
}

void CZoomedImage::Draw(QPainter& painter, const QRect& rcClip, QPoint ptScroll, double dZoom,
                        QSize sizeContent) {
  if (IsNull() || rcClip.isEmpty()) return;
  if (dZoom <= 1.0) {
    // Natural size, or the reduced copy, which is the content itself: copy the damaged part.
    const QImage& source = dZoom == 1.0 ? FullImage() : ScaledCopy(dZoom, sizeContent);
    const QRect rcSource = rcClip.translated(ptScroll).intersected(source.rect());
    if (rcSource.isEmpty()) return;
    painter.drawImage(rcSource.topLeft() - ptScroll, source, rcSource);
    return;
  }
  // Enlarged: the source pixels that touch the clip, each drawn as a dZoom-sided square placed
  // where the content puts it (nearest neighbour, no smoothing).
  const QImage& image = FullImage();
  const double dLeft = (rcClip.left() + ptScroll.x()) / dZoom;
  const double dTop = (rcClip.top() + ptScroll.y()) / dZoom;
  const double dRight = (rcClip.right() + 1 + ptScroll.x()) / dZoom;
  const double dBottom = (rcClip.bottom() + 1 + ptScroll.y()) / dZoom;
  const int x0 = std::max(0, static_cast<int>(std::floor(dLeft)));
  const int y0 = std::max(0, static_cast<int>(std::floor(dTop)));
  const int x1 = std::min(image.width(), static_cast<int>(std::ceil(dRight)));
  const int y1 = std::min(image.height(), static_cast<int>(std::ceil(dBottom)));
  if (x1 <= x0 || y1 <= y0) return;
  const QRectF rcTarget(x0 * dZoom - ptScroll.x(), y0 * dZoom - ptScroll.y(), (x1 - x0) * dZoom,
                        (y1 - y0) * dZoom);
  painter.save();
  painter.setClipRect(rcClip);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(rcTarget, image, QRectF(x0, y0, x1 - x0, y1 - y0));
  painter.restore();
}
