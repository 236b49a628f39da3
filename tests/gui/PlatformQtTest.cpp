// tests/gui/PlatformQtTest.cpp: the Qt bindings of the platform layer on the offscreen
// platform: message box, wait cursor, file dialogs and the drawing of a CDib.
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QtTest>
#include <cstring>
#include <memory>
#include <vector>

#include "image/CDib.h"
#include "platform/CMemFile.h"
#include "platform/CWaitCursor.h"
#include "platform/MessageBox.h"
#include "platform/qt/CFileDialog.h"
#include "platform/qt/CQtMessageBox.h"
#include "platform/qt/CQtWaitCursor.h"
#include "platform/qt/DibDraw.h"

namespace {

// An MFC-style filter string: description and pattern list alternate, separated by '|', with ';'
// between patterns and a closing "||". Here there are three pairs, and the first pair has two
// patterns.
constexpr const char* kOpenFilter =
    "Image files ( *.bmp, *.let )|*.bmp;*.let|Windows Bitmap files ( *.bmp )|*.bmp|Wavelet image "
    "files ( *.let )|*.let||";

// A bitmap held as its file bytes, read back through CDib: tests see the real layout.
std::unique_ptr<CDib> ReadBitmap(int nWidth, int nHeight, int nBits,
                                 const std::vector<BYTE>& pixels,
                                 const std::vector<std::uint32_t>& table) {
  // 54 bytes are the 14-byte file header plus the 40-byte info header, followed by 4 bytes per
  // colour-table entry. For example, a two-entry table gives a 62-byte header.
  const DWORD nHeader = 54 + 4 * static_cast<DWORD>(table.size());
  std::vector<BYTE> file(nHeader, 0);
  // Each writer copies the value's bytes into the buffer at the given offset; every header field
  // not written stays zero.
  auto Put32 = [&file](int nAt, std::uint32_t v) { std::memcpy(&file[nAt], &v, 4); };
  auto Put16 = [&file](int nAt, std::uint16_t v) { std::memcpy(&file[nAt], &v, 2); };
  // The layout: signature at offset 0, total file size at 2, pixel offset at 10, info-header size
  // at 14, width at 18, height at 22, planes at 26, bit count at 28, colours used at 46.
  // Compression at 30 is left zero, and a positive height means rows are stored bottom-up.
  file[0] = 'B';
  file[1] = 'M';
  Put32(2, nHeader + static_cast<DWORD>(pixels.size()));
  Put32(10, nHeader);
  Put32(14, 40);
  Put32(18, static_cast<std::uint32_t>(nWidth));
  Put32(22, static_cast<std::uint32_t>(nHeight));
  Put16(26, 1);
  Put16(28, static_cast<std::uint16_t>(nBits));
  Put32(46, static_cast<std::uint32_t>(table.size()));
  for (std::size_t i = 0; i < table.size(); ++i) Put32(54 + 4 * static_cast<int>(i), table[i]);
  // The pixels follow the colour table directly, so callers must pass rows already padded to the
  // 4-byte stride.
  file.insert(file.end(), pixels.begin(), pixels.end());
  // The memory file reads from the vector, which stays alive until ReadBmp has finished.
  CMemFile mem(file.data(), file.size());
  auto pDib = std::make_unique<CDib>();
  // qFatal stops the whole test run, not just this test, so a bad helper input cannot pass
  // silently.
  if (!pDib->ReadBmp(&mem)) qFatal("test bitmap not readable");
  return pDib;
}

}  // namespace

class PlatformQtTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row names the MB_ type passed in, the standard-button mask the box must show, the button
  // the hook presses, and the ID MessageBox must return.
  void MessageBoxCarriesCaptionAndButtons_data() {
    QTest::addColumn<uint>("type");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("answerButton");
    QTest::addColumn<int>("answer");
    QTest::newRow("ok") << uint(MB_OK) << int(QMessageBox::Ok) << int(QMessageBox::Ok) << IDOK;
    QTest::newRow("yes") << uint(MB_YESNOCANCEL)
                         << int(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)
                         << int(QMessageBox::Yes) << IDYES;
    QTest::newRow("no") << uint(MB_YESNOCANCEL)
                        << int(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)
                        << int(QMessageBox::No) << IDNO;
    // MB_ICONQUESTION is added to show that the icon bit does not change the buttons.
    QTest::newRow("cancel") << uint(MB_YESNOCANCEL | MB_ICONQUESTION)
                            << int(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)
                            << int(QMessageBox::Cancel) << IDCANCEL;
  }

  // Through the message channel, as the program calls it; the hook clicks for the user.
  void MessageBoxCarriesCaptionAndButtons() {
    QFETCH(uint, type);
    QFETCH(int, buttons);
    QFETCH(int, answerButton);
    QFETCH(int, answer);
    // Routes the program's MessageBox calls to a QMessageBox; the hook below intercepts the box
    // instead of running it modally.
    CQtMessageBox::Install();
    QString strTitle, strText;
    int nButtons = 0;
    // SetHook returns the hook it replaces, which is put back right after the call so other tests
    // are unaffected.
    auto previous = CQtMessageBox::SetHook([&](QMessageBox& box) {
      strTitle = box.windowTitle();
      strText = box.text();
      nButtons = int(box.standardButtons());
      // Answer the way a click would: through the button the box shows.
      QAbstractButton* pButton = box.button(QMessageBox::StandardButton(answerButton));
      // box.button() yields null for a button the box does not show. With the "ok" box, the Ok
      // button matches none of Yes, No or Cancel, so the chain falls through to IDOK.
      return pButton == box.button(QMessageBox::Yes)      ? IDYES
             : pButton == box.button(QMessageBox::No)     ? IDNO
             : pButton == box.button(QMessageBox::Cancel) ? IDCANCEL
                                                          : IDOK;
    });
    // Only text and type are passed; the caption checked below comes from the Qt binding, not from
    // the caller.
    const int nResult = MessageBox("Do you want to save the compressed image ?", type);
    CQtMessageBox::SetHook(previous);
    // Clears the message channel's handler after the test.
    SetMessageHandler(nullptr);
    QCOMPARE(strTitle, QStringLiteral("Ondrel"));
    QCOMPARE(strText, QStringLiteral("Do you want to save the compressed image ?"));
    QCOMPARE(nButtons, buttons);
    QCOMPARE(nResult, answer);
  }

  // Install connects CWaitCursor guards to QApplication's override-cursor stack; before any guard
  // exists there is no override.
  void WaitCursorShowsWhileTheGuardLives() {
    CQtWaitCursor::Install();
    QVERIFY(QApplication::overrideCursor() == nullptr);
    {
      CWaitCursor wait;
      QVERIFY(QApplication::overrideCursor() != nullptr);
      QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
      // A nested guard stacks a second override. Once both scopes end the stack must be empty
      // again, so each guard removes exactly what it added.
      CWaitCursor nested;
    }
    QVERIFY(QApplication::overrideCursor() == nullptr);
    // Empty hooks detach CWaitCursor from Qt so later guards touch no cursor.
    CWaitCursor::SetHooks({}, {});
  }

  void FilterStringsSplitIntoPairs() {
    // Pairs are split at '|' and patterns at ';'. The closing "||" ends the list without adding an
    // empty pair, which is why the one-pair string yields exactly one filter.
    auto filters = CFileDialog::ParseFilter(kOpenFilter);
    QCOMPARE(int(filters.size()), 3);
    QCOMPARE(QString::fromStdString(filters[0].strDescription),
             QStringLiteral("Image files ( *.bmp, *.let )"));
    QCOMPARE(int(filters[0].patterns.size()), 2);
    QCOMPARE(QString::fromStdString(filters[0].patterns[1]), QStringLiteral("*.let"));
    QCOMPARE(QString::fromStdString(filters[2].patterns[0]), QStringLiteral("*.let"));
    QCOMPARE(int(CFileDialog::ParseFilter("Windows Bitmap files ( *.bmp )|*.bmp||").size()), 1);
  }

  // The dialog lists the descriptions exactly as given, and filters by the patterns.
  void FileDialogShowsTheDescriptions() {
    // TRUE makes an open dialog; OFN_FILEMUSTEXIST must become QFileDialog::ExistingFile.
    CFileDialog dlg(TRUE, std::string(), std::string(), OFN_FILEMUSTEXIST, kOpenFilter);
    dlg.SetTitle("Open image file");
    QFileDialog qt;
    // SetUp copies the settings into a Qt dialog that is never shown, so its widgets can be
    // inspected directly.
    dlg.SetUp(qt);
    QCOMPARE(qt.windowTitle(), QStringLiteral("Open image file"));
    QCOMPARE(qt.fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(qt.acceptMode(), QFileDialog::AcceptOpen);
    // Qt's own file-dialog widget gives its file-type combo box this object name.
    auto* pCombo = qt.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(pCombo);
    QStringList shown;
    for (int i = 0; i < pCombo->count(); ++i) shown << pCombo->itemText(i);
    QCOMPARE(shown, QStringList({"Image files ( *.bmp, *.let )", "Windows Bitmap files ( *.bmp )",
                                 "Wavelet image files ( *.let )"}));
    QCOMPARE(pCombo->currentIndex(), 0);
    // The combo shows the bare description, while Qt's name filter appends the patterns in
    // parentheses, space-separated.
    QCOMPARE(qt.nameFilters()[0], QStringLiteral("Image files ( *.bmp, *.let ) (*.bmp *.let)"));

    // FALSE makes a save dialog; "let" is the default extension and "picture" the initial name.
    CFileDialog save(FALSE, "let", "picture", OFN_OVERWRITEPROMPT,
                     "Wavelet image files ( *.let )|*.let||");
    QFileDialog qtSave;
    save.SetUp(qtSave);
    QCOMPARE(qtSave.acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(qtSave.defaultSuffix(), QStringLiteral("let"));
    // OFN_OVERWRITEPROMPT must leave Qt's overwrite confirmation switched on.
    QVERIFY(!qtSave.testOption(QFileDialog::DontConfirmOverwrite));

    // Choosing another kind in a save dialog gives a bare name that kind's extension.
    CFileDialog kinds(FALSE, "bmp", "picture", OFN_OVERWRITEPROMPT,
                      "Windows Bitmap files ( *.bmp )|*.bmp|PNG files ( *.png )|*.png||");
    QFileDialog qtKinds;
    kinds.SetUp(qtKinds);
    QCOMPARE(qtKinds.defaultSuffix(), QStringLiteral("bmp"));
    // Emitting filterSelected mimics the user choosing a kind. The default suffix then follows the
    // chosen filter's pattern, so "*.png" gives "png", and choosing the first filter again
    // restores "bmp".
    emit qtKinds.filterSelected(qtKinds.nameFilters()[1]);
    QCOMPARE(qtKinds.defaultSuffix(), QStringLiteral("png"));
    emit qtKinds.filterSelected(qtKinds.nameFilters()[0]);
    QCOMPARE(qtKinds.defaultSuffix(), QStringLiteral("bmp"));
  }

  void FileDialogHookAnswersForTheUser() {
    // The hook stands in for the modal run. It may set the chosen path, and its return value
    // becomes DoModal's result. Any dialog not titled "Save image file" is cancelled.
    auto previous = CFileDialog::SetHook([](CFileDialog& dlg) {
      if (dlg.GetTitle() != "Save image file") return IDCANCEL;
      dlg.SetResult("/some/folder/my.picture.bmp");
      return IDOK;
    });
    CFileDialog dlg(FALSE, "bmp", "x", OFN_OVERWRITEPROMPT,
                    "Windows Bitmap files ( *.bmp )|*.bmp||");
    dlg.SetTitle("Save image file");
    QCOMPARE(dlg.DoModal(), IDOK);
    QCOMPARE(QString::fromStdString(dlg.GetPathName()),
             QStringLiteral("/some/folder/my.picture.bmp"));
    // Only the last extension is split off, so "my.picture.bmp" gives the title "my.picture" and
    // the extension "bmp".
    QCOMPARE(QString::fromStdString(dlg.GetFileName()), QStringLiteral("my.picture.bmp"));
    QCOMPARE(QString::fromStdString(dlg.GetFileTitle()), QStringLiteral("my.picture"));
    QCOMPARE(QString::fromStdString(dlg.GetFileExt()), QStringLiteral("bmp"));
    // This dialog has no title, so the hook cancels it and no path is set.
    CFileDialog other(TRUE);
    QCOMPARE(other.DoModal(), IDCANCEL);
    QVERIFY(other.GetPathName().empty());
    CFileDialog::SetHook(previous);
  }

  // Rows are turned: the first stored row is the image's bottom row.
  void TrueColourImageComesOutTopDown() {
    // 2 x 2, 24 bits: stride 8. Bottom row: blue, green; top row: red, white.
    std::vector<BYTE> pixels = {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0};
    // Each row is 2 × 3 = 6 bytes padded to 8, stored blue, green, red. The first stored row
    // (blue, green) must come out as the image's bottom row, so pixel (0, 0) is the red of the
    // second stored row.
    QImage image = DibToImage(*ReadBitmap(2, 2, 24, pixels, {}));
    QCOMPARE(image.size(), QSize(2, 2));
    QCOMPARE(image.pixel(0, 0), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(1, 0), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(0, 1), qRgb(0, 0, 255));
    QCOMPARE(image.pixel(1, 1), qRgb(0, 255, 0));
  }

  void IndexedImagesUseTheColourTable() {
    // A colour-table entry stored little-endian as blue, green, red, reserved; 0x00102030
    // therefore means red 0x10, green 0x20, blue 0x30.
    const std::vector<std::uint32_t> table = {0x00102030, 0x00A0B0C0};  // 0x00RRGGBB entries
    // 8 bits, 3 x 1: indices 1, 0, 1 (stride 4).
    QImage image8 = DibToImage(*ReadBitmap(3, 1, 8, {1, 0, 1, 0}, table));
    // Index 1 selects the second entry.
    QCOMPARE(image8.pixel(0, 0), qRgb(0xA0, 0xB0, 0xC0));
    QCOMPARE(image8.pixel(1, 0), qRgb(0x10, 0x20, 0x30));
    // 4 bits, 3 x 1: nibbles 1, 0, 1.
    QImage image4 = DibToImage(*ReadBitmap(3, 1, 4, {0x10, 0x10, 0, 0}, table));
    QCOMPARE(image4.pixel(0, 0), qRgb(0xA0, 0xB0, 0xC0));
    QCOMPARE(image4.pixel(1, 0), qRgb(0x10, 0x20, 0x30));
    QCOMPARE(image4.pixel(2, 0), qRgb(0xA0, 0xB0, 0xC0));
    // 1 bit, 3 x 1: bits 0, 1, 1 from the top bit down.
    QImage image1 = DibToImage(*ReadBitmap(3, 1, 1, {0x60, 0, 0, 0}, table));
    QCOMPARE(image1.pixel(0, 0), qRgb(0x10, 0x20, 0x30));
    QCOMPARE(image1.pixel(2, 0), qRgb(0xA0, 0xB0, 0xC0));
  }

  void GreyImageDrawsItsLevels() {
    CDib dib(CSize(5, 5), CM_GRAY);
    std::memset(dib.GetBits(), 0, dib.GetBitsSize());
    // Rows are stored bottom-up, so stored row 4 of 5 is the top row, and offset 2 within it is
    // the middle pixel.
    dib.GetBits()[4 * dib.GetStride() + 2] = 200;  // top row, middle pixel
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    // A 5 × 5 image in a 10 × 10 rectangle is drawn at origin (3, 3). Its top-middle pixel, column
    // 2 of row 0, therefore lands at (3 + 2, 3) = (5, 3), and the row below it is black.
    QVERIFY(DrawDibCentered(painter, dib, CRect(0, 0, 10, 10)));
    painter.end();
    QCOMPARE(CenteredOrigin(dib, CRect(0, 0, 10, 10)), CPoint(3, 3));
    QCOMPARE(image.pixel(5, 3), qRgb(200, 200, 200));
    QCOMPARE(image.pixel(5, 4), qRgb(0, 0, 0));
  }

  void EmptyImageDrawsNothing() {
    CDib empty;
    // A default CDib has no bits, so DibToImage gives a null image and DrawDib reports that
    // nothing was drawn.
    QVERIFY(DibToImage(empty).isNull());
    QImage image(4, 4, QImage::Format_RGB32);
    QPainter painter(&image);
    QVERIFY(!DrawDib(painter, empty, CPoint(0, 0), CSize(4, 4)));
  }
};

QTEST_MAIN(PlatformQtTest)
#include "PlatformQtTest.moc"
