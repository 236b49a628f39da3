// tests/gui/ViewTest.cpp: the image view in the real main window on the offscreen platform: the
// open, compress, save and reopen cycle with its titles, panes and command states, the save
// question before Open, refused files, drawing, panning and the context menu.
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>

#include "AppFixture.h"
#include "app/Resource.h"
#include "image/CSsim.h"

namespace {

// The frame's title when no document is shown; an open file appends " ( name )" to it.
const QString kPlainTitle = QStringLiteral("Ondrel -- Wavelet Image Compressor");
// The refusal shown when Compress or Save As meets a format the compressor does not take.
const char kCannotCompress[] =
    "Ondrel can only compress 24bits TRUE COLOR or 8bits GRAYSCALE image files.";

// Copies the raw bits including row padding, so comparisons are byte for byte over the stored
// layout.
QByteArray Pixels(const CDib* pDib) {
  return QByteArray(reinterpret_cast<const char*>(pDib->GetBits()),
                    static_cast<int>(pDib->GetBitsSize()));
}

// Presses the options dialog's "Compress" button once it runs modally.
void PressCompressWhenShown() {
  // Polls every 20 ms until the options dialog is the active modal widget. The timer fires inside
  // that dialog's own event loop, which is why it must be scheduled before the command that opens
  // the dialog.
  QTimer::singleShot(20, [] {
    auto* pDlg = qobject_cast<COptionDlg*>(QApplication::activeModalWidget());
    if (pDlg == nullptr) return PressCompressWhenShown();
    for (QPushButton* pButton : pDlg->findChildren<QPushButton*>()) {
      // Clicks every button labelled "Compress", which accepts the dialog.
      if (pButton->text() == QStringLiteral("Compress")) QTest::mouseClick(pButton, Qt::LeftButton);
    }
  });
}

// Builds a mouse event with both local and global positions and delivers it synchronously to the
// viewport, so the view handles it before the call returns.
void SendMouse(QWidget* pViewport, QEvent::Type type, QPoint pt, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(pt), QPointF(pViewport->mapToGlobal(pt)), button, buttons,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(pViewport, &event);
}

}  // namespace

class ViewTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    IsolateUserFolders(m_folders);
    // Keeps the application alive when a fixture's frame closes between tests.
    QApplication::setQuitOnLastWindowClosed(false);
  }

  void openCompressSaveReopenCycle() {
    TempDir dir;
    AppFixture f;
    const std::string strPhoto = TestDataPath("crop_101x67.bmp");
    // OpenThroughView answers the open dialog and records the dialog's settings at the end of
    // fileDialogs.
    QVERIFY(f.OpenThroughView(strPhoto));
    const AppFixture::FileDialogCall open = f.fileDialogs.back();
    QVERIFY(open.bOpen);
    QCOMPARE(open.strTitle, std::string("Open image file"));
    QCOMPARE(open.strDefExt, std::string());
    QCOMPARE(open.dwFlags, DWORD(OFN_FILEMUSTEXIST));
    // "All images" first, then one kind at a time, the .let files last.
    QCOMPARE(open.filters.size(), size_t(8));
    QCOMPARE(open.filters[0].strDescription,
             std::string("All images ( *.bmp, *.png, *.jpg, *.tif, *.webp, *.pnm, *.let )"));
    // The combined pattern list also carries the aliases, such as *.jpeg, *.tiff and *.pbm, that
    // the description does not name.
    QCOMPARE(
        open.filters[0].patterns,
        std::vector<std::string>({"*.bmp", "*.png", "*.jpg", "*.jpeg", "*.jpe", "*.tif", "*.tiff",
                                  "*.webp", "*.pbm", "*.pgm", "*.ppm", "*.pnm", "*.let"}));
    QCOMPARE(open.filters[7].patterns, std::vector<std::string>({"*.let"}));
    QCOMPARE(f.Title(), kPlainTitle + " ( crop_101x67.bmp )");
    QVERIFY(f.IsEnabled(ID_FILE_COMPRESS) && f.IsEnabled(ID_FILE_SAVE_AS));
    // Nothing has been compressed yet, so the compressed view cannot be chosen.
    QVERIFY(f.IsChecked(ID_VIEW_ORIGINAL) && !f.IsEnabled(ID_VIEW_COMPRESSED));

    // Compress through the real options dialog, pressing its "Compress" button.
    COptionDlg::ExecHook fixtureHook = COptionDlg::SetExecHook({});
    // Must be scheduled before Run, because Run blocks inside the dialog's modal loop.
    PressCompressWhenShown();
    QVERIFY(f.Run(ID_FILE_COMPRESS));
    COptionDlg::SetExecHook(fixtureHook);
    COndrelDoc* pDoc = f.Doc();
    QVERIFY(pDoc->GetCompressed() != nullptr);
    const double dPsnr = pDoc->GetCompressed()->GetPsnr(*pDoc->GetOriginal());
    QVERIFY(dPsnr > 20.0);
    // The success message prints the PSNR with three decimals; recomputing it from the document
    // must give the same text.
    QCOMPARE(f.MessageTexts(),
             QStringList({QString::asprintf("Successfully compressed!\nPSNR : %.3f", dPsnr)}));
    // "Compressed" is prefixed to the name while the reconstruction is shown.
    QCOMPARE(f.Title(), kPlainTitle + " ( Compressed crop_101x67.bmp )");
    QVERIFY(pDoc->IsModified());
    // Pane 2 holds the width, 4 the height, 6 the BMP size, 8 the compressed file size and 10 the
    // ratio with five decimals.
    QCOMPARE(f.PaneText(2), QStringLiteral("101"));
    QCOMPARE(f.PaneText(4), QStringLiteral("67"));
    QCOMPARE(f.PaneText(6), QString::number(pDoc->GetOriginal()->GetBmpSize()));
    const QString strCompSize = QString::number(pDoc->GetWvtComp()->GetFileSize());
    QCOMPARE(f.PaneText(8), strCompSize);
    QCOMPARE(f.PaneText(10), QString::asprintf("%.5f", pDoc->GetWvtComp()->GetFileRatio()));
    // The summary adds the SSIM of the reconstruction shown against the original, beside the
    // PSNR (measured on the worker; the message above stays the PSNR alone).
    double dSsim = 0.0;
    // The SSIM is computed here independently of the application, to check the summary's figure.
    QVERIFY(CSsim::Compare(*pDoc->GetOriginal(), *pDoc->GetCompressed(), &dSsim, nullptr));
    QVERIFY(dSsim > 0.5 && dSsim < 1.0);
    const QLabel* pSummary = f.Frame()->GetPaneById(ID_INDICATOR_SUMMARY);
    QVERIFY2(pSummary->toolTip().endsWith(QString::asprintf("\nSSIM: %.6f", dSsim)),
             qPrintable(pSummary->toolTip()));
    // When the status bar is too narrow, the text ends in an ellipsis (U+2026); the tooltip above
    // is then the exact check.
    QVERIFY2(pSummary->text().contains(QString::asprintf("SSIM %.4f", dSsim)) ||
                 pSummary->text().endsWith(QChar(0x2026)),  // elided when the bar is short
             qPrintable(pSummary->text()));
    QVERIFY(!f.IsEnabled(ID_FILE_COMPRESS) && f.IsEnabled(ID_FILE_SAVE_AS));
    QVERIFY(!f.IsChecked(ID_VIEW_ORIGINAL) && f.IsChecked(ID_VIEW_COMPRESSED));
    // Kept to prove that the saved .let file and the reopened file hold this same reconstruction.
    const QByteArray reconstruction = Pixels(pDoc->GetCompressed());

    // The original again: the panes stay, Compress comes back, Save As goes.
    QVERIFY(f.Run(ID_VIEW_ORIGINAL));
    QCOMPARE(f.Title(), kPlainTitle + " ( crop_101x67.bmp )");
    QCOMPARE(f.PaneText(8), strCompSize);
    // Showing the original of a compressed document disables Save As; switching back re-enables
    // it.
    QVERIFY(f.IsEnabled(ID_FILE_COMPRESS) && !f.IsEnabled(ID_FILE_SAVE_AS));
    QVERIFY(f.Run(ID_VIEW_COMPRESSED));

    // Save As .let.
    const std::string strLet = dir.File("cycle.let");
    // AnswerFile queues the path the next file dialog returns.
    f.AnswerFile(strLet);
    QVERIFY(f.Run(ID_FILE_SAVE_AS));
    const AppFixture::FileDialogCall save = f.fileDialogs.back();
    QVERIFY(!save.bOpen);
    QCOMPARE(save.strTitle, std::string("Save image file"));
    QCOMPARE(save.strDefExt, std::string("let"));
    // The initial name is the document's file name without its extension.
    QCOMPARE(save.strInitialName, std::string("crop_101x67"));
    QCOMPARE(save.dwFlags, DWORD(OFN_OVERWRITEPROMPT));
    // The design's .let filter first (chosen unless the user picks another), then every kind
    // of image the program writes.
    QCOMPARE(save.filters.size(), size_t(3));
    QCOMPARE(save.filters[0].strDescription, std::string("Wavelet image files ( *.let )"));
    // No options dialog opened: the existing compression was written as is, so the file's size
    // equals the size in pane 8.
    QCOMPARE(f.nOptionDialogs, 0);  // the existing compression was saved
    QCOMPARE(QString::number(ReadWholeFile(strLet).size()), strCompSize);
    QVERIFY(!pDoc->IsModified());
    // After the save the document holds the reconstruction as its original, is no longer modified,
    // and the view shows it in original mode.
    QCOMPARE(f.View()->GetShowMode(), int(COndrelView::SHOW_ORIGINAL));
    QCOMPARE(f.Title(), kPlainTitle + " ( cycle.let )");
    QCOMPARE(f.PaneText(8), strCompSize);
    QVERIFY(!f.IsEnabled(ID_FILE_COMPRESS) && f.IsEnabled(ID_FILE_SAVE_AS));
    QVERIFY(!f.IsEnabled(ID_VIEW_COMPRESSED));
    QCOMPARE(Pixels(pDoc->GetOriginal()), reconstruction);

    // Reopen the .let: the decoded image is the reconstruction; only bitmaps can be saved.
    QVERIFY(f.OpenThroughView(strLet));
    // The compression message from earlier is still recorded; Open added no save question.
    QCOMPARE(f.MessageTexts().size(), 1);  // no save question: nothing was modified
    QCOMPARE(f.Title(), kPlainTitle + " ( cycle.let )");
    QCOMPARE(Pixels(pDoc->GetOriginal()), reconstruction);
    QVERIFY(!f.IsEnabled(ID_FILE_COMPRESS) && !f.IsEnabled(ID_VIEW_COMPRESSED));
    QVERIFY(f.IsEnabled(ID_FILE_SAVE_AS));
    QCOMPARE(f.PaneText(8), strCompSize);

    // A path with a space, to check it passes through unchanged.
    const std::string strBmp = dir.File("cycle back.bmp");
    f.AnswerFile(strBmp);
    QVERIFY(f.Run(ID_FILE_SAVE_AS));
    // For a document opened from .let, the save dialog offers bitmaps first with "bmp" as the
    // default, and names the file after "cycle.let".
    QCOMPARE(f.fileDialogs.back().strDefExt, std::string("bmp"));
    QCOMPARE(f.fileDialogs.back().strInitialName, std::string("cycle"));
    QCOMPARE(f.fileDialogs.back().filters[0].strDescription,
             std::string("Windows Bitmap files ( *.bmp )"));
    QCOMPARE(f.Title(), kPlainTitle + " ( cycle back.bmp )");
    // Saved as a bitmap, the document can be compressed again.
    QVERIFY(f.IsEnabled(ID_FILE_COMPRESS));
    CDib saved;
    // Read back with the plain bitmap reader, independent of the application's loading path.
    CFile file;
    QVERIFY(file.Open(strBmp, CFile::modeRead));
    QVERIFY(saved.ReadBmp(&file));
    QCOMPARE(Pixels(&saved), reconstruction);
  }

  // Expected dialogs per answer: Cancel opens none, No opens only the open dialog, Yes opens the
  // save dialog and then the open dialog.
  void openQuestionAnswers_data() {
    QTest::addColumn<int>("nAnswer");
    QTest::addColumn<bool>("bShowOriginal");  // the original is shown when Open is chosen
    QTest::addColumn<bool>("bChooseFile");    // a file is chosen in the open dialog
    QTest::addColumn<bool>("bLetWritten");
    QTest::addColumn<int>("nFileDialogs");
    QTest::newRow("cancel") << int(IDCANCEL) << false << false << false << 0;
    QTest::newRow("no, dialog cancelled") << int(IDNO) << false << false << false << 1;
    QTest::newRow("no, file chosen") << int(IDNO) << false << true << false << 1;
    QTest::newRow("yes") << int(IDYES) << false << false << true << 2;
    QTest::newRow("yes, original shown") << int(IDYES) << true << true << true << 2;
  }
  void openQuestionAnswers() {
    QFETCH(int, nAnswer);
    QFETCH(bool, bShowOriginal);
    QFETCH(bool, bChooseFile);
    QFETCH(bool, bLetWritten);
    QFETCH(int, nFileDialogs);
    TempDir dir;
    const std::string strOther = dir.File("other.bmp");
    QVERIFY(WriteDib(*MakeColorImage(13, 7), strOther));
    AppFixture f;
    QVERIFY(f.OpenThroughView(TestDataPath("crop_101x67.bmp")));
    QVERIFY(f.Run(ID_FILE_COMPRESS));
    if (bShowOriginal) QVERIFY(f.Run(ID_VIEW_ORIGINAL));
    const QByteArray reconstruction = Pixels(f.Doc()->GetCompressed());
    // Clears the records so indices count from the Open command.
    f.messages.clear();
    f.fileDialogs.clear();

    f.AnswerBox(nAnswer);
    const std::string strLet = dir.File("kept.let");
    // The save dialog comes before the open dialog, so its path must be queued first.
    if (nAnswer == IDYES) f.AnswerFile(strLet);
    // An empty path answers the open dialog as cancelled.
    f.AnswerFile(bChooseFile ? strOther : std::string());
    f.Run(ID_FILE_OPEN);

    QCOMPARE(f.MessageTexts().value(0),
             QStringLiteral("Do you want to save the compressed image ?"));
    // The question offers Yes, No and Cancel.
    QCOMPARE(f.messages[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(int(f.fileDialogs.size()), nFileDialogs);
    QCOMPARE(QFileInfo::exists(QString::fromStdString(strLet)), bLetWritten);
    if (bChooseFile) {
      // The chosen 13 × 7 bitmap replaced the document.
      QCOMPARE(f.Doc()->GetDocSize(), CSize(13, 7));
      QCOMPARE(f.Title(), kPlainTitle + " ( other.bmp )");
    } else if (nAnswer == IDYES) {
      // Saved and not replaced: the reconstruction is now the original.
      QVERIFY(!f.Doc()->IsModified());
      QCOMPARE(Pixels(f.Doc()->GetOriginal()), reconstruction);
    } else {
      // Untouched: the reconstruction and the modified state are still there.
      QVERIFY(f.Doc()->IsModified());
      QCOMPARE(Pixels(f.Doc()->GetCompressed()), reconstruction);
      // The show mode chosen before Open is kept.
      QCOMPARE(f.View()->GetShowMode(),
               bShowOriginal ? int(COndrelView::SHOW_ORIGINAL) : int(COndrelView::SHOW_COMPRESSED));
    }
    if (bLetWritten) {
      // The file holds the reconstruction the user saw.
      QVERIFY(f.OpenThroughView(strLet));
      QCOMPARE(Pixels(f.Doc()->GetOriginal()), reconstruction);
    }
  }

  void refusedFiles() {
    TempDir dir;
    AppFixture f;
    // Neither an image nor a compressed image: here, no file at all under an image's name.
    f.OpenThroughView(dir.File("photo.png"));
    QCOMPARE(f.MessageTexts(), QStringList({"This is not an image or LET file."}));

    // A .bmp the document cannot read: its message with the reader's reason, then an empty view
    // named after the file.
    QVERIFY(f.OpenThroughView(TestDataPath("crop_101x67.bmp")));
    const std::string strBad = dir.File("broken.bmp");
    QFile bad(QString::fromStdString(strBad));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // Of these 23 bytes, "BM" passes the signature check. Offset bytes 10 to 13 are ' ', 'n', 'o',
    // 't', which read little-endian give the pixel offset 1953459744 named in the message.
    bad.write("BM this is not a bitmap");
    bad.close();
    f.messages.clear();
    QVERIFY(f.OpenThroughView(strBad));
    QCOMPARE(f.MessageTexts(),
             QStringList({QString::fromStdString(
                 "Load file " + strBad +
                 " fails\ntruncated BMP file: its pixels would start at byte 1953459744 of 23")}));
    // After the failure there is no image, the name without extension is kept, the view has no
    // size, and the title, panes and commands are all back to empty.
    QVERIFY(f.Doc()->GetOriginal() == nullptr);
    QCOMPARE(f.Doc()->m_strFileName, std::string("broken"));
    QCOMPARE(f.View()->GetTotalSize(), CSize(0, 0));
    QCOMPARE(f.Title(), kPlainTitle);
    for (int nPane : {2, 4, 6, 8, 10}) QCOMPARE(f.PaneText(nPane), QString());
    QVERIFY(!f.IsEnabled(ID_FILE_COMPRESS) && !f.IsEnabled(ID_FILE_SAVE_AS));

    // An 8-bit image with a colour palette opens, but neither compresses nor saves as .let.
    const std::string strPalette = dir.File("palette.bmp");
    QVERIFY(WritePaletteBmp(strPalette, 9, 5));
    QVERIFY(f.OpenThroughView(strPalette));
    QCOMPARE(f.Doc()->GetDocSize(), CSize(9, 5));
    // Compress stays enabled for the palette image; the refusal only comes when the command runs.
    QVERIFY(f.IsEnabled(ID_FILE_COMPRESS));
    f.messages.clear();
    QVERIFY(f.Run(ID_FILE_COMPRESS));
    QVERIFY(f.Run(ID_FILE_SAVE_AS));
    // Compress and Save As each show the refusal once, and no options dialog opens.
    QCOMPARE(f.MessageTexts(), QStringList({kCannotCompress, kCannotCompress}));
    QCOMPARE(f.nOptionDialogs, 0);
    QVERIFY(f.Doc()->GetCompressed() == nullptr);
  }

  void cancelledOptionsChangeNothing() {
    TempDir dir;
    AppFixture f;
    QVERIFY(f.OpenThroughView(TestDataPath("crop_gray_129x130.bmp")));
    // Makes the fixture cancel each options dialog.
    f.SetOptionDialogAccepts(false);
    QVERIFY(f.Run(ID_FILE_COMPRESS));
    QCOMPARE(f.nOptionDialogs, 1);
    QVERIFY(f.Doc()->GetCompressed() == nullptr && !f.Doc()->IsModified());
    // Save As compresses first; cancelled, it writes nothing.
    f.AnswerFile(dir.File("never.let"));
    // Save As on an uncompressed document first opens the options dialog, which is why the count
    // reaches 2.
    QVERIFY(f.Run(ID_FILE_SAVE_AS));
    QCOMPARE(f.nOptionDialogs, 2);
    QVERIFY(!QFileInfo::exists(QString::fromStdString(dir.File("never.let"))));
    QCOMPARE(f.Title(), kPlainTitle + " ( crop_gray_129x130.bmp )");
    // Cancelling shows no message.
    QVERIFY(f.messages.empty());
  }

  void drawsTheShownImageAtNaturalSize_data() {
    QTest::addColumn<QString>("strImage");
    QTest::addColumn<QPoint>("scroll");
    // An empty name means a 13 × 7 image made in code; "large" means a 1900 × 1300 image made in
    // code.
    QTest::newRow("colour, made in code") << QString() << QPoint(0, 0);
    QTest::newRow("grey ramp") << QStringLiteral("crop_gray_129x130.bmp") << QPoint(0, 0);
    QTest::newRow("photograph, scrolled") << QStringLiteral("kodim03.bmp") << QPoint(0, 90);
    // Wider than the window allows a photograph of the test data to be.
    QTest::newRow("large, scrolled both ways") << QStringLiteral("large") << QPoint(150, 90);
  }
  void drawsTheShownImageAtNaturalSize() {
    QFETCH(QString, strImage);
    QFETCH(QPoint, scroll);
    TempDir dir;
    std::string strPath = dir.File("made.bmp");
    if (strImage.isEmpty()) {
      QVERIFY(WriteDib(*MakeColorImage(13, 7), strPath));
    } else if (strImage == QStringLiteral("large")) {
      QVERIFY(WriteDib(*MakeColorImage(1900, 1300), strPath));
    } else {
      strPath = TestDataPath(strImage.toStdString());
    }
    AppFixture f;
    f.Frame()->resize(500, 400);
    QVERIFY(QTest::qWaitForWindowExposed(f.Frame()));
    QVERIFY(f.OpenThroughView(strPath));
    // An image larger than the window opens fitted; this is about the natural size.
    QVERIFY(f.Run(ID_VIEW_ZOOM_ACTUAL));
    f.View()->ScrollToPosition(CPoint(scroll.x(), scroll.y()));
    // Confirms the scroll position was not clamped, so the pixel offsets below are correct.
    QCOMPARE(f.View()->GetScrollPosition(), CPoint(scroll.x(), scroll.y()));

    const QImage shown = f.View()->viewport()->grab().toImage();
    const CDib* pDib = f.Doc()->GetOriginal();
    const CSize size = pDib->GetImageSize();
    const int nBytes = pDib->GetBitCount() / 8;
    // Compares only the area covered both by the rest of the image past the scroll offset and by
    // the viewport.
    const int nWidth = std::min(size.cx - scroll.x(), shown.width());
    const int nHeight = std::min(size.cy - scroll.y(), shown.height());
    // Every third pixel on both axes keeps the check quick on large images.
    for (int y = 0; y < nHeight; y += 3) {
      for (int x = 0; x < nWidth; x += 3) {
        // Rows are stored bottom-up; grey pixels index the grey-ramp colour table.
        const int nImageY = y + scroll.y();
        const BYTE* pPixel = pDib->GetBits() +
                             static_cast<size_t>(size.cy - 1 - nImageY) * pDib->GetStride() +
                             static_cast<size_t>(x + scroll.x()) * nBytes;
        // Colour pixels are stored blue, green, red; a grey value must show with equal red, green
        // and blue.
        const QRgb expected = nBytes == 3 ? qRgb(pPixel[2], pPixel[1], pPixel[0])
                                          : qRgb(pPixel[0], pPixel[0], pPixel[0]);
        if (shown.pixel(x, y) != expected) {
          QFAIL(qPrintable(QStringLiteral("pixel %1, %2 differs").arg(x).arg(y)));
        }
      }
    }
    // Outside the image the background shows.
    if (size.cx < shown.width()) {
      // Two pixels right of the image's edge, in the top row, only when the image is narrower than
      // the viewport.
      QCOMPARE(shown.pixelColor(size.cx + 2, 0),
               f.View()->viewport()->palette().color(QPalette::Base));
    }
  }

  void dragKeepsItsFirstAxis_data() {
    QTest::addColumn<QString>("strImage");
    // Each move's offset from the press point is added on the kept axis. For example, 100 + 5 − 30
    // = 75 for the horizontal row, and 100 − 10 + 4 = 94 for the reversing one.
    QTest::addColumn<QList<QPoint>>("moves");  // pointer offsets from the press point
    QTest::addColumn<QPoint>("start");         // scroll position before the drag
    QTest::addColumn<int>("nDir");
    QTest::addColumn<QPoint>("end");
    QTest::newRow("vertical first stays vertical")
        << QStringLiteral("large") << QList<QPoint>{{0, 10}, {60, 20}} << QPoint(0, 0)
        << int(COndrelView::DRAG_DOWN) << QPoint(0, 30);
    // The first move (5, 5) is equal on both axes, and the horizontal axis takes it.
    QTest::newRow("horizontal wins when both move")
        << QStringLiteral("large") << QList<QPoint>{{5, 5}, {-30, 40}} << QPoint(100, 100)
        << int(COndrelView::DRAG_LEFT) << QPoint(75, 100);
    QTest::newRow("reverses along its axis")
        << QStringLiteral("large") << QList<QPoint>{{0, -10}, {0, 4}} << QPoint(0, 100)
        << int(COndrelView::DRAG_DOWN) << QPoint(0, 94);
    // An image smaller than the window records the direction but cannot scroll.
    QTest::newRow("small image does not move")
        << QStringLiteral("crop_5x3.bmp") << QList<QPoint>{{40, 0}} << QPoint(0, 0)
        << int(COndrelView::DRAG_RIGHT) << QPoint(0, 0);
  }
  void dragKeepsItsFirstAxis() {
    QFETCH(QString, strImage);
    QFETCH(QList<QPoint>, moves);
    QFETCH(QPoint, start);
    QFETCH(int, nDir);
    QFETCH(QPoint, end);
    // An image larger than the window at every size it may take.
    TempDir dir;
    std::string strPath = TestDataPath(strImage.toStdString());
    if (strImage == QStringLiteral("large")) {
      strPath = dir.File("large.bmp");
      QVERIFY(WriteDib(*MakeColorImage(1900, 1300), strPath));
    }
    AppFixture f;
    // Smaller than the 1900 × 1300 image, so both scroll bars exist at actual size.
    f.Frame()->resize(400, 300);
    QVERIFY(QTest::qWaitForWindowExposed(f.Frame()));
    QVERIFY(f.OpenThroughView(strPath));
    QVERIFY(f.Run(ID_VIEW_ZOOM_ACTUAL));
    f.View()->ScrollToPosition(CPoint(start.x(), start.y()));
    QWidget* pViewport = f.View()->viewport();

    // Over the image with no button held: the upward hand.
    SendMouse(pViewport, QEvent::MouseMove, QPoint(60, 60), Qt::NoButton, Qt::NoButton);
    // The hand is a bitmap cursor with its hotspot at (0, 0).
    QCOMPARE(pViewport->cursor().hotSpot(), QPoint(0, 0));
    QCOMPARE(pViewport->cursor().shape(), Qt::BitmapCursor);

    const QPoint ptDown(100, 100);
    SendMouse(pViewport, QEvent::MouseButtonPress, ptDown, Qt::LeftButton, Qt::LeftButton);
    for (const QPoint& move : moves) {
      // Moves carry no changing button but report the left button held, as Qt's own move events
      // do.
      SendMouse(pViewport, QEvent::MouseMove, ptDown + move, Qt::NoButton, Qt::LeftButton);
    }
    QCOMPARE(f.View()->GetDragDir(), nDir);
    QCOMPARE(f.View()->GetScrollPosition(), CPoint(end.x(), end.y()));
    const QCursor expected = nDir == COndrelView::DRAG_DOWN   ? f.View()->GetHandDownCursor()
                             : nDir == COndrelView::DRAG_LEFT ? f.View()->GetHandLeftCursor()
                                                              : f.View()->GetHandRightCursor();
    // The cursors are compared by hotspot, which tells the three hands apart.
    QCOMPARE(pViewport->cursor().hotSpot(), expected.hotSpot());
    SendMouse(pViewport, QEvent::MouseButtonRelease, ptDown + moves.last(), Qt::LeftButton,
              Qt::NoButton);
    // Releasing the button ends the drag.
    QCOMPARE(f.View()->GetDragDir(), int(COndrelView::DRAG_NONE));
  }

  void emptyViewKeepsTheArrow() {
    AppFixture f;
    QWidget* pViewport = f.View()->viewport();
    // With no document shown, a press and drag must leave the arrow and start no drag.
    SendMouse(pViewport, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    SendMouse(pViewport, QEvent::MouseMove, QPoint(30, 10), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(pViewport->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(f.View()->GetDragDir(), int(COndrelView::DRAG_NONE));
  }

  void contextMenuRoutesLikeTheMenuBar() {
    AppFixture f;
    QVERIFY(f.OpenThroughView(TestDataPath("crop_101x67.bmp")));
    QVERIFY(f.Run(ID_FILE_COMPRESS));
    // The caller owns the menu returned; the unique_ptr deletes it.
    std::unique_ptr<QMenu> pMenu(f.View()->CreateContextMenu(f.View()));
    // Emitting aboutToShow lets the menu refresh its check and enable states, as it does before it
    // is shown.
    emit pMenu->aboutToShow();
    QStringList texts;
    QList<QAction*> actions = pMenu->actions();
    for (QAction* pAction : actions) texts << (pAction->isSeparator() ? "-" : pAction->text());
    QCOMPARE(texts,
             QStringList({"&Original Image", "&Compressed Image", "-", "&Open", "Com&press",
                          "&Save As", "-", "&Toolbar", "&Statusbar", "-", "Co&mpare", "&Error Map",
                          "-", "Zoom &In", "Zoom O&ut", "&Fit to Window", "&Actual Size"}));
    // Index 0 is Original, 1 Compressed, 4 Compress and 5 Save As; the separators count as
    // entries.
    QVERIFY(!actions[0]->isChecked() && actions[1]->isChecked());
    QVERIFY(!actions[4]->isEnabled() && actions[5]->isEnabled());
    // Triggering the item runs the same command as the menu bar, so view mode and states change
    // together.
    actions[0]->trigger();
    QCOMPARE(f.View()->GetShowMode(), int(COndrelView::SHOW_ORIGINAL));
    QVERIFY(actions[0]->isChecked() && actions[4]->isEnabled() && !actions[5]->isEnabled());

    // The right button's request: the popup opens with its top left corner at the point, and
    // the chosen item is routed.
    QVERIFY(QTest::qWaitForWindowExposed(f.Frame()));
    const QPoint ptLocal(30, 40);
    const QPoint ptGlobal = f.View()->viewport()->mapToGlobal(ptLocal);
    QPoint ptShown;
    // Fires inside the popup's modal loop: it records where the popup opened, chooses an item and
    // closes it. With no popup, ptShown stays null and the comparison below fails.
    QTimer::singleShot(50, [&ptShown] {
      auto* pPopup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (pPopup == nullptr) return;
      ptShown = pPopup->pos();
      pPopup->actions()[1]->trigger();  // "&Compressed Image"
      pPopup->close();
    });
    // A mouse-reason request carrying both the local and the global point, sent to the viewport as
    // a right click would send it.
    QContextMenuEvent request(QContextMenuEvent::Mouse, ptLocal, ptGlobal);
    QCoreApplication::sendEvent(f.View()->viewport(), &request);
    // The popup's top left corner sits exactly at the requested global point.
    QCOMPARE(ptShown, ptGlobal);
    QCOMPARE(f.View()->GetShowMode(), int(COndrelView::SHOW_COMPRESSED));
  }

 private:
  TempDir m_folders;
};

QTEST_MAIN(ViewTest)
#include "ViewTest.moc"
