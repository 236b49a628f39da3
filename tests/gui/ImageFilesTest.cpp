// tests/gui/ImageFilesTest.cpp: the program with every kind of image file: Open's filter, opening
// a PNG and a JPEG from Open, a drop and the command line, a load failure's reason, the pixel
// limit of the settings file, saving a reconstruction as PNG, and what the desktop registration
// says it opens.
#include <QMimeData>
#include <cstdlib>

#include "AppFixture.h"
#include "app/ShellRegistration.h"
#include "image/CImageFile.h"

namespace {

const QString kPlainTitle = QStringLiteral("Ondrel -- Wavelet Image Compressor");

// Makes the path absolute and collapses "." and ".." parts. The recent-file list is compared
// against this form, so a TempDir path given in any shape matches the entry the program stores.
QString Clean(const std::string& strPath) {
  return QDir::cleanPath(QFileInfo(QString::fromStdString(strPath)).absoluteFilePath());
}

// Returns false without writing when the file cannot be created. The file is closed whether or not
// the write succeeds. CImageFile::Write returns a BOOL, so it is compared with FALSE.
bool WritePng(const CDib& dib, const std::string& strPath) {
  CFile file;
  if (!file.Open(strPath, CFile::modeCreate | CFile::modeWrite)) return false;
  const bool bOk = CImageFile::Write(dib, &file, EImageFormat::png) != FALSE;
  file.Close();
  return bOk;
}

// A JPEG of a shared photograph, made with libjpeg-turbo's cjpeg (test.sh installs it).
bool WriteJpeg(const std::string& strSource, const std::string& strPath) {
  // Succeeds only when the shell reports exit status 0. The encoder writes to standard output, and
  // the redirect sends that into strPath.
  return std::system(("cjpeg -quality 85 '" + strSource + "' > '" + strPath + "'").c_str()) == 0;
}

// Looks for an exact match among the patterns of one filter. An index past the end gives false
// instead of throwing, so a missing filter fails the check rather than aborting the run.
bool HasPattern(const std::vector<CFileDialog::Filter>& filters, std::size_t nIndex,
                const std::string& strPattern) {
  if (nIndex >= filters.size()) return false;
  for (const std::string& str : filters[nIndex].patterns)
    if (str == strPattern) return true;
  return false;
}

}  // namespace

class ImageFilesTest : public QObject {
  Q_OBJECT

 private slots:
  // Sets up the isolated user folders once for the whole run. Turning off quit-on-last-window
  // keeps the application alive when one fixture's frame closes before the next test slot.
  void initTestCase() {
    IsolateUserFolders(m_folders);
    QApplication::setQuitOnLastWindowClosed(false);
  }
  // Runs before every slot. Clearing the settings stops a MaxPixels value or recent files left by
  // one test from changing the next.
  void init() { QSettings().clear(); }

  void openFilterListsAllImagesFirst() {
    AppFixture f;
    // The return value is not checked; only the filters recorded from the dialog matter here.
    f.Run(ID_FILE_OPEN);  // the dialog is cancelled
    QVERIFY(!f.fileDialogs.empty());
    const auto& filters = f.fileDialogs.back().filters;
    QVERIFY(QString::fromStdString(filters.at(0).strDescription).startsWith("All images"));
    for (const char* pszPattern : {"*.bmp", "*.png", "*.jpg", "*.jpeg", "*.tif", "*.tiff", "*.webp",
                                   "*.pgm", "*.ppm", "*.let"})
      QVERIFY2(HasPattern(filters, 0, pszPattern), pszPattern);
  }

  void pngAndJpegOpenFromOpen_data() {
    // The value is the file extension, used both to name the file and to build the expected title.
    QTest::addColumn<QString>("kind");
    QTest::newRow("png") << "png";
    QTest::newRow("jpeg") << "jpg";
  }

  void pngAndJpegOpenFromOpen() {
    QFETCH(QString, kind);
    TempDir dir;
    const std::string strPath = dir.File("photo." + kind.toStdString());
    if (kind == "png") {
      QVERIFY(WritePng(*MakeColorImage(61, 37), strPath));
    } else {
      QVERIFY2(WriteJpeg(TestDataPath("crop_101x67.bmp"), strPath), "cjpeg failed");
    }
    AppFixture f;
    QVERIFY(f.OpenThroughView(strPath));
    QVERIFY2(f.messages.empty(), qPrintable(f.MessageTexts().join('|')));
    // A PNG keeps the 61 x 37 size it was made with. The JPEG keeps the 101 x 67 of the bitmap it
    // was encoded from.
    const CSize size = kind == "png" ? CSize(61, 37) : CSize(101, 67);
    QCOMPARE(f.Doc()->GetDocSize(), size);
    QCOMPARE(f.Title(), kPlainTitle + " ( photo." + kind + " )");
    // The status bar counts the image by its bitmap size, whatever the file was.
    f.Router().UpdateAll();
    // Pane 6 must equal GetBmpSize() of the loaded image, so PNG and JPEG sources are counted the
    // same way.
    QCOMPARE(f.PaneText(6), QString::number(f.Doc()->GetOriginal()->GetBmpSize()));
    QVERIFY(f.IsEnabled(ID_FILE_COMPRESS));
    QVERIFY(f.Run(ID_FILE_COMPRESS));
    QVERIFY(f.Doc()->HasCompressedData());
  }

  void droppedPngOpens() {
    TempDir dir;
    const std::string strPath = dir.File("dropped.png");
    QVERIFY(WritePng(*MakeColorImage(23, 19), strPath));
    AppFixture f;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(strPath))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.Frame(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.Frame(), &drop);
    // Retries until the size matches, because the drop's effect may arrive after sendEvent
    // returns.
    QTRY_COMPARE(f.Doc()->GetDocSize(), CSize(23, 19));
    QCOMPARE(f.Title(), kPlainTitle + " ( dropped.png )");
    // Exactly one entry: init() cleared the settings, so the dropped file is the only recent file.
    QCOMPARE(f.app->GetRecentFiles(), QStringList({Clean(strPath)}));
  }

  void jpegOpensFromTheCommandLine() {
    TempDir dir;
    const std::string strPath = dir.File("start.jpg");
    QVERIFY(WriteJpeg(TestDataPath("kodim03.bmp"), strPath));
    // The list stands for the command-line arguments, program name first; the file is opened
    // during start-up.
    AppFixture f({"ondrel", QString::fromStdString(strPath)});
    QVERIFY(f.bStarted);
    QCOMPARE(f.Doc()->GetDocSize(), CSize(768, 512));
    QCOMPARE(f.Title(), kPlainTitle + " ( start.jpg )");
  }

  void loadFailureSaysWhy() {
    TempDir dir;
    const std::string strPath = dir.File("cut.png");
    QVERIFY(WritePng(*MakeColorImage(40, 40), strPath));
    // The whole file is read first so a shorter copy can replace it in place.
    const std::string strWhole = ReadAll(strPath);
    WriteAll(strPath, strWhole.substr(0, strWhole.size() - 20));  // into the image data
    AppFixture f;
    QVERIFY(f.OpenThroughView(strPath));
    QCOMPARE(f.MessageTexts(),
             QStringList({QString::fromStdString(
                 "Load file " + strPath + " fails\ntruncated PNG file: the file ends early")}));
    // A failed load leaves no original image in the document.
    QVERIFY(f.Doc()->GetOriginal() == nullptr);
  }

  // The program's pixel limit is a setting: Open refuses an image over it with a message naming
  // the limit and the file where it is raised, and opens the image once it is raised there.
  void pixelLimitComesFromTheSettingsFile() {
    TempDir dir;
    const std::string strPath = dir.File("photo.png");
    QVERIFY(WritePng(*MakeColorImage(40, 30), strPath));
    // 40 x 30 is 1200 pixels, one over the limit of 1199, so Open must refuse it. Raising the
    // limit to exactly 1200 later shows that an image equal to the limit is accepted.
    QSettings().setValue(QStringLiteral("Settings/MaxPixels"), 1199);
    // Native separators make the expected text match the settings path named in the message.
    const QString strSettings = QDir::toNativeSeparators(QSettings().fileName());
    {
      // This fixture lives in its own scope, so it is destroyed before the second one reads the
      // raised limit.
      AppFixture f;
      QVERIFY(f.OpenThroughView(strPath));
      QCOMPARE(f.MessageTexts(),
               QStringList({QString::fromStdString("Load file " + strPath +
                                                   " fails\nimage too large: 40 x 30 pixels "
                                                   "(1200), more than the limit of 1199 pixels; "
                                                   "raise it with MaxPixels=N under [Settings] "
                                                   "in ") +
                            strSettings}));
      QVERIFY(f.Doc()->GetOriginal() == nullptr);
    }
    QSettings().setValue(QStringLiteral("Settings/MaxPixels"), 1200);
    AppFixture f;
    QVERIFY(f.OpenThroughView(strPath));
    QVERIFY2(f.messages.empty(), qPrintable(f.MessageTexts().join('|')));
    QCOMPARE(f.Doc()->GetDocSize(), CSize(40, 30));
  }

  void reconstructionSavesAsPng() {
    TempDir dir;
    const std::string strSource = dir.File("source.png");
    QVERIFY(WritePng(*MakeColorImage(48, 32), strSource));
    AppFixture f;
    QVERIFY(f.OpenThroughView(strSource));
    QVERIFY(f.Run(ID_FILE_COMPRESS));
    // The compression is saved as .let first; what is shown then is what the file decodes to.
    const std::string strLet = dir.File("saved.let");
    f.AnswerFile(strLet);
    QVERIFY(f.Run(ID_FILE_SAVE_AS));
    QVERIFY(f.Doc()->IsLetFile());
    // Save As now offers the bitmap kinds, PNG among them.
    const std::string strPng = dir.File("reconstruction.png");
    f.AnswerFile(strPng);
    // The filters checked next are those of this second Save As dialog: bitmap first, PNG second.
    QVERIFY(f.Run(ID_FILE_SAVE_AS));
    const auto& filters = f.fileDialogs.back().filters;
    QVERIFY(HasPattern(filters, 0, "*.bmp"));
    QVERIFY(HasPattern(filters, 1, "*.png"));
    // Other messages are allowed; the check fails only when the last message reports a failed
    // save.
    QVERIFY2(f.messages.empty() || !f.MessageTexts().last().startsWith("Save file"),
             qPrintable(f.MessageTexts().join('|')));
    CImageFile reader;
    CDib saved;
    QVERIFY(reader.Read(strPng, &saved));
    QCOMPARE(reader.GetFormat(), EImageFormat::png);
    const CDib* pShown = f.Doc()->GetOriginal();
    // Sizes are compared first so that the memcmp, which uses the saved image's byte count, reads
    // no further than the shown image.
    QCOMPARE(saved.GetImageSize(), pShown->GetImageSize());
    QVERIFY(std::memcmp(saved.GetBits(), pShown->GetBits(), saved.GetBitsSize()) == 0);
    QCOMPARE(f.Title(), kPlainTitle + " ( reconstruction.png )");
  }

  void desktopEntryNamesTheKindsAndItsIconIsInstalled() {
    TempDir dir;
    // The registration writes under XDG_DATA_HOME, so it is pointed into the temporary folder and
    // the old value is kept for restoring.
    const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir.File("share")));
    // Renew returns true when it wrote files; the later call expects false once everything exists.
    QVERIFY(CShellRegistration::Renew(QStringLiteral("/usr/bin/ondrel"), false));
    const QByteArray desktop = ReadWholeFile(dir.File("share/applications/ondrel.desktop"));
    QVERIFY(desktop.contains("Icon=ondrel\n"));
    for (const char* pszType :
         {"image/png;", "image/jpeg;", "image/tiff;", "image/webp;", "image/bmp;",
          "image/x-portable-anymap;", "application/x-ondrel-let;"})
      QVERIFY2(desktop.contains(pszType), pszType);
    // One icon per size in kIconSizes. A PNG file begins with a signature whose bytes 1 to 3 spell
    // "PNG", which is what each icon is checked for.
    for (int nSize : CShellRegistration::kIconSizes) {
      const std::string strIcon =
          dir.File("share/" + CShellRegistration::IconFile(nSize).toStdString());
      QVERIFY2(ReadAll(strIcon).substr(1, 3) == "PNG", strIcon.c_str());
    }
    // Already there: nothing is written again.
    QVERIFY(!CShellRegistration::Renew(QStringLiteral("/usr/bin/ondrel"), false));
    qputenv("XDG_DATA_HOME", oldHome);
  }

 private:
  TempDir m_folders;
};

QTEST_MAIN(ImageFilesTest)
#include "ImageFilesTest.moc"
