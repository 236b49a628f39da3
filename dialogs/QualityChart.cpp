// dialogs/QualityChart.cpp: the sweep, and the chart drawn with QPainter.
#include "dialogs/QualityChart.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/CStatusText.h"

namespace {

// A point counts as hit when the pointer is within this many pixels of its centre, by
// straight-line distance.
constexpr double kReach = 8.0;  // pixels around a point that a click or hover takes

// Ticks at 1, 2 or 5 times a power of ten, about nWanted of them over [fMin, fMax].
double TickStep(double fMin, double fMax, int nWanted) {
  // Example: fMin 0, fMax 1.05, nWanted 6 gives fRaw 0.175 and fPow 0.1; 1 x 0.1 is too small and
  // 2 x 0.1 is not, so the step is 0.2 and ticks fall at 0, 0.2, ... 1.0.
  const double fRaw = (fMax - fMin) / nWanted;
  // Catches a zero or negative span and NaN alike, so the log below always gets a positive number.
  if (!(fRaw > 0.0)) return 1.0;
  const double fPow = std::pow(10.0, std::floor(std::log10(fRaw)));
  for (double f : {1.0, 2.0, 5.0, 10.0})
    if (f * fPow >= fRaw) return f * fPow;
  return 10.0 * fPow;
}

}  // namespace

// m_nPixels is held at 1 or more, so BitsPerPixel never divides by zero.
CQualityChart::CQualityChart(std::vector<CHART_POINT> points, int nCurrentKeep, long long nPixels,
                             QWidget* pParent)
    : QDialog(pParent),
      m_points(std::move(points)),
      m_nCurrentKeep(nCurrentKeep),
      m_nPixels(std::max(1LL, nPixels)) {
  setWindowTitle(QStringLiteral("Quality Chart"));
  setMinimumSize(360, 260);
  resize(480, 320);
  setMouseTracking(true);
  setToolTip(QStringLiteral("Click a point to use its keep percentage."));
  // The first drawable point sets both ends of each range; with none, the ranges keep their
  // defaults of 0 to 1.
  bool bAny = false;
  for (const CHART_POINT& p : m_points) {
    // A PSNR of -1.0 marks a point that is not drawn, so it takes no part in the axis ranges.
    if (p.fPsnr == -1.0) continue;
    const double x = BitsPerPixel(p);
    if (!bAny) {
      m_fMinX = m_fMaxX = x;
      m_fMinY = m_fMaxY = p.fPsnr;
      bAny = true;
    }
    m_fMinX = std::min(m_fMinX, x);
    m_fMaxX = std::max(m_fMaxX, x);
    m_fMinY = std::min(m_fMinY, p.fPsnr);
    m_fMaxY = std::max(m_fMaxY, p.fPsnr);
  }
  // Room around the points, and never an empty span.
  const double fSpanX = std::max(m_fMaxX - m_fMinX, 0.01),
               fSpanY = std::max(m_fMaxY - m_fMinY, 1.0);
  // Bits per pixel cannot be negative, so the padded left end stops at 0; for x in [1.0, 3.0] the
  // axis runs 0.9 to 3.1.
  m_fMinX = std::max(0.0, m_fMinX - 0.05 * fSpanX);
  m_fMaxX += 0.05 * fSpanX;
  m_fMinY -= 0.08 * fSpanY;
  m_fMaxY += 0.08 * fSpanY;
}

QString CQualityChart::PointText(const CHART_POINT& p) const {
  return QStringLiteral("keep %1 %: %2 (%3 bytes), %4, PSNR %5")
      .arg(p.nKeep / 10.0, 0, 'f', 1)
      .arg(QString::fromStdString(CStatusText::Bytes(p.nFileSize)))
      .arg(p.nFileSize)
      .arg(QString::fromStdString(CStatusText::BitsPerPixel(p.nFileSize, m_nPixels)))
      .arg(QString::fromStdString(CStatusText::Psnr(p.fPsnr)));
}

void CQualityChart::PlaceClearOf(const QWidget& dialog) {
  // Beside the dialog where the screen has room, else over its part without buttons: the
  // candidates are tried in order and the first that covers no button of the dialog is kept.
  const QRect rcDialog = dialog.frameGeometry();
  // Without a screen, a rectangle 2000 pixels larger than the dialog on every side stands in as
  // the room available.
  QRect rcScreen = rcDialog.adjusted(-2000, -2000, 2000, 2000);
  if (const QScreen* pScreen = dialog.screen()) rcScreen = pScreen->availableGeometry();
  std::vector<QRect> buttons;
  for (const QPushButton* pButton : dialog.findChildren<QPushButton*>())
    if (pButton->isVisible())
      buttons.emplace_back(pButton->mapToGlobal(QPoint(0, 0)), pButton->size());
  // Before the chart is first shown its frame geometry may be empty, so the widget size is used
  // then.
  const QSize size = frameGeometry().size().isEmpty() ? this->size() : frameGeometry().size();
  const QPoint candidates[] = {{rcDialog.right() + 8, rcDialog.top()},
                               {rcDialog.left() - size.width() - 8, rcDialog.top()},
                               {rcDialog.left(), rcDialog.bottom() + 8},
                               {rcDialog.left(), rcDialog.top() - size.height() - 8},
                               {rcDialog.left(), rcDialog.bottom() - size.height()},
                               {rcScreen.left(), rcScreen.bottom() - size.height()}};
  for (const QPoint& pt : candidates) {
    const QRect rc(pt, size);
    // A candidate must lie wholly on the screen before its buttons are checked.
    if (!rcScreen.contains(rc)) continue;
    bool bCovers = false;
    for (const QRect& rcButton : buttons) bCovers = bCovers || rc.intersects(rcButton);
    if (bCovers) continue;
    move(pt);
    return;
  }
  // No place clear of every button at this size: a smaller chart below the buttons' column.
  resize(minimumSize());
  move(rcDialog.left(), rcDialog.bottom() - minimumHeight());
}

double CQualityChart::BitsPerPixel(const CHART_POINT& p) const {
  // Example: 12000 bytes over 320 x 240 = 76800 pixels gives 96000 / 76800 = 1.25 bits per pixel.
  return 8.0 * static_cast<double>(p.nFileSize) / static_cast<double>(m_nPixels);
}

QRectF CQualityChart::PlotArea() const {
  const int nText = fontMetrics().height();
  // The left margin fits a PSNR label such as "00.0" plus a line height; the top leaves room for
  // the title and the bottom for tick labels and the axis title.
  const double fLeft = fontMetrics().horizontalAdvance(QStringLiteral("00.0")) + nText + 12.0;
  return QRectF(fLeft, nText + 10.0, width() - fLeft - 16.0, height() - 3.0 * nText - 22.0);
}

QPointF CQualityChart::PointPosition(std::size_t i) const {
  // The plot area starts right of the widget's left edge, so a drawn point is never the null point
  // returned here.
  if (i >= m_points.size() || m_points[i].fPsnr == -1.0) return QPointF();
  const QRectF rc = PlotArea();
  const double x =
      rc.left() + (BitsPerPixel(m_points[i]) - m_fMinX) / (m_fMaxX - m_fMinX) * rc.width();
  const double y = rc.bottom() - (m_points[i].fPsnr - m_fMinY) / (m_fMaxY - m_fMinY) * rc.height();
  return QPointF(x, y);
}

int CQualityChart::PointAt(QPointF pos) const {
  int nBest = -1;
  // Distances are compared squared, so no square root is needed.
  double fBest = kReach * kReach;
  for (std::size_t i = 0; i < m_points.size(); ++i) {
    const QPointF pt = PointPosition(i);
    if (pt.isNull()) continue;
    const QPointF d = pt - pos;
    const double f = d.x() * d.x() + d.y() * d.y();
    // With <=, a later point at the same distance replaces an earlier one.
    if (f <= fBest) {
      fBest = f;
      nBest = static_cast<int>(i);
    }
  }
  return nBest;
}

void CQualityChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().base());
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QRectF rc = PlotArea();
  const QColor text = palette().color(QPalette::Text);
  const QColor grid = palette().color(QPalette::Mid);
  const int nText = fontMetrics().height();

  painter.setPen(text);
  painter.drawText(QRectF(0, 2, width(), nText + 4), Qt::AlignHCenter,
                   QStringLiteral("PSNR (dB) against bits per pixel"));
  painter.drawText(QRectF(0, height() - nText - 4.0, width(), nText + 2.0), Qt::AlignHCenter,
                   QStringLiteral("bits per pixel (file size x 8 / pixels)"));

  // Grid and tick labels.
  const double fStepX = TickStep(m_fMinX, m_fMaxX, 6), fStepY = TickStep(m_fMinY, m_fMaxY, 5);
  painter.setPen(QPen(grid, 0.0, Qt::DotLine));
  // The 1e-9 keeps the last tick when repeated addition lands just above the range's end.
  for (double x = std::ceil(m_fMinX / fStepX) * fStepX; x <= m_fMaxX + 1e-9; x += fStepX) {
    const double px = rc.left() + (x - m_fMinX) / (m_fMaxX - m_fMinX) * rc.width();
    // The pen is set again in each pass because the label below switches it to the text colour.
    painter.setPen(QPen(grid, 0.0, Qt::DotLine));
    painter.drawLine(QPointF(px, rc.top()), QPointF(px, rc.bottom()));
    painter.setPen(text);
    painter.drawText(QRectF(px - 40, rc.bottom() + 2, 80, nText), Qt::AlignHCenter,
                     QString::number(x, 'g', 3));
  }
  for (double y = std::ceil(m_fMinY / fStepY) * fStepY; y <= m_fMaxY + 1e-9; y += fStepY) {
    const double py = rc.bottom() - (y - m_fMinY) / (m_fMaxY - m_fMinY) * rc.height();
    painter.setPen(QPen(grid, 0.0, Qt::DotLine));
    painter.drawLine(QPointF(rc.left(), py), QPointF(rc.right(), py));
    painter.setPen(text);
    painter.drawText(QRectF(0, py - nText / 2.0, rc.left() - 6, nText),
                     Qt::AlignRight | Qt::AlignVCenter, QString::number(y, 'g', 4));
  }
  painter.setPen(QPen(text, 1.0));
  painter.drawRect(rc);

  // An empty list shows a message in place of a curve and points.
  if (m_points.empty()) {
    painter.drawText(rc, Qt::AlignCenter, QStringLiteral("No compression succeeded."));
    return;
  }
  // The curve in keep order, which is file-size order.
  QPainterPath path;
  bool bFirst = true;
  for (std::size_t i = 0; i < m_points.size(); ++i) {
    const QPointF pt = PointPosition(i);
    if (pt.isNull()) continue;
    // Points that are not drawn are skipped, so the line joins the drawn points on either side of
    // them.
    if (bFirst)
      path.moveTo(pt);
    else
      path.lineTo(pt);
    bFirst = false;
  }
  painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
  painter.drawPath(path);
  for (std::size_t i = 0; i < m_points.size(); ++i) {
    const QPointF pt = PointPosition(i);
    if (pt.isNull()) continue;
    // Only points whose keep equals the current keep get the larger red dot and a label; if none
    // matches, nothing is marked.
    const bool bCurrent = m_points[i].nKeep == m_nCurrentKeep;
    painter.setPen(QPen(text, 1.0));
    painter.setBrush(bCurrent ? QBrush(QColor(220, 40, 40)) : palette().base());
    painter.drawEllipse(pt, bCurrent ? 5.0 : 3.5, bCurrent ? 5.0 : 3.5);
    if (bCurrent) {
      painter.drawText(pt + QPointF(8, -6),
                       QStringLiteral("keep %1 %").arg(m_points[i].nKeep / 10.0, 0, 'f', 1));
    }
  }
}

void CQualityChart::mouseMoveEvent(QMouseEvent* pEvent) {
  // The tooltip appears only when a point lies within reach; the cursor shows whether a click
  // would choose one.
  const int i = PointAt(pEvent->position());
  setCursor(i >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (i >= 0) {
    const CHART_POINT& p = m_points[static_cast<std::size_t>(i)];
    QToolTip::showText(pEvent->globalPosition().toPoint(), PointText(p), this);
  }
  QDialog::mouseMoveEvent(pEvent);
}

void CQualityChart::mousePressEvent(QMouseEvent* pEvent) {
  if (pEvent->button() == Qt::LeftButton) {
    const int i = PointAt(pEvent->position());
    if (i >= 0) {
      // The keep is stored before accept so that GetChosenKeep returns it once exec has returned.
      m_nChosenKeep = m_points[static_cast<std::size_t>(i)].nKeep;
      accept();
      return;
    }
  }
  // Other buttons, and clicks that miss every point, go to the base dialog.
  QDialog::mousePressEvent(pEvent);
}
