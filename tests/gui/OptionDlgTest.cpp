// tests/gui/OptionDlgTest.cpp: the compression options dialog on the offscreen platform: sample
// fit and region, marker drags, slider and edit box, validation, Preview, Reset, Cancel, and a
// whole compression of a photograph through the dialog and the document.
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>
#include <cstring>
#include <memory>

#include "app/OndrelDoc.h"
#include "codec/CWvtComp.h"
#include "dialogs/AdvanceOption.h"
#include "dialogs/OptionDlg.h"
#include "image/CDib.h"
#include "support/MessageRecorder.h"
#include "support/TestPaths.h"

namespace {

// A textured image: every pixel differs from its neighbours, so a wrong region shows.
std::unique_ptr<CDib> MakeImage(int nWidth, int nHeight, int nColorMode = CM_COLOR) {
  // Rows are reached through GetStride, so only the nWidth * nBytes pixel bytes of each row get
  // the pattern, and any row padding is left as the constructor set it.
  auto pDib = std::make_unique<CDib>(CSize(nWidth, nHeight), nColorMode);
  const int nBytes = nColorMode == CM_COLOR ? 3 : 1;
  for (int y = 0; y < nHeight; ++y) {
    // The row index is widened to std::size_t before the multiply, so the offset of a late row
    // cannot overflow int.
    BYTE* pRow = pDib->GetBits() + static_cast<std::size_t>(y) * pDib->GetStride();
    for (int x = 0; x < nWidth * nBytes; ++x)
      pRow[x] = static_cast<BYTE>((x * 13 + y * 7 + ((x ^ y) & 31)) & 0xFF);
  }
  return pDib;
}

// Every byte is set, padding included, so each channel is value; MarkerInvertsThePreview relies on
// grey 100 showing as 155 where inverted, since 255 - 100 = 155.
std::unique_ptr<CDib> MakeFlat(int nWidth, int nHeight, BYTE value) {
  auto pDib = std::make_unique<CDib>(CSize(nWidth, nHeight), CM_COLOR);
  std::memset(pDib->GetBits(), value, pDib->GetBitsSize());
  return pDib;
}

// Defaults come first and SetImage second, so the settings describe this image's size and mode;
// PreviewMatchesAnIndependentCompression later checks that m_nWidth still holds the original's
// width.
CWavImg OptionsFor(const CDib& dib) {
  CWavImg w;
  w.SetDefaultOptions();
  w.SetImage(dib);
  return w;
}

// The region of the original, copied the way the dialog must copy it.
std::unique_ptr<CDib> Cut(const CDib& original, const CRect& rc) {
  // The copy has the region's size and the original's colour mode, so SamePixels can compare it
  // byte for byte with the dialog's sample.
  auto pDib = std::make_unique<CDib>(rc.Size(), original.GetColorMode());
  original.CopyRectTo(pDib.get(), rc);
  return pDib;
}

// The sizes are checked before memcmp, and && stops at the first mismatch, so memcmp never reads
// past the shorter buffer; row padding bytes take part in the comparison too.
bool SamePixels(const CDib& a, const CDib& b) {
  return a.GetImageSize() == b.GetImageSize() && a.GetBitsSize() == b.GetBitsSize() &&
         std::memcmp(a.GetBits(), b.GetBits(), a.GetBitsSize()) == 0;
}

// The move event is built by hand so that the held buttons can be passed; the changed button is
// NoButton because a move presses or releases nothing.
void Move(QWidget* pWidget, QPoint pos, Qt::MouseButtons buttons) {
  QMouseEvent event(QEvent::MouseMove, QPointF(pos), pWidget->mapToGlobal(QPointF(pos)),
                    Qt::NoButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(pWidget, &event);
}

// A drag with the left button: press at from, then moves in steps of (dx, dy).
void Drag(QWidget* pWidget, QPoint from, int dx, int dy, int nSteps) {
  // The release happens where the last move ended, so the total offset is nSteps * (dx, dy); three
  // steps of (7, 5) move by (21, 15).
  QTest::mousePress(pWidget, Qt::LeftButton, Qt::NoModifier, from);
  QPoint pos = from;
  for (int i = 0; i < nSteps; ++i) {
    pos += QPoint(dx, dy);
    Move(pWidget, pos, Qt::LeftButton);
  }
  QTest::mouseRelease(pWidget, Qt::LeftButton, Qt::NoModifier, pos);
}

QPoint Centre(const CRect& rc) {
  return QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

QRect ToQRect(const CRect& rc) { return QRect(rc.left, rc.top, rc.Width(), rc.Height()); }

// Records the regions repainted on a widget.
class PaintSpy : public QObject {
 public:
  explicit PaintSpy(QWidget* pWidget) { pWidget->installEventFilter(this); }
  QRegion m_region;

 protected:
  bool eventFilter(QObject*, QEvent* pEvent) override {
    // Each paint event's region is added to the union; returning false lets the widget still paint
    // normally.
    if (pEvent->type() == QEvent::Paint) m_region += static_cast<QPaintEvent*>(pEvent)->region();
    return false;
  }
};

// Labels are found by object name, such as "IDC_PSNR".
QString Text(const COptionDlg& dlg, const char* pszName) {
  return dlg.findChild<QLabel*>(pszName)->text();
}

}  // namespace

// Each private slot runs as one test; a slot ending in _data supplies the rows for the test of the
// same name.
class OptionDlgTest : public QObject {
  Q_OBJECT

 private slots:
  // In these rows a side of 100 gives a region span of 99 from 0, and a longer side gives a 128
  // span starting at (side - 128) / 2, e.g. (500 - 128) / 2 = 186 and (1000 - 128) / 2 = 436; the
  // cursor column is the shape expected over the marker.
  void SampleFitsTheImage_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("fit");
    QTest::addColumn<QRect>("region");  // left, top, width, height in image pixels
    QTest::addColumn<int>("cursor");
    QTest::newRow("100x100") << 100 << 100 << int(COptionDlg::SAMPLE_WHOLE) << QRect(0, 0, 99, 99)
                             << int(Qt::ArrowCursor);
    QTest::newRow("100x500") << 100 << 500 << int(COptionDlg::SAMPLE_ROWS) << QRect(0, 186, 99, 128)
                             << int(Qt::SizeVerCursor);
    QTest::newRow("1000x100") << 1000 << 100 << int(COptionDlg::SAMPLE_COLUMNS)
                              << QRect(436, 0, 128, 99) << int(Qt::SizeHorCursor);
    QTest::newRow("512x512") << 512 << 512 << int(COptionDlg::SAMPLE_BLOCK)
                             << QRect(192, 192, 128, 128) << int(Qt::SizeAllCursor);
  }

  void SampleFitsTheImage() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, fit);
    QFETCH(QRect, region);
    QFETCH(int, cursor);
    // The recorder collects every message the dialog shows; each test that holds one expects its
    // texts to stay empty unless a refusal is being tested.
    MessageRecorder messages;
    auto pOriginal = MakeImage(width, height);
    COptionDlg dlg;
    dlg.m_pOriginal = pOriginal.get();
    dlg.m_WavImg = OptionsFor(*pOriginal);
    // The fit, region, marker and sample are read straight after show, so the dialog must have
    // computed them by the time show returns.
    dlg.show();

    QCOMPARE(dlg.m_nSampleFit, fit);
    const CRect& rc = dlg.m_rcRegion;
    QCOMPARE(QRect(rc.left, rc.top, rc.Width(), rc.Height()), region);
    QVERIFY(dlg.m_pSample);
    QCOMPARE(dlg.m_pSample->GetImageSize(), CSize(region.width(), region.height()));
    QVERIFY(SamePixels(*dlg.m_pSample, *Cut(*pOriginal, rc)));
    QVERIFY(COptionDlg::IsInside(dlg.m_rcMarker, dlg.m_rcPreview));
    QVERIFY(messages.Texts().empty());

    // The test takes (100, 80) to lie on the marker, where the cursor tells which way it can move,
    // and (100, 300) to lie outside it.
    Move(&dlg, QPoint(100, 80), Qt::NoButton);
    QCOMPARE(int(dlg.cursor().shape()), cursor);
    Move(&dlg, QPoint(100, 300), Qt::NoButton);
    QCOMPARE(int(dlg.cursor().shape()), int(Qt::ArrowCursor));

    // The sample is drawn at its natural size, centred in its 128 x 128 rectangle.
    QImage shot = dlg.grab().toImage();
    // The 128 x 128 sample rectangle is centred at (84, 226); a region 128 wide starts at x0 = 84
    // - 64 = 20, one 99 wide at 84 - 49 = 35.
    const int x0 = 84 - region.width() / 2, y0 = 226 - region.height() / 2;
    // The top-left pixel on screen is the last stored row, because the rows are stored bottom-up;
    // the bytes are in B, G, R order, so index 2 is red.
    const BYTE* pTopLeft =
        dlg.m_pSample->GetBits() +
        static_cast<std::size_t>(region.height() - 1) * dlg.m_pSample->GetStride();
    QCOMPARE(shot.pixel(x0, y0), qRgb(pTopLeft[2], pTopLeft[1], pTopLeft[0]));
  }

  // Dragging the marker moves the sample over the image, only along the axes the fit allows,
  // and never out of the preview.
  void DragMovesTheSample_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("100x100") << 100 << 100;
    QTest::newRow("100x500") << 100 << 500;
    QTest::newRow("1000x100") << 1000 << 100;
    QTest::newRow("512x512") << 512 << 512;
  }

  void DragMovesTheSample() {
    QFETCH(int, width);
    QFETCH(int, height);
    MessageRecorder messages;
    auto pOriginal = MakeImage(width, height);
    COptionDlg dlg;
    dlg.m_pOriginal = pOriginal.get();
    dlg.m_WavImg = OptionsFor(*pOriginal);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const CRect markerBefore = dlg.m_rcMarker;
    const CRect regionBefore = dlg.m_rcRegion;
    // The sample can only move along a side longer than the 128-pixel sample, so only that axis is
    // expected to follow the drag.
    const bool bAcross = width > 128, bDown = height > 128;

    // The spy is installed after the window is exposed, so it records only the paints the drag
    // causes.
    PaintSpy spy(&dlg);
    Drag(&dlg, Centre(dlg.m_rcMarker), 7, 5, 3);
    // Repaints requested during the drag are queued, so they are flushed here before the spy is
    // read.
    QApplication::processEvents();
    const CRect& m = dlg.m_rcMarker;
    QCOMPARE(m.left - markerBefore.left, bAcross ? 21 : 0);
    QCOMPARE(m.top - markerBefore.top, bDown ? 15 : 0);
    QCOMPARE(m.Size(), markerBefore.Size());
    if (bAcross || bDown) {
      // The region's corner follows from the marker's offset into the preview, origin (20, 22),
      // times the scale, rounded: a marker left of 41 at scale 2.0 gives a region left of 42.
      QCOMPARE(dlg.m_rcRegion.left,
               bAcross ? int((m.left - 20) * dlg.m_dScaleX + 0.5) : regionBefore.left);
      QCOMPARE(dlg.m_rcRegion.top,
               bDown ? int((m.top - 22) * dlg.m_dScaleY + 0.5) : regionBefore.top);
      // Only the marker's old and new places and the sample were repainted.
      QVERIFY(!spy.m_region.isEmpty());
      // These two preview points must not be repainted, and the compressed sample's rectangle must
      // not be repainted whole.
      QVERIFY(!spy.m_region.contains(QPoint(21, 23)));
      QVERIFY(!spy.m_region.contains(QPoint(359, 141)));
      QVERIFY(!spy.m_region.contains(ToQRect(dlg.m_rcCompSample)));
    } else {
      // With the whole image as the sample there is nothing to move, so the drag must leave the
      // region alone and cause no painting.
      QCOMPARE(dlg.m_rcRegion, regionBefore);
      QVERIFY(spy.m_region.isEmpty());
    }
    // The size stays the same while the pixels are cut again at the new place.
    QCOMPARE(dlg.m_pSample->GetImageSize(), regionBefore.Size());
    QVERIFY(SamePixels(*dlg.m_pSample, *Cut(*pOriginal, dlg.m_rcRegion)));

    // Far beyond every edge: the marker stays inside the preview, the sample inside the image.
    Drag(&dlg, Centre(dlg.m_rcMarker), 40, 30, 20);
    Drag(&dlg, Centre(dlg.m_rcMarker), -40, -30, 20);
    QVERIFY(COptionDlg::IsInside(dlg.m_rcMarker, dlg.m_rcPreview));
    const CRect& r = dlg.m_rcRegion;
    // A side of 100 gives a region 99 wide from 0, so right is at most width - 1 here.
    QVERIFY(r.left >= 0 && r.top >= 0 && r.right <= width - 1 && r.bottom <= height - 1);
    QCOMPARE(r.Size(), regionBefore.Size());
    QVERIFY(SamePixels(*dlg.m_pSample, *Cut(*pOriginal, r)));
    QVERIFY(messages.Texts().empty());
  }

  // The marker inverts what lies under it; the preview elsewhere shows the image.
  void MarkerInvertsThePreview() {
    auto pOriginal = MakeFlat(512, 512, 100);
    COptionDlg dlg;
    dlg.m_pOriginal = pOriginal.get();
    dlg.m_WavImg = OptionsFor(*pOriginal);
    dlg.show();
    QImage shot = dlg.grab().toImage();
    const CRect& m = dlg.m_rcMarker;
    // A marker border pixel shows the inverted grey; if the corner were drawn by both edges, it
    // would be inverted twice and read 100.
    QCOMPARE(shot.pixel(m.left + 3, m.top), qRgb(155, 155, 155));
    QCOMPARE(shot.pixel(m.left, m.top), qRgb(155, 155, 155));  // corners once, not twice
    QCOMPARE(shot.pixel(m.right, m.bottom), qRgb(155, 155, 155));
    QCOMPARE(shot.pixel(25, (m.top + m.bottom) / 2), qRgb(155, 155, 155));  // guide line
    // Three pixels inside the corner lies inside the marker but off its border, so the image is
    // shown unchanged.
    QCOMPARE(shot.pixel(m.left + 3, m.top + 3), qRgb(100, 100, 100));
    QCOMPARE(shot.pixel(25, 25), qRgb(100, 100, 100));
  }

  void SliderAndEditBoxFollowEachOther() {
    MessageRecorder messages;
    auto pOriginal = MakeImage(200, 150);
    COptionDlg dlg;
    dlg.m_pOriginal = pOriginal.get();
    dlg.m_WavImg = OptionsFor(*pOriginal);
    dlg.show();
    // Each box shows its keep percentage times ten, so the default keep values of 4.0 and 1.0
    // appear as 40 and 10.
    QCOMPARE(dlg.m_editKeep0->text(), QStringLiteral("40"));
    QCOMPARE(dlg.m_editKeep1->text(), QStringLiteral("10"));

    // Moving one slider updates only its own box; the other rows keep their values.
    dlg.m_sliderKeep0->setValue(250);
    QCOMPARE(dlg.m_editKeep0->text(), QStringLiteral("250"));
    QCOMPARE(dlg.m_sliderKeep1->value(), 10);

    // The selection makes the typed digits replace "10" rather than add to it.
    dlg.m_editKeep2->selectAll();
    QTest::keyClicks(dlg.m_editKeep2, "333");
    QCOMPARE(dlg.m_sliderKeep2->value(), 333);
    // The box refuses the non-digits as they are typed, with no message, so "333" stays.
    QTest::keyClicks(dlg.m_editKeep2, "x-");  // not digits: refused as typed
    QCOMPARE(dlg.m_editKeep2->text(), QStringLiteral("333"));

    // UpdateOptions divides each box by ten: 250 gives 25.0, 10 gives 1.0 and 333 gives 33.3.
    QVERIFY(dlg.UpdateOptions());
    QCOMPARE(dlg.m_WavImg.m_fKeep[0], 25.0f);
    QCOMPARE(dlg.m_WavImg.m_fKeep[1], 1.0f);
    QCOMPARE(dlg.m_WavImg.m_fKeep[2], 33.3f);
    QVERIFY(messages.Texts().empty());
  }

  // 0 and 1001 lie just outside 1 to 1000, and the empty box is no integer at all, so each row has
  // its own message.
  void InvalidKeepValueIsRefused_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("0") << "0"
                       << "Please enter an integer between 1 and 1000.";
    QTest::newRow("1001") << "1001"
                          << "Please enter an integer between 1 and 1000.";
    QTest::newRow("empty") << ""
                           << "Please enter an integer.";
  }

  void InvalidKeepValueIsRefused() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    MessageRecorder messages;
    auto pOriginal = MakeImage(200, 150);
    COptionDlg dlg;
    dlg.m_pOriginal = pOriginal.get();
    dlg.m_WavImg = OptionsFor(*pOriginal);
    dlg.show();
    // A known last valid value, 123, makes it visible that a refused entry brings that value back.
    dlg.m_sliderKeep1->setValue(123);

    // Even a programmatic setText is checked: one message is shown, the box returns to 123, and
    // the slider and the other rows stay as they were.
    dlg.m_editKeep1->setText(typed);
    QCOMPARE(messages.Texts(), std::vector<std::string>{message.toStdString()});
    QCOMPARE(dlg.m_editKeep1->text(), QStringLiteral("123"));
    QCOMPARE(dlg.m_sliderKeep1->value(), 123);
    QCOMPARE(dlg.m_editKeep0->text(), QStringLiteral("40"));
  }

  // Compress with a box that holds a value out of range: the dialog stays open and the box the
  // message is about has the focus, its text selected, while the message shows.
  void RefusedBoxTakesTheFocus() {
    MessageRecorder messages;
    auto pOriginal = MakeImage(200, 150);
    COptionDlg dlg;
    dlg.m_pOriginal = pOriginal.get();
    dlg.m_WavImg = OptionsFor(*pOriginal);
    dlg.show();
    dlg.m_editKeep0->setFocus();
    QLineEdit* pFocusAtMessage = nullptr;
    QString strSelected;
    // The wrapper records which box has the focus, and its selection, at the moment the message
    // shows, then forwards to the previous handler so the recorder still sees the text.
    const MessageHandler previous = SetMessageHandler([&](const std::string& strText, UINT nType) {
      pFocusAtMessage = qobject_cast<QLineEdit*>(dlg.focusWidget());
      if (pFocusAtMessage) strSelected = pFocusAtMessage->selectedText();
      return previous(strText, nType);
    });
    {
      // With the box's signals blocked, the per-edit check never runs, so the out-of-range value
      // is still in the box when OnOK reads it.
      const QSignalBlocker block(dlg.m_editKeep2);
      dlg.m_editKeep2->setText(QStringLiteral("1001"));
    }
    // OnOK refuses the value: the dialog is not accepted, and the focus moves to the third box
    // with its text selected.
    dlg.OnOK();
    SetMessageHandler(previous);
    QCOMPARE(messages.Texts(),
             std::vector<std::string>{"Please enter an integer between 1 and 1000."});
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(pFocusAtMessage, dlg.m_editKeep2);
    QCOMPARE(strSelected, QStringLiteral("1001"));
  }

  // Typing digit by digit past the range: the box keeps the last valid value.
  void TypingPastTheRangeKeepsTheLastValidValue() {
    MessageRecorder messages;
    auto pOriginal = MakeImage(200, 150);
    COptionDlg dlg;
    dlg.m_pOriginal = pOriginal.get();
    dlg.m_WavImg = OptionsFor(*pOriginal);
    dlg.show();
    dlg.m_editKeep0->selectAll();
    // "1", "10" and "100" are accepted as typed; the fourth digit makes 1001, which is refused
    // with one message and leaves 100.
    QTest::keyClicks(dlg.m_editKeep0, "1001");
    QCOMPARE(messages.Texts(),
             std::vector<std::string>{"Please enter an integer between 1 and 1000."});
    QCOMPARE(dlg.m_editKeep0->text(), QStringLiteral("100"));
    QCOMPARE(dlg.m_sliderKeep0->value(), 100);
  }

  // Preview shows the reconstruction of the sample and its PSNR and ratio, as an independent
  // compression of the same sample gives them, and the same again when pressed twice.
  void PreviewMatchesAnIndependentCompression() {
    MessageRecorder messages;
    auto pOriginal = MakeImage(300, 200);
    COptionDlg dlg;
    dlg.m_pOriginal = pOriginal.get();
    dlg.m_WavImg = OptionsFor(*pOriginal);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Before any Preview, the labels show their plain captions.
    QCOMPARE(Text(dlg, "IDC_PSNR"), QStringLiteral("PSNR"));
    QCOMPARE(Text(dlg, "IDC_RATIO"), QStringLiteral("Image Data Compression Ratio"));

    // Slider 123 means a keep of 12.3 percent; the radio button sets Daubechies 6.
    dlg.m_sliderKeep0->setValue(123);
    QTest::mouseClick(dlg.findChild<QRadioButton*>("IDC_DAUB6"), Qt::LeftButton);
    // The spy starts after the settings change, so it records only what Preview paints.
    PaintSpy spy(&dlg);
    QTest::mouseClick(dlg.findChild<QPushButton*>("IDC_PREVIEW"), Qt::LeftButton);
    QApplication::processEvents();
    QVERIFY(dlg.m_pCompSample);
    QVERIFY(spy.m_region.contains(ToQRect(dlg.m_rcCompSample)));
    QVERIFY(!spy.m_region.contains(QPoint(25, 25)));  // the preview is left alone

    // For the independent run, the sample is copied and given the dialog's settings, with SetImage
    // making them describe the sample; Compress then turns expected into the reconstruction it
    // compares against.
    CDib expected;
    expected = *dlg.m_pSample;
    CWavImg settings = dlg.m_WavImg;
    QCOMPARE(settings.m_nWidth, 300);  // the dialog's settings still describe the original
    QCOMPARE(settings.m_fKeep[0], 12.3f);
    QCOMPARE(settings.m_nWavelet, WT_DAUB6);
    settings.SetImage(expected);
    CWvtComp codec(&expected, settings);
    QVERIFY(codec.Compress() != 0);
    QVERIFY(SamePixels(*dlg.m_pCompSample, expected));
    const double dPsnr = expected.GetPsnr(*dlg.m_pSample);
    QCOMPARE(Text(dlg, "IDC_PSNR"), QString::asprintf("PSNR : %.3f", dPsnr));
    const DWORD n = expected.GetBitsSize();
    // The ratio is the coded size over the raw size of a 128 x 128 colour sample; with r = 0.05
    // and n = 49152, the middle number is int(2457.6 + 0.5) = 2458.
    const double r = double(codec.GetDataSize()) / (128.0 * 128.0 * 3.0);
    QCOMPARE(Text(dlg, "IDC_RATIO"),
             QString::asprintf("Compression Ratio: %.2f%% ( %d : %d bytes )", r * 100,
                               int(n * r + 0.5), int(n)));

    // A second Preview must give the same labels and the same pixels, so Preview must not depend
    // on an earlier run.
    const QString strPsnr = Text(dlg, "IDC_PSNR"), strRatio = Text(dlg, "IDC_RATIO");
    const QImage shot = dlg.grab(ToQRect(dlg.m_rcCompSample)).toImage();
    QTest::mouseClick(dlg.findChild<QPushButton*>("IDC_PREVIEW"), Qt::LeftButton);
    QCOMPARE(Text(dlg, "IDC_PSNR"), strPsnr);
    QCOMPARE(Text(dlg, "IDC_RATIO"), strRatio);
    QCOMPARE(dlg.grab(ToQRect(dlg.m_rcCompSample)).toImage(), shot);
    QVERIFY(messages.Texts().empty());
  }

  void LosslessPreviewSaysNone() {
    // A flat image is reconstructed exactly, so there is no error to measure, and the dialog
    // reports NONE instead of a number; 64 * 3 = 192 bytes per row is already a multiple of 4.
    auto pOriginal = MakeFlat(65, 65, 77);  // a 64 x 64 sample: rows without padding
    COptionDlg dlg;
    dlg.m_pOriginal = pOriginal.get();
    dlg.m_WavImg = OptionsFor(*pOriginal);
    dlg.show();
    dlg.OnPreview();
    QCOMPARE(Text(dlg, "IDC_PSNR"), QStringLiteral("PSNR : NONE"));
  }

  void GreyscaleShowsOneRowAndKeepsH1V1() {
    MessageRecorder messages;
    auto pOriginal = MakeImage(150, 150, CM_GRAY);
    COptionDlg dlg;
    dlg.m_pOriginal = pOriginal.get();
    dlg.m_WavImg = OptionsFor(*pOriginal);
    dlg.show();
    // isVisibleTo judges visibility relative to the dialog, so a hidden colour control fails
    // however the window itself is shown.
    for (const char* pszHidden :
         {"IDC_EDIT_KEEP1", "IDC_EDIT_KEEP2", "IDC_SLIDER_KEEP1", "IDC_SLIDER_KEEP2",
          "IDC_COLOR_SPACE1", "IDC_COLOR_SPACE2", "IDC_H2V1", "IDC_H2V2"})
      QVERIFY2(!dlg.findChild<QWidget*>(pszHidden)->isVisibleTo(&dlg), pszHidden);
    auto* pH1V1 = dlg.findChild<QRadioButton*>("IDC_H1V1");
    QVERIFY(pH1V1->isVisibleTo(&dlg) && pH1V1->isChecked());

    dlg.m_sliderKeep0->setValue(500);
    // For greyscale, Reset restores 40 and Daubechies 4 but keeps H1V1, the only subsampling
    // shown.
    QTest::mouseClick(dlg.findChild<QPushButton*>("IDC_RESET"), Qt::LeftButton);
    QVERIFY(pH1V1->isChecked());
    QCOMPARE(dlg.m_editKeep0->text(), QStringLiteral("40"));
    QCOMPARE(dlg.findChild<QRadioButton*>("IDC_DAUB4")->isChecked(), true);
    dlg.OnPreview();
    QTest::mouseClick(dlg.findChild<QPushButton*>("IDOK"), Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(dlg.m_WavImg.m_nSampleMode, SM_H1V1);
    QVERIFY(messages.Texts().empty());
  }

  void ResetGivesTheDefaultsForColour() {
    auto pOriginal = MakeImage(150, 150);
    COptionDlg dlg;
    dlg.m_pOriginal = pOriginal.get();
    // Non-default settings are in place before show, so the dialog must display them: Haar
    // checked, and keep 50.0 shown as 500.
    CWavImg settings = OptionsFor(*pOriginal);
    settings.m_nSampleMode = SM_H1V1;
    settings.m_nWavelet = WT_STD_HAAR;
    settings.m_fKeep[1] = 50.0f;
    dlg.m_WavImg = settings;
    dlg.show();
    QVERIFY(dlg.findChild<QRadioButton*>("IDC_STD_HAAR")->isChecked());
    QCOMPARE(dlg.m_editKeep1->text(), QStringLiteral("500"));
    // Reset gives the colour defaults: H2V2 and Daubechies 4, with keeps 40, 10 and 10.
    dlg.OnReset();
    QVERIFY(dlg.findChild<QRadioButton*>("IDC_H2V2")->isChecked());
    QVERIFY(dlg.findChild<QRadioButton*>("IDC_DAUB4")->isChecked());
    QCOMPARE(dlg.m_sliderKeep0->value(), 40);
    QCOMPARE(dlg.m_editKeep1->text(), QStringLiteral("10"));
    QCOMPARE(dlg.m_editKeep2->text(), QStringLiteral("10"));
  }

  // Cancel after Preview and Advanced Option: the document's settings and image are untouched;
  // the dialog only ever edited its own copy.
  void CancelLeavesTheDocumentAlone() {
    MessageRecorder messages;
    COndrelDoc doc;
    QVERIFY(doc.OnOpenDocument(TestDataPath("crop_101x67.bmp")));
    QVERIFY(doc.GetOriginal() != nullptr);
    const CWavImg before = doc.GetCompressOptions();
    CDib original;
    // The original is kept aside so that its pixels can be compared once the dialog is gone.
    original = *doc.GetOriginal();

    // The hook stands in for the Advanced Option dialog's modal run; slider 3 gives a block size
    // of 8, as the next check shows. The previous hook is returned so it can be put back.
    auto previous = CAdvanceOption::SetExecHook([](CAdvanceOption& advanced) {
      advanced.m_sliderBlock->setValue(3);
      advanced.OnOK();
      return int(QDialog::Accepted);
    });
    {
      // The dialog lives in this scope, so it is destroyed before the hook is restored and the
      // document is checked.
      COptionDlg dlg;
      dlg.m_WavImg = doc.GetCompressOptions();
      dlg.m_pOriginal = doc.GetOriginal();
      dlg.show();
      QTest::mouseClick(dlg.findChild<QPushButton*>("IDC_ADVANCED_OPTION"), Qt::LeftButton);
      QCOMPARE(dlg.m_WavImg.m_nBlockSize, 8);
      dlg.m_sliderKeep0->setValue(700);
      QTest::mouseClick(dlg.findChild<QPushButton*>("IDC_PREVIEW"), Qt::LeftButton);
      QTest::mouseClick(dlg.findChild<QPushButton*>("IDCANCEL"), Qt::LeftButton);
      QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }
    CAdvanceOption::SetExecHook(previous);

    // The block size and keep are compared with the values saved before the dialog; the document
    // must also hold no compressed image and stay unmodified.
    const CWavImg after = doc.GetCompressOptions();
    QCOMPARE(after.m_nBlockSize, before.m_nBlockSize);
    QCOMPARE(after.m_fKeep[0], before.m_fKeep[0]);
    QVERIFY(SamePixels(*doc.GetOriginal(), original));
    QVERIFY(doc.GetCompressed() == nullptr);
    QVERIFY(!doc.IsModified());
  }

  // Advanced Option ended with Cancel changes nothing; with OK its settings take over.
  void AdvancedOptionStoresOnlyAfterOk() {
    auto pOriginal = MakeImage(150, 150);
    COptionDlg dlg;
    dlg.m_pOriginal = pOriginal.get();
    dlg.m_WavImg = OptionsFor(*pOriginal);
    dlg.show();
    // The hook captures nAnswer by reference, so the same hook cancels on the first call and
    // accepts on the second.
    int nAnswer = QDialog::Rejected;
    auto previous = CAdvanceOption::SetExecHook([&nAnswer](CAdvanceOption& advanced) {
      advanced.m_sliderBlock->setValue(9);
      advanced.m_spinGray[0]->setValue(5);
      if (nAnswer == QDialog::Accepted) advanced.OnOK();
      return nAnswer;
    });
    // Cancelled: the block size stays at its default of 64 and the first precision at 63, although
    // the hook moved both controls.
    dlg.OnAdvancedOption();
    QCOMPARE(dlg.m_WavImg.m_nBlockSize, 64);
    QCOMPARE(int(dlg.m_WavImg.m_Precision[0][0]), 63);
    nAnswer = QDialog::Accepted;
    dlg.OnAdvancedOption();
    CAdvanceOption::SetExecHook(previous);
    // Accepted: block slider 9 gives 512, after slider 3 gave 8 earlier, and the grey spin box
    // value 5 becomes the first precision.
    QCOMPARE(dlg.m_WavImg.m_nBlockSize, 512);
    QCOMPARE(int(dlg.m_WavImg.m_Precision[0][0]), 5);
    // Advanced Option leaves the image description, such as the width, as it was.
    QCOMPARE(dlg.m_WavImg.m_nWidth, 150);
  }

  // A photograph through the whole path: the options dialog with a keep value moved by its
  // slider, Preview, Compress; the document then holds the reconstruction an independent
  // compression of the same image with the same settings gives, with the same PSNR.
  void PhotographCompressesThroughTheDialog() {
    MessageRecorder messages;
    COndrelDoc doc;
    QVERIFY(doc.OnOpenDocument(TestDataPath("kodim03.bmp")));
    QVERIFY(doc.GetOriginal() != nullptr);

    // PageUp adds 50 and Right adds 1 to the default 40, giving 91, a keep of 9.1 percent.
    auto previous = COptionDlg::SetExecHook([](COptionDlg& dlg) {
      dlg.show();
      QSlider* pSlider = dlg.m_sliderKeep0;
      pSlider->setFocus();
      QTest::keyClick(pSlider, Qt::Key_PageUp);  // one page: 50 units, 5 percent
      QTest::keyClick(pSlider, Qt::Key_Right);
      QTest::mouseClick(dlg.findChild<QPushButton*>("IDC_PREVIEW"), Qt::LeftButton);
      QTest::mouseClick(dlg.findChild<QPushButton*>("IDOK"), Qt::LeftButton);
      return dlg.result();
    });
    COptionDlg dlg;
    dlg.m_WavImg = doc.GetCompressOptions();
    dlg.m_pOriginal = doc.GetOriginal();
    // exec runs the hook instead of a modal loop and returns the hook's result.
    const int nResult = dlg.exec();
    COptionDlg::SetExecHook(previous);
    QCOMPARE(nResult, int(QDialog::Accepted));
    QCOMPARE(dlg.m_editKeep0->text(), QStringLiteral("91"));
    QVERIFY(dlg.m_pCompSample);
    QVERIFY(Text(dlg, "IDC_PSNR").startsWith(QStringLiteral("PSNR : ")));
    QCOMPARE(dlg.m_WavImg.m_fKeep[0], 9.1f);

    // The document compresses with the settings the dialog accepted.
    doc.SetCompressOptions(dlg.m_WavImg);
    QVERIFY(doc.CompressImage());

    CDib expected;
    expected = *doc.GetOriginal();
    // The test expects the document's options to be the defaults, so only the keep of 9.1 differs
    // from a fresh default set.
    CWavImg settings;
    settings.SetDefaultOptions();
    settings.SetImage(expected);
    settings.m_fKeep[0] = 9.1f;
    CWvtComp codec(&expected, settings);
    QVERIFY(codec.Compress() != 0);
    QVERIFY(SamePixels(*doc.GetCompressed(), expected));
    QCOMPARE(doc.GetWvtComp()->GetDataSize(), codec.GetDataSize());
    const double dPsnr = doc.GetCompressed()->GetPsnr(*doc.GetOriginal());
    // The same reconstruction must give exactly the same PSNR; the range only checks that the
    // value is sensible for a photograph.
    QCOMPARE(dPsnr, expected.GetPsnr(*doc.GetOriginal()));
    QVERIFY(dPsnr > 20.0 && dPsnr < 60.0);
    QVERIFY(messages.Texts().empty());
  }

  void LayoutFollowsTheTemplate() {
    COptionDlg dlg;
    // The template's 413 x 273 units and one row below them for the target.
    QCOMPARE(dlg.size(), QSize(620, 476));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Wavelet Compress Options"));
    QCOMPARE(dlg.findChild<QPushButton*>("IDOK")->text(), QStringLiteral("Compress"));
    QCOMPARE(dlg.findChild<QPushButton*>("IDOK")->geometry(), QRect(431, 16, 128, 23));
    QCOMPARE(dlg.findChild<QPushButton*>("IDC_PREVIEW")->geometry(), QRect(161, 205, 60, 24));
    QCOMPARE(dlg.m_sliderKeep2->geometry(), QRect(126, 361, 476, 20));
    // The ctrlId property holds the control's numeric identifier from the template.
    QCOMPARE(dlg.m_sliderKeep2->property("ctrlId").toInt(), 1011);
  }
};

// QTEST_MAIN creates the application and runs every test slot; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(OptionDlgTest)
#include "OptionDlgTest.moc"
