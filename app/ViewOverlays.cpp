// app/ViewOverlays.cpp: the divider's line and labels, and the empty window's hint.
#include "app/ViewOverlays.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

// A label that may take several lines, on a dark box so that it reads on any picture.
void DrawLabel(QPainter& painter, const QString& strText, int x, int y, bool bLeftOfX) {
  const QFontMetrics metrics(painter.font());
  const int nPad = 4;
  const QRect rcText = metrics.boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignLeft, strText);
  const int nWidth = rcText.width() + 2 * nPad;
  const QRect rc(bLeftOfX ? x - nWidth : x, y, nWidth, rcText.height() + nPad);
  painter.fillRect(rc, QColor(0, 0, 0, 150));
  painter.setPen(Qt::white);
  painter.drawText(rc.adjusted(nPad, nPad / 2, -nPad, 0), Qt::AlignLeft | Qt::AlignTop, strText);
}

}  // namespace

void DrawDivider(QPainter& painter, const QRect& rcClient, int x, const QString& strLeft,
                 const QString& strRight) {
  x += rcClient.left();
  painter.save();
  // A light line with dark edges stays visible on any picture.
  painter.fillRect(QRect(x - 2, rcClient.top(), 4, rcClient.height()), QColor(0, 0, 0, 160));
  painter.fillRect(QRect(x - 1, rcClient.top(), 2, rcClient.height()), Qt::white);
  DrawLabel(painter, strLeft, x - 6, rcClient.top() + 6, true);
  DrawLabel(painter, strRight, x + 6, rcClient.top() + 6, false);
  painter.restore();
}

QString StartHintText() {
  return QStringLiteral(
      "To start, open an image with File > Open (Ctrl+O), or drop one on this window.\n"
      "Help > Keyboard Shortcuts lists every key.");
}

void DrawStartHint(QPainter& painter, const QRect& rcClient) {
  painter.save();
  painter.setPen(QColor(110, 110, 110));
  painter.drawText(rcClient.adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap,
                   StartHintText());
  painter.restore();
}
