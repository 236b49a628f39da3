// dialogs/TextFit.cpp: widths from the real font, and the row that makes room for them.
#include "dialogs/TextFit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace {

constexpr int kGap = 2;  // pixels kept between controls that had to move apart

QString Plain(QString strText) { return strText.remove(QLatin1Char('&')); }

// The width the control's text needs, or 0 when it has none to fit.
int NeededWidth(QWidget* p) {
  if (auto* pLabel = qobject_cast<QLabel*>(p)) {
    if (pLabel->text().isEmpty() || pLabel->wordWrap() || !pLabel->pixmap().isNull()) return 0;
    const int nFrame = pLabel->width() - pLabel->contentsRect().width();
    return QFontMetrics(pLabel->font()).horizontalAdvance(pLabel->text()) + nFrame;
  }
  if (auto* pButton = qobject_cast<QPushButton*>(p)) {
    if (pButton->text().isEmpty()) return 0;
    const int nMargin = pButton->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, pButton);
    // A little more than the style's margins, so that the text does not touch the frame.
    return QFontMetrics(pButton->font()).horizontalAdvance(Plain(pButton->text())) + 2 * nMargin +
           4;
  }
  if (qobject_cast<QRadioButton*>(p) || qobject_cast<QCheckBox*>(p) || qobject_cast<QComboBox*>(p))
    return p->sizeHint().width();
  if (auto* pGroup = qobject_cast<QGroupBox*>(p)) {
    const QFontMetrics fm(pGroup->font());
    // The title starts a little in from the frame's corner and must end before the other one.
    return fm.horizontalAdvance(pGroup->title()) + 2 * fm.averageCharWidth();
  }
  return 0;
}

// The bottom of a group box's title, relative to the box.
int TitleBottom(QGroupBox* pGroup) {
  QStyleOptionGroupBox opt;
  opt.initFrom(pGroup);
  opt.text = pGroup->title();
  opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
  return pGroup->style()
      ->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, pGroup)
      .bottom();
}

bool SameRow(const QRect& a, const QRect& b) {
  return a.top() <= b.bottom() && b.top() <= a.bottom();
}

class CRowFitter {
 public:
  explicit CRowFitter(QWidget* pDialog) {
    for (QWidget* p : pDialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      m_controls.push_back(p);
  }

  void Run() {
    for (QWidget* p : m_controls) {
      const int nNeeded = NeededWidth(p);
      if (nNeeded <= p->width()) continue;
      const int d = nNeeded - p->width();
      const auto* pLabel = qobject_cast<QLabel*>(p);
      const bool bCentred = pLabel && (pLabel->alignment() & Qt::AlignHCenter);
      Widen(p, bCentred ? d / 2 : 0, bCentred ? d - d / 2 : d);
    }
    for (QWidget* p : m_controls)
      if (auto* pGroup = qobject_cast<QGroupBox*>(p)) MakeRoomForTitle(pGroup);
  }

 private:
  std::vector<QWidget*> Inside(const QRect& rc, const QWidget* pExcept) const {
    std::vector<QWidget*> inside;
    for (QWidget* p : m_controls)
      if (p != pExcept && rc.contains(p->geometry())) inside.push_back(p);
    return inside;
  }

  void Widen(QWidget* p, int nLeft, int nRight) {
    const QRect rcOld = p->geometry();
    // Group boxes that held the control still hold it, with the margin they had.
    for (QWidget* pOther : m_controls) {
      auto* pGroup = qobject_cast<QGroupBox*>(pOther);
      if (!pGroup || pGroup == p || !pGroup->geometry().contains(rcOld)) continue;
      const int nMargin = pGroup->geometry().right() - rcOld.right();
      const int nOver = rcOld.right() + nRight + nMargin - pGroup->geometry().right();
      if (nOver > 0) Widen(pGroup, 0, nOver);
    }
    QRect rc = rcOld.adjusted(-nLeft, 0, nRight, 0);
    if (rc.left() < 0) rc.translate(-rc.left(), 0);
    const std::vector<QWidget*> inside =
        qobject_cast<QGroupBox*>(p) ? Inside(rcOld, p) : std::vector<QWidget*>();
    p->setGeometry(rc);
    PushRight(p, rcOld, inside);
  }

  // Moves controls that stood right of rcOld on its row clear of p's new place.
  // inside: the controls within p when p is a group box; they go with it.
  void PushRight(QWidget* p, const QRect& rcOld, const std::vector<QWidget*>& inside) {
    const QRect rc = p->geometry();
    std::vector<QWidget*> right;
    for (QWidget* pOther : m_controls) {
      if (pOther == p || std::find(inside.begin(), inside.end(), pOther) != inside.end()) continue;
      const QRect rcOther = pOther->geometry();
      if (rcOther.contains(rcOld)) continue;  // a group around p
      if (!SameRow(rcOther, rc) || rcOther.left() <= rcOld.right() - kGap) continue;
      if (rcOther.left() > rc.right() + kGap) continue;
      right.push_back(pOther);
    }
    std::sort(right.begin(), right.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    for (QWidget* pOther : right) {
      const int d = p->geometry().right() + kGap + 1 - pOther->x();
      if (d <= 0) continue;
      Move(pOther, d);
    }
  }

  void Move(QWidget* p, int dx) {
    const QRect rcOld = p->geometry();
    const std::vector<QWidget*> inside =
        qobject_cast<QGroupBox*>(p) ? Inside(rcOld, p) : std::vector<QWidget*>();
    for (QWidget* pInside : inside) pInside->move(pInside->x() + dx, pInside->y());
    p->move(p->x() + dx, p->y());
    PushRight(p, rcOld, inside);
  }

  void MakeRoomForTitle(QGroupBox* pGroup) {
    int nTop = pGroup->y();
    for (QWidget* p : Inside(pGroup->geometry(), pGroup)) {
      if (p->isHidden() && p->testAttribute(Qt::WA_WState_ExplicitShowHide)) continue;
      nTop = std::min(nTop, p->y() - TitleBottom(pGroup) - 1);
    }
    if (nTop < pGroup->y()) {
      nTop = std::max(0, nTop);
      pGroup->setGeometry(pGroup->x(), nTop, pGroup->width(),
                          pGroup->geometry().bottom() - nTop + 1);
    }
  }

  std::vector<QWidget*> m_controls;
};

}  // namespace

void FitTextsToFont(QWidget* pDialog) {
  CRowFitter(pDialog).Run();
  int nRight = 0, nBottom = 0;
  for (QWidget* p : pDialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    nRight = std::max(nRight, p->geometry().right());
    nBottom = std::max(nBottom, p->geometry().bottom());
  }
  // A fixed-size dialog keeps its size unless a control now reaches its edge.
  const int nMargin = 4;
  if (pDialog->minimumSize() == pDialog->maximumSize() &&
      (nRight + nMargin >= pDialog->width() || nBottom + nMargin >= pDialog->height())) {
    pDialog->setFixedSize(std::max(pDialog->width(), nRight + nMargin + 1),
                          std::max(pDialog->height(), nBottom + nMargin + 1));
  }
}
