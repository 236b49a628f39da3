// tests/gui/ZoomCompareTest.cpp: seeing the difference in the real main window, offscreen: zoom
// steps and limits, fitting, zooming about the pointer, panning while enlarged, the comparison's
// divider, the error map against a direct computation, the pointer readout, the window's
// minimum size and remembered state, and the new commands in menus, toolbar and keys.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "AppFixture.h"
#include "app/AppSettings.h"
#include "app/CHeatMap.h"
#include "app/CZoomedImage.h"
#include "app/Resource.h"
#include "image/CErrorMap.h"

namespace {

void SendMouse(QWidget* pViewport, QEvent::Type type, QPoint pt, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(pt), QPointF(pViewport->mapToGlobal(pt)), button, buttons,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(pViewport, &event);
}

void SendCtrlWheel(QWidget* pViewport, QPoint pt, int nDelta) {
  QWheelEvent event(QPointF(pt), QPointF(pViewport->mapToGlobal(pt)), QPoint(), QPoint(0, nDelta),
                    Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(pViewport, &event);
}

// The colour of image pixel (x, y) from the top left.
QRgb DibPixel(const CDib* pDib, int x, int y) {
  std::uint32_t rgb = 0;
  if (!CErrorMap::GetPixel(*pDib, x, y, &rgb)) return 0;
  return 0xFF000000u | rgb;
}

// A window big enough for the panes, shown, with an image made in code opened through Open.
void OpenMade(AppFixture& f, const TempDir& dir, int nWidth, int nHeight) {
  const std::string strPath = dir.File("made.bmp");
  QVERIFY(WriteDib(*MakeColorImage(nWidth, nHeight), strPath));
  QVERIFY(QTest::qWaitForWindowExposed(f.Frame()));
  QVERIFY(f.OpenThroughView(strPath));
}

QSize ViewportSize(AppFixture& f) { return f.View()->viewport()->size(); }

// Makes the view's image as large as zoom and client area make it.
QImage Shown(AppFixture& f) { return f.View()->viewport()->grab().toImage(); }

}  // namespace

class ZoomCompareTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    IsolateUserFolders(m_folders);
    QApplication::setQuitOnLastWindowClosed(false);
  }
  // Every test starts from a first start: no remembered window or folder.
  void init() { QSettings().clear(); }

  void zoomStepsAndLimits() {
    TempDir dir;
    AppFixture f;
    OpenMade(f, dir, 13, 7);
    QCOMPARE(f.View()->GetZoom(), 1.0);
    QCOMPARE(f.PaneTextById(ID_INDICATOR_ZOOM), QStringLiteral("100 %"));
    QVERIFY(f.IsChecked(ID_VIEW_ZOOM_ACTUAL));
    const double kUp[] = {1.5, 2, 3, 4, 6, 8, 12, 16, 24, 32};
    for (double dStep : kUp) {
      QVERIFY(f.Run(ID_VIEW_ZOOM_IN));
      QCOMPARE(f.View()->GetZoom(), dStep);
    }
    QCOMPARE(f.PaneTextById(ID_INDICATOR_ZOOM), QStringLiteral("3200 %"));
    QVERIFY(!f.IsEnabled(ID_VIEW_ZOOM_IN) && f.IsEnabled(ID_VIEW_ZOOM_OUT));
    QVERIFY(!f.Run(ID_VIEW_ZOOM_IN));
    QCOMPARE(f.View()->GetZoom(), 32.0);
    // The enlarged content: 32 screen pixels an image pixel, scrollable to its far corner.
    QCOMPARE(f.View()->horizontalScrollBar()->maximum(),
             std::max(0, 13 * 32 - ViewportSize(f).width()));

    QVERIFY(f.Run(ID_VIEW_ZOOM_ACTUAL));
    QCOMPARE(f.View()->GetZoom(), 1.0);
    const double kDown[] = {2.0 / 3, 0.5,      1.0 / 3,  0.25,     1.0 / 6,
                            0.125,   1.0 / 12, 1.0 / 16, 1.0 / 24, 1.0 / 32};
    for (double dStep : kDown) {
      QVERIFY(f.Run(ID_VIEW_ZOOM_OUT));
      QCOMPARE(f.View()->GetZoom(), dStep);
    }
    QVERIFY(!f.IsEnabled(ID_VIEW_ZOOM_OUT) && !f.Run(ID_VIEW_ZOOM_OUT));
    QCOMPARE(f.PaneTextById(ID_INDICATOR_ZOOM), QStringLiteral("3.1 %"));
    // Ctrl+wheel takes the same steps.
    SendCtrlWheel(f.View()->viewport(), QPoint(0, 0), 120);
    QCOMPARE(f.View()->GetZoom(), 1.0 / 24);
    f.Router().UpdateAll();
    // The View menu's zoom line follows.
    auto* pLine =
        f.Frame()->findChild<QAction*>(QStringLiteral("command_%1").arg(ID_VIEW_ZOOM_LEVEL));
    QVERIFY(pLine != nullptr);
    QCOMPARE(pLine->text(), QStringLiteral("Zoom: 4.2 %"));
    QVERIFY(!pLine->isEnabled());
  }

  void fitsLargerAndSmallerImages_data() {
    QTest::addColumn<QSize>("image");
    QTest::addColumn<bool>("bOpensFitted");
    QTest::newRow("larger than the window") << QSize(2400, 1500) << true;
    QTest::newRow("taller than the window") << QSize(300, 2000) << true;
    QTest::newRow("smaller than the window") << QSize(300, 400) << false;
  }
  void fitsLargerAndSmallerImages() {
    QFETCH(QSize, image);
    QFETCH(bool, bOpensFitted);
    TempDir dir;
    AppFixture f;
    OpenMade(f, dir, image.width(), image.height());
    const QSize client = f.View()->maximumViewportSize();
    auto checkFits = [&] {
      // The whole image shows, touching the client area's edge along one axis, with no scroll
      // range left.
      const double dZoom = f.View()->GetZoom();
      const int nWidth = static_cast<int>(image.width() * dZoom + 1e-6);
      const int nHeight = static_cast<int>(image.height() * dZoom + 1e-6);
      QVERIFY(nWidth <= client.width() && nHeight <= client.height());
      QVERIFY(nWidth >= client.width() - 1 || nHeight >= client.height() - 1);
      QCOMPARE(f.View()->horizontalScrollBar()->maximum(), 0);
      QCOMPARE(f.View()->verticalScrollBar()->maximum(), 0);
    };
    if (bOpensFitted) {
      QVERIFY(f.View()->GetZoom() < 1.0);
      checkFits();
      QVERIFY(f.IsChecked(ID_VIEW_ZOOM_FIT) && !f.IsChecked(ID_VIEW_ZOOM_ACTUAL));
      // Actual Size shows the natural size, scrolled as it always was.
      QVERIFY(f.Run(ID_VIEW_ZOOM_ACTUAL));
      QCOMPARE(f.View()->GetZoom(), 1.0);
      QCOMPARE(f.View()->horizontalScrollBar()->maximum(),
               std::max(0, image.width() - ViewportSize(f).width()));
    } else {
      QCOMPARE(f.View()->GetZoom(), 1.0);
      // Fitting at natural size, it stays there, with a scroll bar, when the window shrinks
      // below it.
      const QSize sizeFrame = f.Frame()->size();
      f.Frame()->resize(f.Frame()->minimumSize());
      QTRY_COMPARE(f.Frame()->size(), f.Frame()->minimumSize());
      QCOMPARE(f.View()->GetZoom(), 1.0);
      QVERIFY(f.View()->verticalScrollBar()->maximum() > 0);
      f.Frame()->resize(sizeFrame);
      QTRY_COMPARE(f.View()->maximumViewportSize(), client);
    }
    // Fit to Window fits both ways: a small image is enlarged to fill the window.
    QVERIFY(f.Run(ID_VIEW_ZOOM_FIT));
    checkFits();
    QCOMPARE(f.View()->GetZoom() > 1.0, !bOpensFitted);
    // And it follows the window.
    f.Frame()->resize(f.Frame()->width() + 150, f.Frame()->height() + 100);
    QTRY_VERIFY(f.View()->maximumViewportSize() != client);
    const double dBefore = f.View()->GetZoom();
    QVERIFY(dBefore > 0.0);
    QCOMPARE(dBefore, CZoom::FitZoom(CSize(image.width(), image.height()),
                                     CSize(f.View()->maximumViewportSize().width(),
                                           f.View()->maximumViewportSize().height())));
  }

  void zoomKeepsThePointUnderThePointer_data() {
    QTest::addColumn<double>("dStart");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<int>("nWheel");
    QTest::newRow("in from 100 %") << 1.0 << QPoint(150, 90) << 120;
    QTest::newRow("in from 400 %, off centre") << 4.0 << QPoint(37, 211) << 240;
    QTest::newRow("out from 800 %") << 8.0 << QPoint(300, 100) << -120;
  }
  void zoomKeepsThePointUnderThePointer() {
    QFETCH(double, dStart);
    QFETCH(QPoint, pointer);
    QFETCH(int, nWheel);
    TempDir dir;
    AppFixture f;
    OpenMade(f, dir, 1600, 1200);
    f.View()->ZoomAbout(dStart, QPoint(0, 0));
    f.View()->ScrollToPosition(
        CPoint(static_cast<int>(40 * dStart), static_cast<int>(30 * dStart)));
    const CPoint ptBefore = f.View()->ClientToImage(pointer);
    QVERIFY(ptBefore.x >= 0);
    SendCtrlWheel(f.View()->viewport(), pointer, nWheel);
    QVERIFY(f.View()->GetZoom() != dStart);
    QCOMPARE(f.View()->GetZoomMode(), CZoom::ZOOM_FIXED);
    const CPoint ptAfter = f.View()->ClientToImage(pointer);
    QVERIFY2(std::abs(ptAfter.x - ptBefore.x) <= 1 && std::abs(ptAfter.y - ptBefore.y) <= 1,
             qPrintable(QStringLiteral("(%1, %2) became (%3, %4)")
                            .arg(ptBefore.x)
                            .arg(ptBefore.y)
                            .arg(ptAfter.x)
                            .arg(ptAfter.y)));
    // A wheel without Ctrl scrolls as before and leaves the zoom alone.
    const double dZoom = f.View()->GetZoom();
    QWheelEvent plain(QPointF(pointer), QPointF(f.View()->viewport()->mapToGlobal(pointer)),
                      QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QCoreApplication::sendEvent(f.View()->viewport(), &plain);
    QCOMPARE(f.View()->GetZoom(), dZoom);
  }

  // From a fitted picture (and from a scrolled one) the zoom keys keep what was in the middle
  // of the view in the middle, rather than jump to the image's top left corner.
  void zoomKeysKeepTheCentre_data() {
    QTest::addColumn<int>("nCommand");
    QTest::newRow("actual size from fit") << int(ID_VIEW_ZOOM_ACTUAL);
    QTest::newRow("zoom in from fit") << int(ID_VIEW_ZOOM_IN);
  }
  void zoomKeysKeepTheCentre() {
    QFETCH(int, nCommand);
    TempDir dir;
    AppFixture f;
    OpenMade(f, dir, 2400, 1500);
    QVERIFY(f.View()->GetZoom() < 1.0);
    auto middle = [&] {
      // The middle of the part of the view the picture covers, in image pixels.
      const double dZoom = f.View()->GetZoom();
      const CPoint ptScroll = f.View()->GetScrollPosition();
      const CSize client = f.View()->ClientSize();
      const double x = ptScroll.x + std::min(client.cx, static_cast<int>(2400 * dZoom)) / 2.0;
      const double y = ptScroll.y + std::min(client.cy, static_cast<int>(1500 * dZoom)) / 2.0;
      return QPointF(x / dZoom, y / dZoom);
    };
    for (int nStep = 0; nStep < 2; ++nStep) {
      const QPointF before = middle();
      QVERIFY(f.Run(UINT(nCommand)));
      QCoreApplication::processEvents();
      const QPointF after = middle();
      QVERIFY2(std::abs(after.x() - before.x()) <= 2.0 && std::abs(after.y() - before.y()) <= 2.0,
               qPrintable(QStringLiteral("(%1, %2) became (%3, %4)")
                              .arg(before.x())
                              .arg(before.y())
                              .arg(after.x())
                              .arg(after.y())));
      // Once more from where the first step left it (scrolled), then stop.
      if (nCommand == int(ID_VIEW_ZOOM_ACTUAL)) QVERIFY(f.Run(ID_VIEW_ZOOM_IN));
    }
  }

  // 100 % puts one image pixel on one screen pixel whatever the display's scaling (this test
  // also runs with QT_SCALE_FACTOR=1.5).
  void actualSizeIsOneImagePixelPerDevicePixel() {
    TempDir dir;
    AppFixture f;
    OpenMade(f, dir, 40, 30);
    QVERIFY(f.Run(ID_VIEW_ZOOM_ACTUAL));
    QCOMPARE(f.View()->GetZoom(), 1.0);
    QCOMPARE(f.PaneTextById(ID_INDICATOR_ZOOM), QStringLiteral("100 %"));
    const QImage shown = Shown(f);
    QVERIFY(shown.width() >= 41 && shown.height() >= 31);
    const CDib* pDib = f.Doc()->GetOriginal();
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) QCOMPARE(shown.pixel(x, y) | 0xFF000000u, DibPixel(pDib, x, y));
    // Nothing of the picture beyond its last column and row.
    QVERIFY((shown.pixel(40, 0) | 0xFF000000u) != DibPixel(pDib, 39, 0) ||
            (shown.pixel(41, 0) | 0xFF000000u) != DibPixel(pDib, 39, 0));
  }

  void enlargedPixelsAreSharpSquaresAndPanningWorks() {
    TempDir dir;
    AppFixture f;
    OpenMade(f, dir, 600, 400);
    f.View()->ZoomAbout(4.0, QPoint(0, 0));
    f.View()->ScrollToPosition(CPoint(101, 57));
    QCOMPARE(f.View()->GetScrollPosition(), CPoint(101, 57));
    const CDib* pDib = f.Doc()->GetOriginal();
    QImage shown = Shown(f);
    // Every screen pixel shows the image pixel it maps to, unblended.
    for (int y = 0; y < shown.height(); y += 5) {
      for (int x = 0; x < shown.width(); x += 5) {
        const int nImageX = (x + 101) / 4;
        const int nImageY = (y + 57) / 4;
        if (nImageX >= 600 || nImageY >= 400) continue;
        QCOMPARE(shown.pixel(x, y) | 0xFF000000u, DibPixel(pDib, nImageX, nImageY));
      }
    }
    // The usual drag: the first movement fixes the axis and each move scrolls by the
    // pointer's distance from the press point.
    QWidget* pViewport = f.View()->viewport();
    SendMouse(pViewport, QEvent::MouseButtonPress, QPoint(200, 200), Qt::LeftButton,
              Qt::LeftButton);
    SendMouse(pViewport, QEvent::MouseMove, QPoint(230, 200), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(f.View()->GetScrollPosition(), CPoint(131, 57));
    SendMouse(pViewport, QEvent::MouseMove, QPoint(230, 150), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(f.View()->GetDragDir(), int(COndrelView::DRAG_RIGHT));
    QCOMPARE(f.View()->GetScrollPosition(), CPoint(161, 57));
    SendMouse(pViewport, QEvent::MouseButtonRelease, QPoint(230, 150), Qt::LeftButton,
              Qt::NoButton);
    SendMouse(pViewport, QEvent::MouseButtonPress, QPoint(200, 200), Qt::LeftButton,
              Qt::LeftButton);
    SendMouse(pViewport, QEvent::MouseMove, QPoint(200, 170), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(f.View()->GetScrollPosition(), CPoint(161, 27));
    SendMouse(pViewport, QEvent::MouseButtonRelease, QPoint(200, 170), Qt::LeftButton,
              Qt::NoButton);
  }

  void compareSplitsOneSpotOfThePicture() {
    TempDir dir;
    AppFixture f;
    OpenMade(f, dir, 800, 500);
    QVERIFY(!f.IsEnabled(ID_VIEW_COMPARE) && !f.IsEnabled(ID_VIEW_ERROR_MAP));
    QVERIFY(f.Run(ID_FILE_COMPRESS));
    QVERIFY(f.IsEnabled(ID_VIEW_COMPARE));
    QVERIFY(f.Run(ID_VIEW_COMPARE));
    QVERIFY(f.IsChecked(ID_VIEW_COMPARE) && !f.IsChecked(ID_VIEW_COMPRESSED));
    QCOMPARE(f.Title(), QStringLiteral("Ondrel -- Wavelet Image Compressor ( Compare made.bmp )"));
    QVERIFY(f.Run(ID_VIEW_ZOOM_ACTUAL));
    QVERIFY(f.Run(ID_VIEW_ZOOM_IN));  // 150 %
    QVERIFY(f.Run(ID_VIEW_ZOOM_IN));  // 200 %

    // Drag the divider from where it is to x = 120; a press elsewhere pans instead.
    QWidget* pViewport = f.View()->viewport();
    const int xStart = f.View()->GetDividerX();
    const CPoint ptScroll = f.View()->GetScrollPosition();
    QVERIFY(std::abs(xStart - pViewport->width() / 2) <=
            1);  // the middle, either way for odd widths
    SendMouse(pViewport, QEvent::MouseMove, QPoint(xStart + 2, 100), Qt::NoButton, Qt::NoButton);
    QCOMPARE(pViewport->cursor().shape(), Qt::SplitHCursor);
    SendMouse(pViewport, QEvent::MouseButtonPress, QPoint(xStart + 2, 100), Qt::LeftButton,
              Qt::LeftButton);
    SendMouse(pViewport, QEvent::MouseMove, QPoint(120, 130), Qt::NoButton, Qt::LeftButton);
    SendMouse(pViewport, QEvent::MouseButtonRelease, QPoint(120, 130), Qt::LeftButton,
              Qt::NoButton);
    QCOMPARE(f.View()->GetDividerX(), 120);
    QCOMPARE(f.View()->GetScrollPosition(), ptScroll);

    const COndrelDoc* pDoc = f.Doc();
    for (const CPoint ptTo : {CPoint(0, 0), CPoint(77, 45)}) {
      f.View()->ScrollToPosition(ptTo);
      const CPoint ptAt = f.View()->GetScrollPosition();
      QCOMPARE(ptAt, ptTo);
      const QPoint scroll(ptAt.x, ptAt.y);
      const QImage shown = Shown(f);
      // Left of the divider the original, right of it the reconstruction, both at the same
      // image point for the same screen point.
      for (int y = 40; y < std::min(shown.height(), 700); y += 7) {
        for (int x = 3; x < std::min(shown.width(), 900); x += 7) {
          if (std::abs(x - 120) <= 3) continue;  // the divider line
          const int nImageX = (x + scroll.x()) / 2;
          const int nImageY = (y + scroll.y()) / 2;
          if (nImageX >= 800 || nImageY >= 500) continue;
          const CDib* pExpected = x < 120 ? pDoc->GetOriginal() : pDoc->GetCompressed();
          QCOMPARE(shown.pixel(x, y) | 0xFF000000u, DibPixel(pExpected, nImageX, nImageY));
        }
      }
    }
  }

  void errorMapMatchesADirectComputation() {
    AppFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.Frame()));
    QVERIFY(f.OpenThroughView(TestDataPath("kodim03.bmp")));
    QVERIFY(f.Run(ID_VIEW_ZOOM_ACTUAL));
    QVERIFY(f.Run(ID_FILE_COMPRESS));
    QVERIFY(f.Run(ID_VIEW_ERROR_MAP));
    QCOMPARE(f.Title(),
             QStringLiteral("Ondrel -- Wavelet Image Compressor ( Error Map kodim03.bmp )"));
    const CDib* pOriginal = f.Doc()->GetOriginal();
    const CDib* pCompressed = f.Doc()->GetCompressed();
    int nMax = 0;
    std::vector<int> direct(768 * 512);
    for (int y = 0; y < 512; ++y) {
      for (int x = 0; x < 768; ++x) {
        const QRgb a = DibPixel(pOriginal, x, y);
        const QRgb b = DibPixel(pCompressed, x, y);
        const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                std::abs(qBlue(a) - qBlue(b))});
        direct[static_cast<size_t>(y) * 768 + x] = d;
        nMax = std::max(nMax, d);
      }
    }
    const CErrorMap& map = f.View()->GetErrorMap();
    QCOMPARE(map.GetMax(), nMax);
    QVERIFY(nMax > 0);
    for (int y = 0; y < 512; ++y) {
      for (int x = 0; x < 768; ++x) {
        if (map.GetAt(x, y) != direct[static_cast<size_t>(y) * 768 + x]) {
          QFAIL(qPrintable(QStringLiteral("error map differs at %1, %2").arg(x).arg(y)));
        }
      }
    }
    // On screen: the heat colour of each value, except under the legend in the bottom left.
    const QImage shown = Shown(f);
    const QRect rcLegend(0, shown.height() - 90, 260, 90);
    for (int y = 0; y < std::min(512, shown.height()); y += 4) {
      for (int x = 0; x < std::min(768, shown.width()); x += 4) {
        if (rcLegend.contains(x, y)) continue;
        QCOMPARE(shown.pixel(x, y) | 0xFF000000u,
                 CHeatMap::Colour(direct[static_cast<size_t>(y) * 768 + x], nMax) | 0xFF000000u);
      }
    }
    // The scale's ends: black for no difference, the brightest colour for the largest.
    QCOMPARE(CHeatMap::Colour(0, nMax), qRgb(0, 0, 0));
    QCOMPARE(CHeatMap::Colour(nMax, nMax), qRgb(255, 255, 190));
  }

  void pointerReadoutInEveryMode_data() {
    QTest::addColumn<int>("nCommand");
    QTest::addColumn<double>("dZoom");
    QTest::newRow("original, 100 %") << int(ID_VIEW_ORIGINAL) << 1.0;
    QTest::newRow("compressed, 400 %") << int(ID_VIEW_COMPRESSED) << 4.0;
    QTest::newRow("compare, 50 %") << int(ID_VIEW_COMPARE) << 0.5;
    QTest::newRow("error map, 300 %") << int(ID_VIEW_ERROR_MAP) << 3.0;
  }
  void pointerReadoutInEveryMode() {
    QFETCH(int, nCommand);
    QFETCH(double, dZoom);
    TempDir dir;
    AppFixture f;
    OpenMade(f, dir, 120, 90);
    QWidget* pViewport = f.View()->viewport();
    SendMouse(pViewport, QEvent::MouseMove, QPoint(0, 0), Qt::NoButton, Qt::NoButton);
    f.Router().UpdateAll();
    // Before a compression: the original's values alone.
    QCOMPARE(f.PaneTextById(ID_INDICATOR_PIXEL), QStringLiteral("0, 0: 0 0 0"));
    QVERIFY(f.Run(ID_FILE_COMPRESS));
    QVERIFY(f.Run(UINT(nCommand)));
    f.View()->ZoomAbout(dZoom, QPoint(0, 0));
    const QPoint pt(21, 14);
    SendMouse(pViewport, QEvent::MouseMove, pt, Qt::NoButton, Qt::NoButton);
    f.Router().UpdateAll();
    // The pixel whose centre the pointer's pixel covers on the screen (which has more pixels
    // than the window where the display is scaled).
    const double dDpr = pViewport->devicePixelRatioF();
    const int x = static_cast<int>(std::floor((pt.x() + 0.5) * dDpr) / dZoom);
    const int y = static_cast<int>(std::floor((pt.y() + 0.5) * dDpr) / dZoom);
    const QRgb a = DibPixel(f.Doc()->GetOriginal(), x, y);
    const QRgb b = DibPixel(f.Doc()->GetCompressed(), x, y);
    // The shown image's values; in Compare and Error Map both and their difference.
    const QRgb shown = nCommand == int(ID_VIEW_COMPRESSED) ? b : a;
    QString strExpected = QStringLiteral("%1, %2: %3 %4 %5")
                              .arg(x)
                              .arg(y)
                              .arg(qRed(shown))
                              .arg(qGreen(shown))
                              .arg(qBlue(shown));
    if (nCommand == int(ID_VIEW_COMPARE) || nCommand == int(ID_VIEW_ERROR_MAP)) {
      strExpected +=
          QString::asprintf(" / %d %d %d (%+d %+d %+d)", qRed(b), qGreen(b), qBlue(b),
                            qRed(b) - qRed(a), qGreen(b) - qGreen(a), qBlue(b) - qBlue(a));
    }
    QCOMPARE(f.PaneTextById(ID_INDICATOR_PIXEL), strExpected);
    // Off the image (past its right edge at this zoom), and after leaving the view: nothing.
    SendMouse(pViewport, QEvent::MouseMove, QPoint(static_cast<int>(120 * dZoom) + 3, 5),
              Qt::NoButton, Qt::NoButton);
    f.Router().UpdateAll();
    QCOMPARE(f.PaneTextById(ID_INDICATOR_PIXEL), QString());
  }

  void reducedCopiesAverageImagesAndKeepTheWorstError() {
    // 6 x 4 colour image reduced to 3 x 2: each screen pixel is the rounded mean of a 2 x 2 box.
    const std::unique_ptr<CDib> pImage = MakeColorImage(6, 4);
    CZoomedImage zoomed;
    zoomed.SetDib(pImage.get());
    const QImage reduced = zoomed.ScaledCopy(0.5, QSize(3, 2));
    QCOMPARE(reduced.size(), QSize(3, 2));
    for (int ty = 0; ty < 2; ++ty) {
      for (int tx = 0; tx < 3; ++tx) {
        int r = 0, g = 0, b = 0;
        for (int y = 2 * ty; y < 2 * ty + 2; ++y) {
          for (int x = 2 * tx; x < 2 * tx + 2; ++x) {
            const QRgb c = DibPixel(pImage.get(), x, y);
            r += qRed(c);
            g += qGreen(c);
            b += qBlue(c);
          }
        }
        QCOMPARE(reduced.pixel(tx, ty) | 0xFF000000u, qRgb((r + 2) / 4, (g + 2) / 4, (b + 2) / 4));
      }
    }
    // One changed pixel in a 64 x 64 pair, reduced 8 times: its block still shows the peak.
    CDib a(CSize(64, 64), CM_GRAY);
    CDib b(CSize(64, 64), CM_GRAY);
    b.GetBits()[static_cast<size_t>(64 - 1 - 21) * b.GetStride() + 42] = 90;  // (42, 21)
    CErrorMap map;
    QVERIFY(map.Compute(a, b));
    zoomed.SetErrorMap(&map);
    const QImage heat = zoomed.ScaledCopy(0.125, QSize(8, 8));
    for (int ty = 0; ty < 8; ++ty) {
      for (int tx = 0; tx < 8; ++tx) {
        const QRgb expected =
            (tx == 42 / 8 && ty == 21 / 8) ? CHeatMap::Colour(90, 90) : CHeatMap::Colour(0, 90);
        QCOMPARE(heat.pixel(tx, ty) | 0xFF000000u, expected | 0xFF000000u);
      }
    }
  }

  void statusBarNeverOverprintsAndKeepsTheReadout_data() {
    QTest::addColumn<int>("nWidth");
    QTest::newRow("480 px") << 480;
    QTest::newRow("640 px") << 640;
    QTest::newRow("800 px") << 800;
    QTest::newRow("1024 px") << 1024;
    QTest::newRow("1300 px") << 1300;
  }
  void statusBarNeverOverprintsAndKeepsTheReadout() {
    QFETCH(int, nWidth);
    AppFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.Frame()));
    QVERIFY(f.OpenThroughView(TestDataPath("kodim03.bmp")));
    QVERIFY(f.Run(ID_FILE_COMPRESS));
    f.Frame()->resize(nWidth, 600);
    QTRY_COMPARE(f.Frame()->width(), nWidth);
    SendMouse(f.View()->viewport(), QEvent::MouseMove, QPoint(5, 5), Qt::NoButton, Qt::NoButton);
    f.Router().UpdateAll();
    QCoreApplication::processEvents();
    // Shown panes side by side, none over another, all inside the bar; the readout among them,
    // with its text.
    const QStatusBar* pBar = f.Frame()->GetStatusBarWnd();
    int nRight = -1;
    for (int i = 0; i < f.Frame()->GetPaneCount(); ++i) {
      const QLabel* pPane = f.Frame()->GetPane(i);
      if (!pPane->isVisible()) continue;
      const QRect rc = pPane->geometry();
      QVERIFY2(rc.left() > nRight, qPrintable(QStringLiteral("pane %1 overlaps").arg(i)));
      QVERIFY2(rc.right() < pBar->width(), qPrintable(QStringLiteral("pane %1 sticks out").arg(i)));
      nRight = rc.right();
    }
    const QLabel* pReadout = f.Frame()->GetPaneById(ID_INDICATOR_PIXEL);
    QVERIFY(pReadout->isVisible());
    QVERIFY(pReadout->width() >=
            pReadout->fontMetrics().horizontalAdvance(QStringLiteral("0000, 0000")));
    QVERIFY(pReadout->text().startsWith(QStringLiteral("5, 5: ")));
    // At full width the whole readout shows.
    if (nWidth >= 1300) {
      QVERIFY(pReadout->fontMetrics().horizontalAdvance(pReadout->text()) <=
              pReadout->contentsRect().width());
    }
  }

  void windowStateAndFolderSurviveARestart() {
    TempDir dir;
    const std::string strPath = dir.File("photo.bmp");
    QVERIFY(WriteDib(*MakeColorImage(31, 17), strPath));
    QRect rcLeft;
    {
      AppFixture f;
      QVERIFY(QTest::qWaitForWindowExposed(f.Frame()));
      QVERIFY(f.fileDialogs.empty());
      f.Frame()->resize(1111, 777);
      QTRY_COMPARE(f.Frame()->size(), QSize(1111, 777));
      QVERIFY(f.Run(ID_VIEW_TOOLBAR));
      QVERIFY(f.Run(ID_VIEW_STATUS_BAR));
      QVERIFY(f.OpenThroughView(strPath));
      QCOMPARE(f.fileDialogs.back().strInitialFolder, std::string());  // the first start
      rcLeft = f.Frame()->geometry();
      QVERIFY(f.Frame()->close());
    }
    AppFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.Frame()));
    QCOMPARE(f.Frame()->size(), rcLeft.size());
    QVERIFY(f.Frame()->GetToolBar()->isHidden());
    QVERIFY(f.Frame()->GetStatusBarWnd()->isHidden());
    QVERIFY(!f.IsChecked(ID_VIEW_TOOLBAR) && !f.IsChecked(ID_VIEW_STATUS_BAR));
    // Open and Save As start in the folder last used.
    const std::string strFolder =
        QDir::cleanPath(QString::fromStdString(dir.Path().string())).toStdString();
    f.Run(ID_FILE_OPEN);
    QCOMPARE(f.fileDialogs.back().strInitialFolder, strFolder);
    QVERIFY(f.OpenThroughView(strPath));
    f.SetOptionDialogAccepts(false);
    f.Run(ID_FILE_SAVE_AS);
    QCOMPARE(f.fileDialogs.back().bOpen, false);
    QCOMPARE(f.fileDialogs.back().strInitialFolder, strFolder);
  }

  void newCommandsInMenusToolbarAndKeys() {
    AppFixture f;
    // View menu: the two new modes after Original and Compressed, then the zoom.
    QMenu* pView = nullptr;
    for (QAction* pAction : f.Frame()->menuBar()->actions()) {
      if (pAction->text() == QStringLiteral("&View")) pView = pAction->menu();
    }
    QVERIFY(pView != nullptr);
    QStringList texts;
    for (QAction* pAction : pView->actions())
      texts << (pAction->isSeparator() ? "-" : pAction->text());
    QCOMPARE(texts,
             QStringList({"&Original Image\tCtrl+1", "&Compressed Image\tCtrl+2",
                          "Co&mpare\tCtrl+3", "&Error Map\tCtrl+4", "Compare &With",
                          "Error Map of the Other &Format\tCtrl+9", "-", "Zoom &In\tCtrl++",
                          "Zoom O&ut\tCtrl+-", "&Fit to Window\tCtrl+0", "&Actual Size\tCtrl+Alt+0",
                          "Zoom: 100 %", "-", "&Toolbar", "&Status Bar"}));
    // Toolbar buttons with tooltips and prompts.
    QStringList tips;
    for (QAction* pAction : f.Frame()->GetToolBar()->actions()) {
      if (!pAction->isSeparator()) tips << pAction->toolTip() + "|" + pAction->statusTip();
    }
    QVERIFY(tips.contains("Compare Original and Compressed|Compare"));
    QVERIFY(tips.contains("Error Map: Where They Differ|Error map"));
    QVERIFY(tips.contains("Zoom In|Zoom in"));
    QVERIFY(tips.contains("Zoom Out|Zoom out"));
    QVERIFY(tips.contains("Fit to Window|Fit to window"));
    // Keys: every accelerator of the new commands, and Ctrl+Q beside Ctrl+X.
    QMap<QString, UINT> keys;
    for (QAction* pAction : f.Frame()->actions()) {
      if (!pAction->objectName().startsWith("accel_")) continue;
      keys[pAction->shortcut().toString(QKeySequence::PortableText)] =
          pAction->objectName().mid(6).toUInt();
    }
    QCOMPARE(keys.value("Ctrl+3"), ID_VIEW_COMPARE);
    QCOMPARE(keys.value("Ctrl+4"), ID_VIEW_ERROR_MAP);
    QCOMPARE(keys.value("Ctrl++"), ID_VIEW_ZOOM_IN);
    QCOMPARE(keys.value("Ctrl+="), ID_VIEW_ZOOM_IN);
    QCOMPARE(keys.value("Ctrl+-"), ID_VIEW_ZOOM_OUT);
    QCOMPARE(keys.value("Ctrl+0"), ID_VIEW_ZOOM_FIT);
    QCOMPARE(keys.value("Ctrl+Alt+0"), ID_VIEW_ZOOM_ACTUAL);
    QCOMPARE(keys.value("Ctrl+X"), ID_APP_EXIT);
    QCOMPARE(keys.value("Ctrl+Q"), ID_APP_EXIT);
    // Ctrl+Q really ends the program: the window closes.
    QVERIFY(QTest::qWaitForWindowExposed(f.Frame()));
    f.Frame()->activateWindow();
    QTRY_VERIFY(f.Frame()->isActiveWindow());
    QTest::keyClick(f.Frame(), Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!f.Frame()->isVisible());
  }

 private:
  TempDir m_folders;
};

QTEST_MAIN(ZoomCompareTest)
#include "ZoomCompareTest.moc"
