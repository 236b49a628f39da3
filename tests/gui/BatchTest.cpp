// tests/gui/BatchTest.cpp: File > Batch Compress and several dropped files open the batch window
// with what was dropped; the window runs the images of a folder on a worker, fills the results
// table (sizes, N:1, dB, SSIM, or the reason), compresses with every option of the last
// compression, shows how far each running file is, stops them on Cancel, asks before replacing a
// .let file and keeps it when told No, and exports the table as CSV.
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QtTest>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <sstream>

#include "AppFixture.h"
#include "app/CBatchDlg.h"
#include "app/CTargetLogic.h"
#include "cli/CCliApp.h"
#include "dialogs/LastUsedOptions.h"
#include "platform/qt/CBackgroundJob.h"
#include "support/TestEncoder.h"

namespace fs = std::filesystem;

class BatchTest : public QObject {
  Q_OBJECT

 private slots:
  void menuAndSeveralDroppedFilesOpenTheWindow() {
    AppFixture f;
    std::vector<QStringList> opened;
    const CBatchDlg::ExecHook previous = CBatchDlg::SetExecHook([&](CBatchDlg& dlg) {
      QStringList items;
      for (int i = 0; i < dlg.m_listInputs->count(); ++i)
        items << dlg.m_listInputs->item(i)->text();
      opened.push_back(items);
      return int(QDialog::Rejected);
    });
    QVERIFY(f.Run(ID_FILE_BATCH));
    QCOMPARE(opened.size(), size_t(1));
    QVERIFY(opened[0].isEmpty());

    // Two files dropped at once: the batch, not the first file as a document.
    const QStringList files = {QString::fromStdString(TestDataPath("crop_101x67.bmp")),
                               QString::fromStdString(TestDataPath("crop_5x3.bmp"))};
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(files[0]), QUrl::fromLocalFile(files[1])});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.Frame(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.Frame(), &drop);
    QTRY_COMPARE(opened.size(), size_t(2));
    QCOMPARE(opened[1], files);
    QVERIFY(f.Doc()->GetOriginal() == nullptr);
    CBatchDlg::SetExecHook(previous);
  }

  void folderRunFillsTheTableAndAsksBeforeReplacing() {
    TempDir dir;
    fs::create_directories(dir.Path() / "in" / "sub");
    fs::copy_file(TestDataPath("crop_101x67.bmp"), dir.File("in/photo.bmp"));
    fs::copy_file(TestDataPath("crop_5x3.bmp"), dir.File("in/sub/tiny.bmp"));
    WriteAll(dir.File("in/sub/broken.bmp"), "BM this is not a bitmap");
    fs::create_directories(dir.File("out"));
    WriteAll(dir.File("out/tiny.let"), "keep me");

    AppFixture f;
    CWavImg settings;
    settings.SetDefaultOptions();
    CBatchDlg dlg(settings);
    // Nothing chosen: said so, nothing runs.
    QVERIFY(!dlg.OnCompress());
    QCOMPARE(f.MessageTexts().size(), 1);

    dlg.AddPaths({dir.File("in")});
    dlg.m_checkRecursive->setChecked(true);
    dlg.SetOutputFolder(dir.File("out"));
    f.messages.clear();
    f.AnswerBox(IDNO);  // keep tiny.let
    QVERIFY(dlg.OnCompress());
    QCOMPARE(f.MessageTexts().size(), 1);
    QVERIFY(f.MessageTexts()[0].contains("Replace them?"));
    QCOMPARE(ReadAll(dir.File("out/tiny.let")), std::string("keep me"));

    QTableWidget* pTable = dlg.m_table;
    QCOMPARE(pTable->rowCount(), 3);  // photo.bmp, sub/broken.bmp, sub/tiny.bmp
    auto Cell = [&](int r, int c) { return pTable->item(r, c)->text(); };
    QCOMPARE(Cell(0, 0), QStringLiteral("photo.bmp"));
    QVERIFY(Cell(0, 3).endsWith(":1"));
    QVERIFY(Cell(0, 4).endsWith(" dB"));
    QVERIFY(Cell(0, 5).startsWith("0."));
    QCOMPARE(Cell(0, 7), QStringLiteral("done"));
    QVERIFY(fs::exists(dir.File("out/photo.let")));
    QCOMPARE(Cell(1, 0), QStringLiteral("broken.bmp"));
    QVERIFY(Cell(1, 3).isEmpty());
    QVERIFY(Cell(1, 7) != QStringLiteral("done") && !Cell(1, 7).isEmpty());
    QVERIFY(Cell(2, 7).contains("exists"));
    QVERIFY(dlg.m_staticSummary->text().startsWith("1 of 3 images compressed, 2 failed"));

    QVERIFY(dlg.OnExportCsv(dir.File("out/results.csv")));
    const std::string strCsv = ReadAll(dir.File("out/results.csv"));
    QVERIFY(strCsv.rfind("file,output,state,", 0) == 0);
    QCOMPARE(std::count(strCsv.begin(), strCsv.end(), '\n'), 4L);
  }

  void theLastCompressionsOptionsReachTheBatch() {
    TempDir dir;
    AppFixture f;
    CWavImg settings;
    settings.SetDefaultOptions();
    std::memset(settings.m_Precision[0], CWavImg::BitsToSteps(4), PRECISION_ROW);
    std::memset(settings.m_Precision[1], CWavImg::BitsToSteps(3), PRECISION_ROW);
    settings.m_fKeep[0] = 20.0f;
    ENCODE_GOAL last;
    last.nTune = TUNE_PSNR;
    CLastUsedOptions::Save(settings, last);
    const std::string strInput = TestDataPath("crop_101x67.bmp");
    const CBatchDlg::ExecHook previous = CBatchDlg::SetExecHook([&](CBatchDlg& dlg) {
      dlg.AddPaths({strInput});
      dlg.SetOutputFolder(dir.File("given"));
      dlg.OnCompress();
      dlg.m_checkOptimize->setChecked(true);
      dlg.SetOutputFolder(dir.File("optimised"));
      dlg.OnCompress();
      return int(QDialog::Rejected);
    });
    QVERIFY(f.Run(ID_FILE_BATCH));
    CBatchDlg::SetExecHook(previous);

    // The settings as chosen: the command line's file with the same options.
    std::ostringstream out, err;
    QCOMPARE(CCliApp(out, err).Run({"compress", strInput, "-o", dir.File("cli.let"), "--bits-gray",
                                    "4", "--bits-color", "3", "--keep", "20"}),
             0);
    QCOMPARE(ReadAll(dir.File("given/crop_101x67.let")), ReadAll(dir.File("cli.let")));
    // Optimised: searched from them with the last compression's tuning, as the program's own
    // optimised compression is.
    ENCODE_GOAL goal = CTargetLogic::MakeGoal(GOAL_SETTINGS, 0.0, true);
    goal.nTune = TUNE_PSNR;
    QCOMPARE(ReadAll(dir.File("optimised/crop_101x67.let")), EncoderLet(strInput, settings, goal));
  }

  void runningLinesSayHowFarTheyAreAndCancelStopsThem() {
    TempDir dir;
    AppFixture f;
    CWavImg settings;
    settings.SetDefaultOptions();
    CBatchDlg dlg(settings);
    dlg.AddPaths({TestDataPath("kodim01.bmp")});
    dlg.SetOutputFolder(dir.File("out"));
    dlg.m_checkOptimize->setChecked(true);  // a search: long enough to be seen part-way
    const int nDelay = CBackgroundJob::SetShowDelay(0);
    const QRegularExpression partWay(QStringLiteral("^compressing\\.\\.\\. ([1-9][0-9]?) %$"));
    // The file is held at its first share the line shows as a whole per cent until Cancel has
    // been pressed, so that it cannot end in between however fast it runs.
    std::promise<void> pressed;
    std::shared_future<void> whenPressed = pressed.get_future().share();
    const CBatchRun::FileHook prevFile = CBatchRun::SetFileHook([whenPressed](double fDone) {
      if (fDone >= 0.02) whenPressed.wait_for(std::chrono::minutes(10));
    });
    QString strSeen;
    const CBackgroundJob::ShowHook prev = CBackgroundJob::SetShowHook([&](QProgressDialog& p) {
      // The window keeps turning while the file runs: its line follows the file's share.
      QTRY_VERIFY_WITH_TIMEOUT(
          dlg.m_table->item(0, 7) && partWay.match(dlg.m_table->item(0, 7)->text()).hasMatch(),
          600000);
      strSeen = dlg.m_table->item(0, 7)->text();
      QTest::mouseClick(p.findChild<QPushButton*>(), Qt::LeftButton);
      pressed.set_value();
    });
    QVERIFY(dlg.OnCompress());
    CBackgroundJob::SetShowHook(prev);
    CBatchRun::SetFileHook(prevFile);
    CBackgroundJob::SetShowDelay(nDelay);
    QVERIFY2(!strSeen.isEmpty(), "no share shown");
    QCOMPARE(dlg.m_table->item(0, 7)->text(), QStringLiteral("cancelled"));
    QVERIFY(!fs::exists(dir.File("out/kodim01.let")));
  }
};

QTEST_MAIN(BatchTest)
#include "BatchTest.moc"
