// tests/gui/OptionDlgExtrasTest.cpp: what the options dialog offers beside its settings: the
// target and "Optimize settings" giving the goal, the dimmed preview after a change, the quality
// chart matching real compressions, and the tooltips on the terms.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>
#include <memory>

#include "codec/CWvtComp.h"
#include "dialogs/AdvanceOption.h"
#include "dialogs/OptionDlg.h"
#include "dialogs/QualityChart.h"
#include "image/CDib.h"
#include "support/MessageRecorder.h"

// Makes ENCODE_GOAL known to Qt's meta-type system, so it can be held in a QVariant.
Q_DECLARE_METATYPE(ENCODE_GOAL)

namespace {

// Builds a 24-bit colour image, three bytes per pixel. Each row starts at y times the stride,
// which may be larger than nWidth × 3.
std::unique_ptr<CDib> MakeImage(int nWidth, int nHeight) {
  auto pDib = std::make_unique<CDib>(CSize(nWidth, nHeight), CM_COLOR);
  for (int y = 0; y < nHeight; ++y) {
    BYTE* pRow = pDib->GetBits() + static_cast<std::size_t>(y) * pDib->GetStride();
    for (int x = 0; x < nWidth * 3; ++x)
      pRow[x] = static_cast<BYTE>((x * 11 + y * 5 + ((x * y) % 23) * 3) & 0xFF);
  }
  return pDib;
}

// A dialog on the image, initialised as when shown.
struct Dialog {
  // pImage is declared before dlg, so it is built first and destroyed after the dialog that keeps
  // a pointer to it.
  explicit Dialog(int nWidth = 300, int nHeight = 200) : pImage(MakeImage(nWidth, nHeight)) {
    dlg.m_pOriginal = pImage.get();
    // Default options are set before the image is given to the dialog.
    dlg.m_WavImg.SetDefaultOptions();
    dlg.m_WavImg.SetImage(*pImage);
  }
  std::unique_ptr<CDib> pImage;
  COptionDlg dlg;
};

// Every fixed flag except the keep. A non-optimised target expects this in nFixed, and an
// optimised one expects 0.
constexpr unsigned kAllButKeep = FIX_SAMPLE | FIX_BLOCK | FIX_WAVELET | FIX_SCHEMA | FIX_PRECISION;

// Grabs the part of the widget that the CRect covers, converted to left, top, width and height.
QImage Grab(QWidget& w, const CRect& rc) {
  return w.grab(QRect(rc.left, rc.top, rc.Width(), rc.Height())).toImage();
}

}  // namespace

class OptionDlgExtrasTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { qRegisterMetaType<ENCODE_GOAL>(); }

  // Columns: the combo index (which is also the goal kind), the spin value, the optimise check
  // box, then the expected fTarget, nFixed and nTune.
  void TargetControlsGiveTheGoal_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("optimize");
    QTest::addColumn<double>("target");
    QTest::addColumn<unsigned>("fixed");
    QTest::addColumn<int>("tune");
    // The tune expected whenever the row does not pick one.
    const int B = TUNE_BALANCED;
    QTest::newRow("settings") << int(GOAL_SETTINGS) << 0.0 << false << 0.0 << 0u << B;
    QTest::newRow("settings, optimized") << int(GOAL_SETTINGS) << 0.0 << true << 0.0 << 0u << B;
    QTest::newRow("settings, optimized for PSNR")
        << int(GOAL_SETTINGS) << 0.0 << true << 0.0 << 0u << int(TUNE_PSNR);
    // The 250 KB target becomes 256000 bytes, that is 250 × 1024.
    QTest::newRow("250 KB") << int(GOAL_SIZE) << 250.0 << false << 256000.0 << kAllButKeep << B;
    QTest::newRow("250 KB, optimized") << int(GOAL_SIZE) << 250.0 << true << 256000.0 << 0u << B;
    QTest::newRow("38.5 dB") << int(GOAL_PSNR) << 38.5 << false << 38.5 << kAllButKeep << B;
    QTest::newRow("41 dB, optimized") << int(GOAL_PSNR) << 41.0 << true << 41.0 << 0u << B;
    QTest::newRow("SSIM 0.93") << int(GOAL_SSIM) << 0.93 << false << 0.93 << kAllButKeep << B;
    QTest::newRow("SSIM 0.97, optimized for SSIM")
        << int(GOAL_SSIM) << 0.97 << true << 0.97 << 0u << int(TUNE_SSIM);
  }
  void TargetControlsGiveTheGoal() {
    QFETCH(int, kind);
    QFETCH(double, value);
    QFETCH(bool, optimize);
    QFETCH(double, target);
    QFETCH(unsigned, fixed);
    QFETCH(int, tune);
    MessageRecorder messages;
    ENCODE_GOAL goal;
    {
      Dialog d;
      d.dlg.OnInitDialog();
      d.dlg.m_comboTarget->setCurrentIndex(kind);
      QCOMPARE(d.dlg.m_spinTarget->isEnabled(), kind != GOAL_SETTINGS);
      // The value is set only when the spin box is enabled, which is for a real target.
      if (kind != GOAL_SETTINGS) d.dlg.m_spinTarget->setValue(value);
      // The tuning is only for an optimised file.
      QVERIFY(!d.dlg.m_comboTune->isEnabled());
      // A mouse click toggles the check box as a user would, firing its signals.
      if (optimize) QTest::mouseClick(d.dlg.m_checkOptimize, Qt::LeftButton);
      QCOMPARE(d.dlg.m_comboTune->isEnabled(), optimize);
      if (optimize) d.dlg.m_comboTune->setCurrentIndex(tune);
      // The OK button is found by its object name "IDOK".
      QTest::mouseClick(d.dlg.findChild<QPushButton*>("IDOK"), Qt::LeftButton);
      QCOMPARE(d.dlg.result(), int(QDialog::Accepted));
      goal = d.dlg.m_goal;
    }
    QCOMPARE(goal.nKind, kind);
    QCOMPARE(goal.fTarget, target);
    QCOMPARE(goal.bOptimize, optimize);
    QCOMPARE(goal.nFixed, fixed);
    QCOMPARE(goal.nTune, tune);
    // The next dialog given that goal shows it again.
    Dialog again;
    again.dlg.m_goal = goal;
    again.dlg.OnInitDialog();
    QCOMPARE(again.dlg.m_comboTarget->currentIndex(), kind);
    QCOMPARE(again.dlg.m_checkOptimize->isChecked(), optimize);
    QCOMPARE(again.dlg.m_comboTune->currentIndex(), tune);
    if (kind != GOAL_SETTINGS) QCOMPARE(again.dlg.m_spinTarget->value(), value);
    // No message box was shown along the way.
    QVERIFY(messages.Texts().empty());
  }

  // A size target is shown as the bits per pixel it gives this image, which the sample gets.
  void SizeTargetShowsBitsPerPixel() {
    // 512 × 512 = 262144 pixels.
    Dialog d(512, 512);
    d.dlg.OnInitDialog();
    QVERIFY(d.dlg.m_staticTargetInfo->text().isEmpty());
    d.dlg.m_comboTarget->setCurrentIndex(GOAL_SIZE);
    // 64 KB is 65536 bytes, or 524288 bits, over 262144 pixels, which gives 2.000 bits per pixel.
    d.dlg.m_spinTarget->setValue(64.0);  // 65536 bytes over 262144 pixels
    QCOMPARE(d.dlg.m_staticTargetInfo->text(), QStringLiteral("2.000 bits per pixel"));
    // The sample gets the same share: 65536 × 16384 / 262144 = 4096 bytes for a 128×128 sample.
    QCOMPARE(COptionDlg::SampleTargetBytes(65536.0, 512 * 512, 128 * 128), 4096.0);
  }

  // Preview toward a PSNR target shows the sample compressed to reach it, or why it cannot be
  // reached; never an old sample as if it answered the new question. (The synthetic image's hard
  // edges cap what the default precisions reach at about 15 dB.)
  void TargetPreviewReachesThePsnrOrSaysWhy() {
    MessageRecorder messages;
    Dialog d;
    d.dlg.OnInitDialog();
    // A first preview from the settings makes sure a sample exists before the target changes.
    d.dlg.OnPreview();
    QVERIFY(d.dlg.m_pCompSample != nullptr);
    auto* pRatio = d.dlg.findChild<QLabel*>("IDC_RATIO");
    d.dlg.m_comboTarget->setCurrentIndex(GOAL_PSNR);
    d.dlg.m_spinTarget->setValue(12.0);
    d.dlg.OnPreview();
    QVERIFY(!d.dlg.IsPreviewStale());
    QVERIFY2(d.dlg.m_pCompSample != nullptr, qPrintable(pRatio->text()));
    QVERIFY(pRatio->text().startsWith(QStringLiteral("Compression Ratio: ")));
    const QString strPsnr = d.dlg.findChild<QLabel*>("IDC_PSNR")->text();
    // section(':', 1) takes the text after the first colon. Parsed as a number, it must reach the
    // target.
    QVERIFY2(strPsnr.section(':', 1).trimmed().toDouble() >= 12.0, qPrintable(strPsnr));

    // 30 dB is above what this image reaches, so the old sample is dropped and the ratio label
    // explains why in dB.
    d.dlg.m_spinTarget->setValue(30.0);
    d.dlg.OnPreview();
    QVERIFY(!d.dlg.IsPreviewStale());
    QVERIFY(d.dlg.m_pCompSample == nullptr);
    QVERIFY2(pRatio->text().contains(QStringLiteral("dB")), qPrintable(pRatio->text()));
  }

  void ChangeAfterPreviewDimsIt_data() {
    QTest::addColumn<QString>("change");
    for (const char* p : {"slider", "edit box", "wavelet", "sample mode", "reset", "marker",
                          "target", "optimize", "advanced"})
      QTest::newRow(p) << QString::fromLatin1(p);
  }
  void ChangeAfterPreviewDimsIt() {
    QFETCH(QString, change);
    MessageRecorder messages;
    Dialog d(512, 512);
    d.dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d.dlg));
    auto* pPsnr = d.dlg.findChild<QLabel*>("IDC_PSNR");
    auto* pRatio = d.dlg.findChild<QLabel*>("IDC_RATIO");
    // Nothing to dim before the first Preview.
    d.dlg.m_sliderKeep0->setValue(300);
    QVERIFY(!d.dlg.IsPreviewStale());
    QTest::mouseClick(d.dlg.findChild<QPushButton*>("IDC_PREVIEW"), Qt::LeftButton);
    QVERIFY(!d.dlg.IsPreviewStale());
    QVERIFY(pPsnr->isEnabled() && pRatio->isEnabled());
    // The sample area is captured fresh, to compare with how it looks after the change.
    const QImage fresh = Grab(d.dlg, d.dlg.m_rcCompSample);

    if (change == "slider") {
      QTest::keyClick(d.dlg.m_sliderKeep1, Qt::Key_Right);
    } else if (change == "edit box") {
      QTest::keyClick(d.dlg.m_editKeep2, Qt::Key_Backspace);
    } else if (change == "wavelet") {
      QTest::mouseClick(d.dlg.findChild<QRadioButton*>("IDC_STD_HAAR"), Qt::LeftButton);
    } else if (change == "sample mode") {
      QTest::mouseClick(d.dlg.findChild<QRadioButton*>("IDC_H1V1"), Qt::LeftButton);
    } else if (change == "reset") {
      QTest::mouseClick(d.dlg.findChild<QPushButton*>("IDC_RESET"), Qt::LeftButton);
    } else if (change == "marker") {
      // The centre of the marker rectangle. The drag moves it by (9, 4).
      const QPoint from((d.dlg.m_rcMarker.left + d.dlg.m_rcMarker.right) / 2,
                        (d.dlg.m_rcMarker.top + d.dlg.m_rcMarker.bottom) / 2);
      QTest::mousePress(&d.dlg, Qt::LeftButton, Qt::NoModifier, from);
      // The move event is built with the left button held, so the dialog sees a drag and not a
      // hover.
      QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(9, 4)),
                       d.dlg.mapToGlobal(QPointF(from + QPoint(9, 4))), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&d.dlg, &move);
      QTest::mouseRelease(&d.dlg, Qt::LeftButton, Qt::NoModifier, from + QPoint(9, 4));
    } else if (change == "target") {
      d.dlg.m_comboTarget->setCurrentIndex(GOAL_PSNR);
    } else if (change == "optimize") {
      QTest::mouseClick(d.dlg.m_checkOptimize, Qt::LeftButton);
    } else if (change == "advanced") {
      // The hook replaces showing the advanced dialog: it sets the block slider to 8 and presses
      // OK. The previous hook is restored afterwards.
      auto prev = CAdvanceOption::SetExecHook([](CAdvanceOption& adv) {
        adv.m_sliderBlock->setValue(8);
        adv.OnOK();
        return adv.result();
      });
      QTest::mouseClick(d.dlg.findChild<QPushButton*>("IDC_ADVANCED_OPTION"), Qt::LeftButton);
      CAdvanceOption::SetExecHook(prev);
    }
    // After any change the preview is stale: the PSNR and ratio labels are disabled and the sample
    // area looks different.
    QVERIFY(d.dlg.IsPreviewStale());
    QVERIFY(!pPsnr->isEnabled() && !pRatio->isEnabled());
    QVERIFY(Grab(d.dlg, d.dlg.m_rcCompSample) != fresh);

    // The next Preview is current again (with the settings as chosen, for comparison).
    d.dlg.m_comboTarget->setCurrentIndex(GOAL_SETTINGS);
    d.dlg.m_checkOptimize->setChecked(false);
    QTest::mouseClick(d.dlg.findChild<QPushButton*>("IDC_PREVIEW"), Qt::LeftButton);
    QVERIFY(!d.dlg.IsPreviewStale());
    QVERIFY(pPsnr->isEnabled() && pRatio->isEnabled());
  }

  // The chart opens where it covers none of the dialog's buttons, and a point under the
  // pointer tells its size (as people read it and in bytes), bits per pixel and PSNR.
  void ChartLeavesTheButtonsFreeAndTellsItsPoints() {
    MessageRecorder messages;
    Dialog d(150, 90);
    d.dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d.dlg));
    QStringList covered;
    QString strText;
    // The chart hook runs instead of showing the chart. It collects every visible button whose
    // screen rectangle meets the chart's frame, then returns Rejected so nothing changes.
    auto prev = COptionDlg::SetChartHook([&](CQualityChart& chart) {
      const QRect rcChart = chart.frameGeometry();
      for (const QPushButton* pButton : d.dlg.findChildren<QPushButton*>()) {
        const QRect rcButton(pButton->mapToGlobal(QPoint(0, 0)), pButton->size());
        if (pButton->isVisible() && rcChart.intersects(rcButton)) covered << pButton->text();
      }
      // The first point's text is checked for its byte count, bits per pixel and dB parts.
      if (!chart.GetPoints().empty()) strText = chart.PointText(chart.GetPoints().front());
      return int(QDialog::Rejected);
    });
    QTest::mouseClick(d.dlg.m_buttonChart, Qt::LeftButton);
    COptionDlg::SetChartHook(prev);
    QVERIFY2(covered.isEmpty(), qPrintable(covered.join(", ")));
    QVERIFY2(strText.contains(QStringLiteral(" bytes)")) &&
                 strText.contains(QStringLiteral(" bpp")) &&
                 strText.contains(QStringLiteral(" dB")),
             qPrintable(strText));
  }

  // Every point is the compression of the whole image at its keep; clicking one sets the keeps.
  void ChartPointsMatchCompressions() {
    MessageRecorder messages;
    Dialog d(150, 90);
    d.dlg.OnInitDialog();
    std::vector<CHART_POINT> points;
    QPointF clicked;
    // The hook records the points, clicks the one with keep 250 at its drawn position, and returns
    // the chart's result to the dialog.
    auto prev = COptionDlg::SetChartHook([&](CQualityChart& chart) {
      points = chart.GetPoints();
      for (std::size_t i = 0; i < points.size(); ++i) {
        if (points[i].nKeep == 250) clicked = chart.PointPosition(i);
      }
      // Without a 250 point there is nothing to click, so the chart is rejected.
      if (clicked.isNull()) return int(QDialog::Rejected);
      QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, clicked.toPoint());
      return chart.result();
    });
    QTest::mouseClick(d.dlg.m_buttonChart, Qt::LeftButton);
    COptionDlg::SetChartHook(prev);

    // One point per keep in the sweep around the current keep of 40.
    QCOMPARE(points.size(), CQualitySweep::SweepKeeps(40).size());
    bool bCurrent = false;
    for (const CHART_POINT& p : points) {
      bCurrent = bCurrent || p.nKeep == 40;
      CDib copy;
      // Each point compresses its own copy of the image. The PSNR is then taken between the
      // original image and that copy.
      copy = *d.pImage;
      CWavImg settings = d.dlg.m_WavImg;
      settings.m_fKeep[0] = static_cast<float>(p.nKeep) / 10.0f;
      // For nKeep = 250: (5000 + 40) / 80 = 63, which matches the colour sliders checked below.
      const int nColour = (2 * 10 * p.nKeep + 40) / 80;  // 10 : 40 kept, rounded half up
      settings.m_fKeep[1] = settings.m_fKeep[2] =
          static_cast<float>(std::min(1000, std::max(1, nColour))) / 10.0f;
      CWvtComp codec(&copy, settings);
      QVERIFY(codec.Compress() != 0);
      QCOMPARE(p.nFileSize, codec.GetFileSize());
      QCOMPARE(p.fPsnr, d.pImage->GetPsnr(copy));
    }
    QVERIFY(bCurrent);
    QVERIFY(!clicked.isNull());
    // Clicking the 250 point set the luminance keep to 250 and both colour keeps to 63.
    QCOMPARE(d.dlg.m_sliderKeep0->value(), 250);
    QCOMPARE(d.dlg.m_sliderKeep1->value(), 63);
    QCOMPARE(d.dlg.m_sliderKeep2->value(), 63);
    QCOMPARE(d.dlg.m_editKeep0->text(), QStringLiteral("250"));
    QVERIFY(messages.Texts().empty());
  }

  // The terms a new user meets carry a sentence each.
  void TermsHaveTooltips() {
    Dialog d;
    d.dlg.OnInitDialog();
    QStringList missing;
    for (const char* pszName : {"IDC_H1V1", "IDC_H2V1", "IDC_H2V2", "IDC_STD_HAAR",
                                "IDC_NONSTD_HAAR", "IDC_DAUB4", "IDC_DAUB6", "IDC_DAUB8"}) {
      auto* p = d.dlg.findChild<QRadioButton*>(pszName);
      if (!p || p->toolTip().isEmpty()) missing << pszName;
    }
    for (const char* pszName : {"IDC_COLOR_SPACE1", "IDC_COLOR_SPACE2"}) {
      auto* p = d.dlg.findChild<QLabel*>(pszName);
      if (!p || p->toolTip().isEmpty()) missing << pszName;
    }
    // The "GrayScale" label is found by its text.
    for (QLabel* p : d.dlg.findChildren<QLabel*>())
      if (p->text() == "GrayScale" && p->toolTip().isEmpty()) missing << "GrayScale";
    CAdvanceOption adv;
    adv.m_WavImg = d.dlg.m_WavImg;
    // The advanced dialog gets a copy of the main dialog's settings before its controls are set
    // up.
    adv.OnInitDialog();
    for (const char* pszName : {"IDC_ONE_STEP", "IDC_BY_SUBBAND", "IDC_BY_SUBBAND_SPACE"}) {
      auto* p = adv.findChild<QRadioButton*>(pszName);
      if (!p || p->toolTip().isEmpty()) missing << pszName;
    }
    // Each column has a gray and a colour spin box, and each needs a tooltip.
    for (int j = 0; j < CAdvanceOption::kColumns; ++j) {
      if (adv.m_spinGray[j]->toolTip().isEmpty()) missing << QStringLiteral("gray %1").arg(j);
      if (adv.m_spinColor[j]->toolTip().isEmpty()) missing << QStringLiteral("color %1").arg(j);
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
  }
};

// Provides main: it creates the application object and runs every private slot.
QTEST_MAIN(OptionDlgExtrasTest)
#include "OptionDlgExtrasTest.moc"
