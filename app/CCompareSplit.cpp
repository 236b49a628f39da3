// app/CCompareSplit.cpp: the comparison's divider.
#include "app/CCompareSplit.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kGrabDistance = 5;  // pixels either side of the line that grab it

void DrawLabel(QPainter& painter, const QString& strText, int x, int y, bool bLeftOfX) {
  const QFontMetrics metrics(painter.font());
  const int nPad = 4;
  const int nWidth = metrics.horizontalAdvance(strText) + 2 * nPad;
  const QRect rc(bLeftOfX ? x - nWidth : x, y, nWidth, metrics.height() + nPad);
  painter.fillRect(rc, QColor(0, 0, 0, 150));
  painter.setPen(Qt::white);
  painter.drawText(rc, Qt::AlignCenter, strText);
}

}  // namespace

int CCompareSplit::GetX(int nWidth) const {
  return static_cast<int>(std::lround(m_dFraction * std::max(0, nWidth)));
}

void CCompareSplit::SetX(int x, int nWidth) {
  if (nWidth <= 0) return;
  m_dFraction = std::clamp(static_cast<double>(x) / nWidth, 0.0, 1.0);
}

bool CCompareSplit::IsNear(int x, int nWidth) const {
  return std::abs(x - GetX(nWidth)) <= kGrabDistance;
}

QRect CCompareSplit::LeftPart(const QRect& rcClient) const {
  QRect rc = rcClient;
  rc.setRight(rcClient.left() + GetX(rcClient.width()) - 1);
  return rc;
}

QRect CCompareSplit::RightPart(const QRect& rcClient) const {
  QRect rc = rcClient;
  rc.setLeft(rcClient.left() + GetX(rcClient.width()));
  return rc;
}

void CCompareSplit::Draw(QPainter& painter, const QRect& rcClient) const {
  const int x = rcClient.left() + GetX(rcClient.width());
  painter.save();
  // A light line with dark edges stays visible on any picture.
  painter.fillRect(QRect(x - 2, rcClient.top(), 4, rcClient.height()), QColor(0, 0, 0, 160));
  painter.fillRect(QRect(x - 1, rcClient.top(), 2, rcClient.height()), Qt::white);
  DrawLabel(painter, QStringLiteral("Original"), x - 6, rcClient.top() + 6, true);
  DrawLabel(painter, QStringLiteral("Compressed"), x + 6, rcClient.top() + 6, false);
  painter.restore();
}
