// tests/gui/AdvanceOptionTest.cpp: the advanced options dialog on the offscreen platform: one
// column per subband, the colour row only for colour images, and what OK and Cancel store.
#include <QButtonGroup>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>
#include <cstring>

#include "codec/CWavImg.h"
#include "dialogs/AdvanceOption.h"

namespace {

// Entry j of row r is 100r + j + 1; for example, row 0 entry 2 is 3 and row 1 entry 2 is 103.
CWavImg Settings(int nColorMode, int nBlockSize) {
  CWavImg w;
  w.SetDefaultOptions();
  w.m_nColorMode = nColorMode;
  w.m_nWidth = 300;
  w.m_nHeight = 200;
  w.m_nBlockSize = nBlockSize;
  w.m_nEntropySchema = ES_BY_SUBBAND;
  // Distinct precisions, so a value in the wrong place shows.
  for (int r = 0; r < 2; ++r)
    for (int j = 0; j < PRECISION_ROW; ++j)
      w.m_Precision[r][j] = static_cast<BYTE>(100 * r + j + 1);
  return w;
}

// isVisibleTo checks visibility relative to the dialog, so a box counts when the dialog would show
// it.
int VisibleColumns(const CAdvanceOption& dlg, const std::array<QSpinBox*, 12>& row) {
  int n = 0;
  for (QSpinBox* pSpin : row) n += pSpin->isVisibleTo(&dlg) ? 1 : 0;
  return n;
}

}  // namespace

class AdvanceOptionTest : public QObject {
  Q_OBJECT

 private slots:
  void ColumnsFollowTheBlockSize_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("columns");
    // Slider position p means block size 1 << p and p + 1 columns: position 2 gives block 4 and 3
    // columns.
    QTest::newRow("4") << 2 << 3;
    QTest::newRow("64") << 6 << 7;
    QTest::newRow("2048") << 11 << 12;
  }

  void ColumnsFollowTheBlockSize() {
    QFETCH(int, position);
    QFETCH(int, columns);
    CAdvanceOption dlg;
    dlg.m_WavImg = Settings(CM_COLOR, 64);
    dlg.show();
    // m_WavImg is assigned before show(), and these checks expect the controls to reflect it:
    // block 64 is slider position 6, with 7 columns.
    QCOMPARE(dlg.m_sliderBlock->value(), 6);
    QCOMPARE(VisibleColumns(dlg, dlg.m_spinGray), 7);
    QCOMPARE(dlg.m_groupSchema->checkedId(), ES_BY_SUBBAND);

    dlg.m_sliderBlock->setValue(position);
    QCOMPARE(VisibleColumns(dlg, dlg.m_spinGray), columns);
    QCOMPARE(VisibleColumns(dlg, dlg.m_spinColor), columns);
    // Moving the slider updates the block size in m_WavImg at once, before OK is pressed.
    QCOMPARE(dlg.m_WavImg.m_nBlockSize, 1 << position);
    for (int j = 0; j < columns; ++j) {
      QCOMPARE(dlg.m_spinGray[j]->value(), j + 1);
      QCOMPARE(dlg.m_spinColor[j]->value(), 100 + j + 1);
    }
  }

  void GreyscaleShowsOneRowAndStoresOnlyRowZero() {
    CAdvanceOption dlg;
    const CWavImg before = Settings(CM_GRAY, 16);
    dlg.m_WavImg = before;
    dlg.show();
    // A grey image with block 16 shows 5 columns of row 0 and none of row 1.
    QCOMPARE(VisibleColumns(dlg, dlg.m_spinGray), 5);
    QCOMPARE(VisibleColumns(dlg, dlg.m_spinColor), 0);

    dlg.m_spinGray[2]->setValue(7);
    dlg.m_spinColor[2]->setValue(9);  // hidden: must not be stored
    QTest::mouseClick(dlg.findChild<QPushButton*>("IDOK"), Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    // Entry 2 of row 0 takes the edit; row 1 is compared whole against the settings from before.
    QCOMPARE(int(dlg.m_WavImg.m_Precision[0][2]), 7);
    QCOMPARE(std::memcmp(dlg.m_WavImg.m_Precision[1], before.m_Precision[1], PRECISION_ROW), 0);
  }

  // Spin box edits are dropped when the slider moves. At position 7 the boxes show the stored
  // values again: 4 for row 0 entry 3, and 102 for row 1 entry 1.
  void MovingTheSliderRestoresStoredPrecisions() {
    CAdvanceOption dlg;
    dlg.m_WavImg = Settings(CM_COLOR, 64);
    dlg.show();
    dlg.m_spinGray[3]->setValue(200);
    dlg.m_spinColor[1]->setValue(201);
    dlg.m_sliderBlock->setValue(7);
    QCOMPARE(dlg.m_spinGray[3]->value(), 4);
    QCOMPARE(dlg.m_spinColor[1]->value(), 102);
  }

  // OK with block size 16 stores subbands 0 ... 4 of both rows, the block size and the schema,
  // and leaves every other precision alone.
  void OkStoresTheVisibleSubbands() {
    CAdvanceOption dlg;
    const CWavImg before = Settings(CM_COLOR, 64);
    dlg.m_WavImg = before;
    dlg.show();
    // Position 4 gives block 16, so only entries 0 to 4 are visible. All 12 boxes are set anyway,
    // including the hidden ones.
    dlg.m_sliderBlock->setValue(4);
    for (int j = 0; j < 12; ++j) {
      dlg.m_spinGray[j]->setValue(50 + j);
      dlg.m_spinColor[j]->setValue(150 + j);
    }
    QTest::mouseClick(dlg.findChild<QRadioButton*>("IDC_BY_SUBBAND_SPACE"), Qt::LeftButton);
    QTest::mouseClick(dlg.findChild<QPushButton*>("IDOK"), Qt::LeftButton);

    const CWavImg& w = dlg.m_WavImg;
    QCOMPARE(w.m_nBlockSize, 16);
    QCOMPARE(w.m_nEntropySchema, ES_BY_SUBBAND_SPACE);
    for (int j = 0; j < PRECISION_ROW; ++j) {
      // Entries up to 4 take the new values (50 + j in row 0, 150 + j in row 1); every later entry
      // keeps its earlier value.
      QCOMPARE(int(w.m_Precision[0][j]), j <= 4 ? 50 + j : int(before.m_Precision[0][j]));
      QCOMPARE(int(w.m_Precision[1][j]), j <= 4 ? 150 + j : int(before.m_Precision[1][j]));
    }
  }

  void SpinBoxesKeepTheirRange() {
    CAdvanceOption dlg;
    dlg.m_WavImg = Settings(CM_COLOR, 64);
    dlg.show();
    QSpinBox* pSpin = dlg.m_spinGray[0];
    // The box's range is 1 to 255, so 0 is clamped to 1 and 300 to 255.
    pSpin->setValue(0);
    QCOMPARE(pSpin->value(), 1);
    pSpin->setValue(300);
    QCOMPARE(pSpin->value(), 255);
    // The test pins both the name and the id properties attached to the boxes.
    QCOMPARE(pSpin->property("editName").toString(), QStringLiteral("IDC_EDIT_GRAY0"));
    QCOMPARE(dlg.m_spinColor[11]->property("editId").toInt(), 1077);
  }

  void CancelStoresNothing() {
    CAdvanceOption dlg;
    const CWavImg before = Settings(CM_COLOR, 64);
    dlg.m_WavImg = before;
    dlg.show();
    dlg.m_spinGray[0]->setValue(9);
    QTest::mouseClick(dlg.findChild<QPushButton*>("IDCANCEL"), Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    // The whole precision array, both rows, is compared byte for byte.
    QCOMPARE(std::memcmp(dlg.m_WavImg.m_Precision, before.m_Precision, sizeof before.m_Precision),
             0);
  }

  // Controls sit where the template puts them: dialog units times 1.5 and 1.625.
  void LayoutFollowsTheTemplate() {
    CAdvanceOption dlg;
    dlg.m_WavImg = Settings(CM_COLOR, 64);
    // The dialog is never shown here; the sizes checked are the ones it has right after
    // construction.
    QCOMPARE(dlg.size(), QSize(609, 322));
    QCOMPARE(dlg.findChild<QPushButton*>("IDOK")->geometry(), QRect(473, 18, 114, 23));
    QCOMPARE(dlg.m_sliderBlock->geometry(), QRect(35, 23, 395, 28));
    QCOMPARE(dlg.m_spinColor[11]->geometry(), QRect(533, 184, 41, 20));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Advanced Options"));
  }
};

// QTEST_MAIN creates the application and runs each private slot, feeding every test from its _data
// slot of the same name.
QTEST_MAIN(AdvanceOptionTest)
#include "AdvanceOptionTest.moc"
