// app/CZoomedImage.cpp: drawing at a zoom factor, and the box reduction behind the smaller ones.
#include "app/CZoomedImage.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "app/CHeatMap.h"
#include "image/CErrorMap.h"
#include "platform/qt/DibDraw.h"

namespace {

// Runs fn(first, last) over [0, nCount) split into one slice per core.
void ForSlices(int nCount, const std::function<void(int, int)>& fn) {
  const int nThreads =
      std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, std::max(1, nCount));
  std::vector<std::thread> threads;
  for (int t = 1; t < nThreads; ++t) {
    threads.emplace_back(fn, nCount * t / nThreads, nCount * (t + 1) / nThreads);
  }
  fn(0, nCount / nThreads);
  for (std::thread& thread : threads) thread.join();
}

// First source column (row) of each target column (row): target i covers [edge[i], edge[i+1]),
// never empty since the target is no larger than the source.
std::vector<int> BoxEdges(int nSource, int nTarget) {
  std::vector<int> edges(static_cast<size_t>(nTarget) + 1);
  for (int i = 0; i <= nTarget; ++i) {
    edges[i] = static_cast<int>(static_cast<std::int64_t>(i) * nSource / nTarget);
  }
  return edges;
}

// The mean colour of each box of a 24-bit or 8-bit (colour table) bitmap.
QImage ReduceDib(const CDib& dib, QSize size) {
  const CSize source = dib.GetImageSize();
  QImage out(size, QImage::Format_RGB32);
  if (out.isNull()) return out;
  const std::vector<int> xs = BoxEdges(source.cx, size.width());
  const std::vector<int> ys = BoxEdges(source.cy, size.height());
  const bool bIndexed = dib.GetBitCount() == 8;
  std::uint32_t table[256];
  for (int i = 0; i < 256; ++i) {
    std::uint32_t rgb = static_cast<std::uint32_t>(i) * 0x010101u;
    if (bIndexed && i < dib.GetColorTableEntries()) {
      const RGBQUAD& q = dib.GetColorTable()[i];
      rgb = (static_cast<std::uint32_t>(q.rgbRed) << 16) |
            (static_cast<std::uint32_t>(q.rgbGreen) << 8) | q.rgbBlue;
    }
    table[i] = rgb;
  }
  ForSlices(size.height(), [&](int nFirst, int nLast) {
    std::vector<std::uint32_t> sums(static_cast<size_t>(size.width()) * 3);
    for (int ty = nFirst; ty < nLast; ++ty) {
      std::fill(sums.begin(), sums.end(), 0u);
      for (int sy = ys[ty]; sy < ys[ty + 1]; ++sy) {
        // Bitmap rows are stored bottom-up.
        const BYTE* pRow =
            dib.GetBits() + static_cast<size_t>(source.cy - 1 - sy) * dib.GetStride();
        std::uint32_t* pSum = sums.data();
        for (int tx = 0; tx < size.width(); ++tx, pSum += 3) {
          std::uint32_t b = 0, g = 0, r = 0;
          if (bIndexed) {
            for (int sx = xs[tx]; sx < xs[tx + 1]; ++sx) {
              const std::uint32_t rgb = table[pRow[sx]];
              r += rgb >> 16;
              g += (rgb >> 8) & 0xFF;
              b += rgb & 0xFF;
            }
          } else {
            for (const BYTE* p = pRow + 3 * xs[tx]; p < pRow + 3 * xs[tx + 1]; p += 3) {
              b += p[0];
              g += p[1];
              r += p[2];
            }
          }
          pSum[0] += r;
          pSum[1] += g;
          pSum[2] += b;
        }
      }
      auto* pOut = reinterpret_cast<QRgb*>(out.scanLine(ty));
      const std::uint32_t nRows = static_cast<std::uint32_t>(ys[ty + 1] - ys[ty]);
      for (int tx = 0; tx < size.width(); ++tx) {
        const std::uint32_t n = nRows * static_cast<std::uint32_t>(xs[tx + 1] - xs[tx]);
        const std::uint32_t* pSum = sums.data() + 3 * static_cast<size_t>(tx);
        pOut[tx] =
            qRgb(static_cast<int>((pSum[0] + n / 2) / n), static_cast<int>((pSum[1] + n / 2) / n),
                 static_cast<int>((pSum[2] + n / 2) / n));
      }
    }
  });
  return out;
}

// The largest difference in each box of the error map, in heat-map colours.
QImage ReduceErrorMap(const CErrorMap& map, QSize size) {
  QImage out(size, QImage::Format_RGB32);
  if (out.isNull()) return out;
  const std::vector<int> xs = BoxEdges(map.GetWidth(), size.width());
  const std::vector<int> ys = BoxEdges(map.GetHeight(), size.height());
  QRgb lut[256];
  for (int i = 0; i < 256; ++i) lut[i] = CHeatMap::Colour(i, map.GetMax());
  ForSlices(size.height(), [&](int nFirst, int nLast) {
    std::vector<BYTE> peaks(static_cast<size_t>(size.width()));
    for (int ty = nFirst; ty < nLast; ++ty) {
      std::fill(peaks.begin(), peaks.end(), BYTE(0));
      for (int sy = ys[ty]; sy < ys[ty + 1]; ++sy) {
        const BYTE* pRow = map.GetRow(sy);
        for (int tx = 0; tx < size.width(); ++tx) {
          peaks[tx] = std::max(peaks[tx], *std::max_element(pRow + xs[tx], pRow + xs[tx + 1]));
        }
      }
      auto* pOut = reinterpret_cast<QRgb*>(out.scanLine(ty));
      for (int tx = 0; tx < size.width(); ++tx) pOut[tx] = lut[peaks[tx]];
    }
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
  const bool bReducible = m_pDib != nullptr && m_pDib->GetBits() != nullptr &&
                          (m_pDib->GetBitCount() == 24 || m_pDib->GetBitCount() == 8) &&
                          sizeContent.width() <= m_pDib->GetImageSize().cx &&
                          sizeContent.height() <= m_pDib->GetImageSize().cy;
  if (bReducible) {
    m_scaled = ReduceDib(*m_pDib, sizeContent);
  } else if (m_pMap != nullptr && sizeContent.width() <= m_pMap->GetWidth() &&
             sizeContent.height() <= m_pMap->GetHeight()) {
    m_scaled = ReduceErrorMap(*m_pMap, sizeContent);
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
