// tests/gui/DialogTextFitTest.cpp: every text of the options dialog, the advanced options dialog
// and the about box shows whole: no label, button, radio button, check box or group title is
// wider than its control, and no control placed in a group box overlaps the group's title. The
// suite runs twice: at the default scale and at 1.25 (QT_SCALE_FACTOR).
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QtTest>
#include <memory>

#include "app/AboutDlg.h"
#include "dialogs/AdvanceOption.h"
#include "dialogs/OptionDlg.h"
#include "image/CDib.h"

namespace {

QString Plain(QString strText) { return strText.remove(QLatin1Char('&')); }

// What does not fit, one line per text.
QStringList Clipped(QWidget& dlg) {
  QStringList problems;
  auto Report = [&](const QWidget* p, const QString& strText, int nNeeded, int nHas) {
    problems << QStringLiteral("%1 \"%2\": needs %3 px, has %4")
                    .arg(QLatin1String(p->metaObject()->className()), strText)
                    .arg(nNeeded)
                    .arg(nHas);
  };
  for (QLabel* p : dlg.findChildren<QLabel*>()) {
    if (p->text().isEmpty() || p->wordWrap() || !p->pixmap().isNull()) continue;
    const QFontMetrics fm(p->font());
    const int nNeeded = fm.horizontalAdvance(p->text());
    if (nNeeded > p->contentsRect().width())
      Report(p, p->text(), nNeeded, p->contentsRect().width());
    if (fm.height() > p->contentsRect().height())
      Report(p, p->text() + " (height)", fm.height(), p->contentsRect().height());
  }
  for (QPushButton* p : dlg.findChildren<QPushButton*>()) {
    const int nMargin = p->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, p);
    const int nNeeded = QFontMetrics(p->font()).horizontalAdvance(Plain(p->text())) + 2 * nMargin;
    if (nNeeded > p->width()) Report(p, p->text(), nNeeded, p->width());
  }
  for (QAbstractButton* p : dlg.findChildren<QAbstractButton*>()) {
    if (!qobject_cast<QRadioButton*>(p) && !qobject_cast<QCheckBox*>(p)) continue;
    if (p->sizeHint().width() > p->width()) Report(p, p->text(), p->sizeHint().width(), p->width());
  }
  for (QComboBox* p : dlg.findChildren<QComboBox*>()) {
    if (p->sizeHint().width() > p->width())
      Report(p, p->currentText(), p->sizeHint().width(), p->width());
  }
  for (QGroupBox* pGroup : dlg.findChildren<QGroupBox*>()) {
    QStyleOptionGroupBox opt;
    opt.initFrom(pGroup);
    opt.text = pGroup->title();
    opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect rcLabel = pGroup->style()->subControlRect(QStyle::CC_GroupBox, &opt,
                                                          QStyle::SC_GroupBoxLabel, pGroup);
    // The blanks around a title only pad it.
    const int nNeeded = QFontMetrics(pGroup->font()).horizontalAdvance(pGroup->title().trimmed());
    if (rcLabel.width() < nNeeded || rcLabel.right() >= pGroup->width())
      Report(pGroup, pGroup->title(), nNeeded, rcLabel.width());
    // Controls are the group's siblings; those inside its frame must start below the title.
    const QRect rcGroup = pGroup->geometry();
    const int nTitleBottom = rcGroup.top() + rcLabel.bottom();
    for (QWidget* pOther : dlg.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (pOther == pGroup || pOther->isHidden() || qobject_cast<QGroupBox*>(pOther)) continue;
      const QRect rc = pOther->geometry();
      if (rcGroup.contains(rc) && rc.top() <= nTitleBottom)
        problems << QStringLiteral("%1 overlaps the title of \"%2\"")
                        .arg(pOther->objectName(), pGroup->title());
    }
  }
  // Widening must not have pushed one control over another (the template's dialog units round
  // to a pixel's touch here and there, which hides nothing).
  QList<QWidget*> controls;
  for (QWidget* p : dlg.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (!p->isHidden() && !qobject_cast<QGroupBox*>(p) && !p->objectName().startsWith("IDC_FRAME"))
      controls << p;
  for (int i = 0; i < controls.size(); ++i)
    for (int j = i + 1; j < controls.size(); ++j)
      if (const QRect rc = controls[i]->geometry() & controls[j]->geometry();
          rc.width() > 2 && rc.height() > 2)
        problems << QStringLiteral("%1 overlaps %2")
                        .arg(controls[i]->objectName(), controls[j]->objectName());
  for (QWidget* p : controls)
    if (!dlg.rect().contains(p->geometry())) problems << p->objectName() + " leaves the dialog";
  return problems;
}

std::unique_ptr<CDib> MakeImage(int nColorMode) {
  auto pDib = std::make_unique<CDib>(CSize(300, 200), nColorMode);
  std::fill(pDib->GetBits(), pDib->GetBits() + pDib->GetBitsSize(), BYTE{128});
  return pDib;
}

}  // namespace

class DialogTextFitTest : public QObject {
  Q_OBJECT

 private slots:
  void OptionsDialog_data() {
    QTest::addColumn<int>("colorMode");
    QTest::newRow("colour") << int(CM_COLOR);
    QTest::newRow("grey") << int(CM_GRAY);
  }
  void OptionsDialog() {
    QFETCH(int, colorMode);
    auto pImage = MakeImage(colorMode);
    COptionDlg dlg;
    dlg.m_pOriginal = pImage.get();
    dlg.m_WavImg.SetDefaultOptions();
    dlg.m_WavImg.SetImage(*pImage);
    dlg.OnInitDialog();
    QStringList problems = Clipped(dlg);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    // The texts a Preview and a size target write.
    dlg.OnPreview();
    dlg.m_comboTarget->setCurrentIndex(GOAL_SIZE);
    dlg.m_spinTarget->setValue(1234567.0);
    problems = Clipped(dlg);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
  }

  void AdvancedOptionsDialog() {
    CAdvanceOption dlg;
    dlg.m_WavImg.SetDefaultOptions();
    dlg.OnInitDialog();
    const QStringList problems = Clipped(dlg);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
  }

  void AboutBox() {
    CAboutDlg dlg;
    // Every window of the contact line the marquee shows.
    for (int i = 0; i < dlg.m_nContactLen; ++i) {
      dlg.OnTimer();
      const QStringList problems = Clipped(dlg);
      QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
  }
};

QTEST_MAIN(DialogTextFitTest)
#include "DialogTextFitTest.moc"
