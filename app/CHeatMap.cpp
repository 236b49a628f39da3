// app/CHeatMap.cpp: heat-map colours and legend.
#include "app/CHeatMap.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "image/CErrorMap.h"

namespace {

// Colour stops, evenly spaced from 0 to the top of the scale: dark values stay dark so the eye
// goes to where the error is large.
constexpr QRgb kStops[] = {qRgb(0, 0, 0), qRgb(60, 0, 130), qRgb(200, 0, 60), qRgb(255, 140, 0),
                           qRgb(255, 255, 190)};
// Five stops make four segments.
constexpr int kStopCount = static_cast<int>(std::size(kStops));

constexpr int kBarWidth = 160;
constexpr int kBarHeight = 10;
constexpr int kMargin = 8;
const char kCaption[] = "Largest channel difference";

// Integer linear blend. For example, Mix(0, 60, 1, 2) = 30.
int Mix(int a, int b, int nNum, int nDen) { return a + (b - a) * nNum / nDen; }

}  // namespace

QRgb CHeatMap::Colour(int nValue, int nMax) {
  // A top below 1 would divide by zero below. Values outside the scale take the colour of its
  // nearer end.
  nMax = std::max(1, nMax);
  nValue = std::clamp(nValue, 0, nMax);
  // Position on the stops in units of 1 / (nMax * segments), in integers so every build agrees.
  const int nSegments = kStopCount - 1;
  const int nPos = nValue * nSegments;
  // For example, with nMax 100 and nValue 30, nPos is 120, so stop 1 and 20 of 100 towards stop 2.
  // At nValue 100, nPos is 400; the min keeps nStop at 3 and nNum becomes 100, which gives the
  // last stop exactly.
  const int nStop = std::min(nPos / nMax, nSegments - 1);
  const int nNum = nPos - nStop * nMax;
  const QRgb a = kStops[nStop];
  const QRgb b = kStops[nStop + 1];
  return qRgb(Mix(qRed(a), qRed(b), nNum, nMax), Mix(qGreen(a), qGreen(b), nNum, nMax),
              Mix(qBlue(a), qBlue(b), nNum, nMax));
}

QImage CHeatMap::MakeImage(const CErrorMap& map) {
  if (map.IsEmpty()) return QImage();
  QRgb lut[256];
  // The map holds bytes, so the colour of each of the 256 values is worked out once rather than
  // per pixel.
  for (int i = 0; i < 256; ++i) lut[i] = Colour(i, map.GetMax());
  QImage image(map.GetWidth(), map.GetHeight(), QImage::Format_RGB32);
  // A failed allocation yields a null image, which is returned as it is.
  if (image.isNull()) return image;
  for (int y = 0; y < map.GetHeight(); ++y) {
    const BYTE* pIn = map.GetRow(y);
    auto* pOut = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < map.GetWidth(); ++x) pOut[x] = lut[pIn[x]];
  }
  return image;
}

namespace {

QString Caption(const QString& strOf) {
  return strOf.isEmpty() ? QLatin1String(kCaption)
                         : QLatin1String(kCaption) + QStringLiteral(", ") + strOf;
}

}  // namespace

QRect CHeatMap::LegendRect(QPainter& painter, const QRect& rcClient, const QString& strOf) {
  const QFontMetrics metrics(painter.font());
  // Wide enough for the bar or the caption, whichever is wider. Tall enough for two text lines
  // (caption and numbers) and the bar, plus margins.
  const int nWidth = std::max(kBarWidth, metrics.horizontalAdvance(Caption(strOf))) + 2 * kMargin;
  const int nHeight = metrics.height() * 2 + kBarHeight + 2 * kMargin;
  // QRect::bottom() is the last pixel row, hence the +1, so the box ends exactly kMargin above the
  // client area's bottom.
  return QRect(rcClient.left() + kMargin, rcClient.bottom() - kMargin - nHeight + 1, nWidth,
               nHeight);
}

void CHeatMap::DrawLegend(QPainter& painter, const QRect& rcClient, int nMax,
                          const QString& strOf) {
  const QRect rc = LegendRect(painter, rcClient, strOf);
  const QFontMetrics metrics(painter.font());
  // save and restore give the caller back its pen and brush.
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 255, 255, 225));
  painter.drawRect(rc);
  painter.setPen(Qt::black);
  const int x0 = rc.left() + kMargin;
  int y = rc.top() + kMargin;
  painter.drawText(QRect(x0, y, rc.width() - 2 * kMargin, metrics.height()), Qt::AlignLeft,
                   Caption(strOf));
  y += metrics.height();
  const int nBar = rc.width() - 2 * kMargin;
  for (int i = 0; i < nBar; ++i) {
    // Column i shows value i * nMax / (nBar - 1), so the first column is 0 and the last is nMax.
    // For example, with 160 columns and nMax 255, column 159 gives 255. The max(1, ...) guards
    // cover nMax 0 and a one-column bar.
    painter.setPen(QColor(Colour(i * std::max(1, nMax) / std::max(1, nBar - 1), nMax)));
    painter.drawLine(x0 + i, y, x0 + i, y + kBarHeight - 1);
  }
  painter.setPen(Qt::black);
  painter.setBrush(Qt::NoBrush);
  // The frame lies one pixel outside the bar so it covers no colour.
  painter.drawRect(x0 - 1, y - 1, nBar + 1, kBarHeight + 1);
  y += kBarHeight;
  const QRect rcNumbers(x0, y, nBar, metrics.height());
  painter.drawText(rcNumbers, Qt::AlignLeft, QStringLiteral("0"));
  // Both numbers share one line: 0 under the bar's left end, nMax under its right end.
  painter.drawText(rcNumbers, Qt::AlignRight, QString::number(nMax));
  painter.restore();
}
