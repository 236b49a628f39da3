// tests/gui/SaveTest.cpp: Save As in the real main window, offscreen: every writable kind is
// offered, the kind follows the typed name or the filter chosen, only a .let save compresses,
// a bitmap or PNG holds the image shown, and a save runs in the background with progress and
// can be cancelled without touching the file already there.
#include <QProgressDialog>

#include "AppFixture.h"
#include "app/CFileCommands.h"
#include "image/CImageFile.h"
#include "platform/qt/CBackgroundJob.h"

namespace {

std::vector<std::string> Descriptions(const AppFixture::FileDialogCall& call) {
  std::vector<std::string> names;
  for (const CFileDialog::Filter& f : call.filters) names.push_back(f.strDescription);
  return names;
}

bool ReadImage(const std::string& strPath, CDib& dib, EImageFormat* pFormat = nullptr) {
  CImageFile reader;
  const bool bOk = reader.Read(strPath, &dib) != FALSE;
  if (pFormat) *pFormat = reader.GetFormat();
  return bOk;
}

bool SamePixels(const CDib& a, const CDib& b) {
  return a.GetImageSize() == b.GetImageSize() && a.GetBitsSize() == b.GetBitsSize() &&
         std::equal(a.GetBits(), a.GetBits() + a.GetBitsSize(), b.GetBits());
}

}  // namespace

class SaveTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    IsolateUserFolders(m_folders);
    QApplication::setQuitOnLastWindowClosed(false);
  }

  void kindFollowsTheNameOrTheFilter_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("nFilter");
    QTest::addColumn<bool>("bLetDoc");
    QTest::addColumn<int>("nKind");
    QTest::addColumn<QString>("saved");
    QTest::newRow("png typed, let filter")
        << "a/want.png" << 1 << false << int(CFileCommands::KIND_PNG) << "a/want.png";
    QTest::newRow("upper case") << "want.BMP" << 3 << false << int(CFileCommands::KIND_BMP)
                                << "want.BMP";
    QTest::newRow("no extension, png filter")
        << "want" << 3 << false << int(CFileCommands::KIND_PNG) << "want.png";
    QTest::newRow("unknown extension, let doc")
        << "a.b/want.jpg" << 1 << true << int(CFileCommands::KIND_BMP) << "a.b/want.jpg.bmp";
    QTest::newRow("let typed") << "x.let" << 2 << false << int(CFileCommands::KIND_LET) << "x.let";
  }
  void kindFollowsTheNameOrTheFilter() {
    QFETCH(QString, typed);
    QFETCH(int, nFilter);
    QFETCH(bool, bLetDoc);
    QFETCH(int, nKind);
    QFETCH(QString, saved);
    std::string strPath = typed.toStdString();
    QCOMPARE(int(CFileCommands::SaveKind(strPath, nFilter, bLetDoc)), nKind);
    QCOMPARE(QString::fromStdString(strPath), saved);
  }

  // The fault users met: after a .let file was opened and saved as a bitmap, Save As offered
  // only .let, and a typed want.png opened the Compress dialog and then held the uncompressed
  // image under that name.
  void everyKindOfferedAndNoUnaskedCompression() {
    TempDir dir;
    AppFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.Frame()));
    QVERIFY(WriteDib(*MakeColorImage(64, 48), dir.File("photo.bmp")));
    QVERIFY(f.OpenThroughView(dir.File("photo.bmp")));
    QVERIFY(f.Run(ID_FILE_COMPRESS));
    f.AnswerFile(dir.File("photo.let"));
    QVERIFY(f.Run(ID_FILE_SAVE_AS));
    QVERIFY(f.OpenThroughView(dir.File("photo.let")));
    f.AnswerFile(dir.File("back.bmp"));
    QVERIFY(f.Run(ID_FILE_SAVE_AS));
    QVERIFY(!f.Doc()->IsLetFile());
    const int nDialogs = f.nOptionDialogs;

    f.AnswerFile(dir.File("want.png"));
    QVERIFY(f.Run(ID_FILE_SAVE_AS));
    const std::vector<std::string> offered = Descriptions(f.fileDialogs.back());
    QCOMPARE(offered.size(), std::size_t(3));
    QCOMPARE(offered[0], std::string("Wavelet image files ( *.let )"));
    QVERIFY(offered[1].find("*.bmp") != std::string::npos);
    QVERIFY(offered[2].find("*.png") != std::string::npos);
    QCOMPARE(f.nOptionDialogs, nDialogs);  // no compression was started
    CDib saved;
    EImageFormat nFormat = EImageFormat::unknown;
    QVERIFY(ReadImage(dir.File("want.png"), saved, &nFormat));
    QCOMPARE(int(nFormat), int(EImageFormat::png));
    QVERIFY(SamePixels(saved, *f.Doc()->GetOriginal()));
  }

  // With the reconstruction shown, a bitmap or PNG holds the reconstruction; the compression
  // itself is still to be saved.
  void shownReconstructionIsWhatAnImageSaveHolds() {
    TempDir dir;
    AppFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.Frame()));
    QVERIFY(WriteDib(*MakeColorImage(64, 48), dir.File("photo.bmp")));
    QVERIFY(f.OpenThroughView(dir.File("photo.bmp")));
    QVERIFY(f.Run(ID_FILE_COMPRESS));
    f.AnswerFile(dir.File("recon"), 3);  // no extension, "PNG files" chosen
    QVERIFY(f.Run(ID_FILE_SAVE_AS));
    CDib saved;
    QVERIFY(ReadImage(dir.File("recon.png"), saved));
    QVERIFY(SamePixels(saved, *f.Doc()->GetCompressed()));
    QVERIFY(f.Doc()->IsModified());
    QVERIFY(f.IsChecked(ID_VIEW_COMPRESSED));
  }

  // A save shows its progress window (here at once) and Cancel leaves the file at the path as
  // it was.
  void saveRunsInTheBackgroundAndCancelKeepsTheOldFile() {
    TempDir dir;
    AppFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.Frame()));
    QVERIFY(WriteDib(*MakeColorImage(900, 700), dir.File("big.bmp")));
    QVERIFY(f.OpenThroughView(dir.File("big.bmp")));
    const std::string strTarget = dir.File("keep.png");
    {
      FILE* pFile = std::fopen(strTarget.c_str(), "wb");
      QVERIFY(pFile != nullptr);
      std::fputs("old contents", pFile);
      std::fclose(pFile);
    }
    const int nDelay = CBackgroundJob::SetShowDelay(0);
    QStringList titles;
    auto prev = CBackgroundJob::SetShowHook([&](QProgressDialog& dlg) {
      titles << dlg.windowTitle();
      QTest::keyClick(&dlg, Qt::Key_Escape);
    });
    f.AnswerFile(strTarget);
    QVERIFY(f.Run(ID_FILE_SAVE_AS));
    CBackgroundJob::SetShowHook(prev);
    CBackgroundJob::SetShowDelay(nDelay);
    QCOMPARE(titles, QStringList{QStringLiteral("Saving the image...")});
    QCOMPARE(ReadWholeFile(strTarget), QByteArray("old contents"));
    QVERIFY(f.MessageTexts().isEmpty());
    // Not cancelled, the same save writes the file.
    f.AnswerFile(strTarget);
    QVERIFY(f.Run(ID_FILE_SAVE_AS));
    CDib saved;
    QVERIFY(ReadImage(strTarget, saved));
    QVERIFY(SamePixels(saved, *f.Doc()->GetOriginal()));
  }

 private:
  TempDir m_folders;
};

QTEST_MAIN(SaveTest)
#include "SaveTest.moc"
