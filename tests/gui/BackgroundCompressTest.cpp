// tests/gui/BackgroundCompressTest.cpp: Compress on a worker thread with its progress window:
// the document updated when it ends, unchanged when cancelled; the worker's messages shown on
// the GUI thread; the status bar meanwhile; and "Last Used" surviving a restart.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QtTest>
#include <cstring>
#include <thread>

#include "AppFixture.h"
#include "dialogs/LastUsedOptions.h"
#include "platform/CMemFile.h"
#include "platform/qt/CBackgroundJob.h"
#include "support/MessageRecorder.h"

namespace {

QByteArray Pixels(const CDib* pDib) {
  return QByteArray(reinterpret_cast<const char*>(pDib->GetBits()),
                    static_cast<int>(pDib->GetBitsSize()));
}

// The progress window shows at once, and the hook runs in it.
class ShownAtOnce {
 public:
  explicit ShownAtOnce(CBackgroundJob::ShowHook hook)
      : m_nDelay(CBackgroundJob::SetShowDelay(0)), m_prev(CBackgroundJob::SetShowHook(hook)) {}
  ~ShownAtOnce() {
    CBackgroundJob::SetShowDelay(m_nDelay);
    CBackgroundJob::SetShowHook(m_prev);
  }

 private:
  int m_nDelay;
  CBackgroundJob::ShowHook m_prev;
};

// What a user does to cancel: the Cancel button, or Escape.
void PressCancel(QProgressDialog& dlg, bool bEscape) {
  if (bEscape) {
    QTest::keyClick(&dlg, Qt::Key_Escape);
    return;
  }
  QPushButton* pButton = dlg.findChild<QPushButton*>();
  QVERIFY(pButton != nullptr);
  QTest::mouseClick(pButton, Qt::LeftButton);
}

}  // namespace

class BackgroundCompressTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    IsolateUserFolders(m_folders);
    QApplication::setQuitOnLastWindowClosed(false);
  }

  // Messages the work sends from its thread reach the channel on the GUI thread, after it ended;
  // a cancelled job drops them with its result.
  void workerMessagesAreShownOnTheGuiThread_data() {
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("escape");
    QTest::newRow("completed") << false << false;
    QTest::newRow("Cancel button") << true << false;
    QTest::newRow("Escape") << true << true;
  }
  void workerMessagesAreShownOnTheGuiThread() {
    QFETCH(bool, cancel);
    QFETCH(bool, escape);
    std::vector<bool> onGuiThread;
    MessageRecorder recorder;
    const MessageHandler recording = SetMessageHandler({});
    SetMessageHandler([&](const std::string& s, UINT n) {
      onGuiThread.push_back(QThread::currentThread() == qApp->thread());
      return recording(s, n);
    });
    ShownAtOnce shown([cancel, escape](QProgressDialog& dlg) {
      if (cancel) PressCancel(dlg, escape);
    });
    std::atomic<bool> bSawCancel{false};
    const bool bDone = CBackgroundJob::Run(
        nullptr, QStringLiteral("Working"), [&](const CBackgroundJob::ProgressFn& progress) {
          MessageBox("from the worker", MB_OK);
          // Runs until told to stop (or for a moment
          // when nobody will).
          const int n = cancel ? 10000 : 50;
          for (int i = 0; i < n; ++i) {
            if (!progress(i / double(n))) {
              bSawCancel = true;
              break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        });
    SetMessageHandler(recording);
    QCOMPARE(bDone, !cancel);
    QCOMPARE(bSawCancel.load(), cancel);
    if (cancel) {
      QVERIFY(recorder.Texts().empty());
    } else {
      QCOMPARE(recorder.Texts(), std::vector<std::string>{"from the worker"});
      QCOMPARE(onGuiThread, std::vector<bool>{true});
    }
  }

  void compressionEndsInTheDocument() {
    AppFixture f;
    QVERIFY(f.OpenThroughView(TestDataPath("crop_101x67.bmp")));
    QString strDuring;
    {
      ShownAtOnce shown([&](QProgressDialog&) { strDuring = f.PaneText(0); });
      QVERIFY(f.Run(ID_FILE_COMPRESS));
    }
    QCOMPARE(strDuring, QStringLiteral("Compressing..."));
    QCOMPARE(f.PaneText(0), QStringLiteral("Ready"));
    QVERIFY(f.Doc()->HasCompressedData());
    QVERIFY(f.Doc()->IsModified());
    QCOMPARE(f.View()->GetShowMode(), int(COndrelView::SHOW_COMPRESSED));
    // The same pixels and stream as the document's own compression with those options.
    COndrelDoc direct;
    QVERIFY(direct.OnOpenDocument(TestDataPath("crop_101x67.bmp")));
    QVERIFY(direct.CompressImage());
    QCOMPARE(Pixels(f.Doc()->GetCompressed()), Pixels(direct.GetCompressed()));
    QCOMPARE(f.Doc()->GetWvtComp()->GetDataSize(), direct.GetWvtComp()->GetDataSize());
    const double dPsnr = direct.GetCompressed()->GetPsnr(*direct.GetOriginal());
    QCOMPARE(f.MessageTexts().back(),
             QString::asprintf("Successfully compressed!\nPSNR : %.3f", dPsnr));
  }

  // Cancel after an earlier compression: the earlier reconstruction, stream, show mode and
  // modified state stay; no message.
  void cancelledCompressionChangesNothing_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel button") << false;
    QTest::newRow("Escape") << true;
  }
  void cancelledCompressionChangesNothing() {
    QFETCH(bool, escape);
    AppFixture f;
    QVERIFY(f.OpenThroughView(TestDataPath("crop_101x67.bmp")));
    QVERIFY(f.Run(ID_FILE_COMPRESS));
    f.Doc()->SetModifiedFlag(FALSE);
    f.Run(ID_VIEW_ORIGINAL);
    const CDib* pBefore = f.Doc()->GetCompressed();
    const QByteArray before = Pixels(pBefore);
    const DWORD nSize = f.Doc()->GetWvtComp()->GetDataSize();
    const std::size_t nMessages = f.messages.size();
    // Other settings, so that a compression that slipped through would show.
    COptionDlg::ExecHook prev = COptionDlg::SetExecHook([](COptionDlg& dlg) {
      dlg.findChild<QRadioButton*>("IDC_STD_HAAR")->setChecked(true);
      dlg.OnOK();
      return dlg.result();
    });
    {
      ShownAtOnce shown([escape](QProgressDialog& dlg) { PressCancel(dlg, escape); });
      QVERIFY(f.Run(ID_FILE_COMPRESS));
    }
    COptionDlg::SetExecHook(prev);
    QCOMPARE(f.Doc()->GetCompressed(), pBefore);
    QCOMPARE(Pixels(f.Doc()->GetCompressed()), before);
    QCOMPARE(f.Doc()->GetWvtComp()->GetDataSize(), nSize);
    QVERIFY(!f.Doc()->IsModified());
    QCOMPARE(f.View()->GetShowMode(), int(COndrelView::SHOW_ORIGINAL));
    QCOMPARE(f.messages.size(), nMessages);
    QCOMPARE(f.PaneText(0), QStringLiteral("Ready"));
  }

  // A second compression takes the settings the dialog was left with, not the first one's.
  void secondCompressionUsesTheNewSettings() {
    AppFixture f;
    const std::string strPhoto = TestDataPath("crop_101x67.bmp");
    QVERIFY(f.OpenThroughView(strPhoto));
    QVERIFY(f.Run(ID_FILE_COMPRESS));
    f.Run(ID_VIEW_ORIGINAL);
    COptionDlg::ExecHook prev = COptionDlg::SetExecHook([](COptionDlg& dlg) {
      dlg.findChild<QRadioButton*>("IDC_STD_HAAR")->setChecked(true);
      dlg.m_sliderKeep0->setValue(77);
      dlg.OnOK();
      return dlg.result();
    });
    QVERIFY(f.Run(ID_FILE_COMPRESS));
    COptionDlg::SetExecHook(prev);
    COndrelDoc direct;
    QVERIFY(direct.OnOpenDocument(strPhoto));
    CWavImg options = direct.GetCompressOptions();
    options.m_nWavelet = WT_STD_HAAR;
    options.m_fKeep[0] = 7.7f;
    direct.SetCompressOptions(options);
    QVERIFY(direct.CompressImage());
    QCOMPARE(Pixels(f.Doc()->GetCompressed()), Pixels(direct.GetCompressed()));
    QCOMPARE(f.Doc()->GetCompressOptions().m_nWavelet, int(WT_STD_HAAR));
  }

  // A size target with the search: the file fits the target without wasting it, the view shows
  // what the file decodes to, and the options afterwards are the settings the search chose.
  void sizeTargetWithSearchEndsInTheDocument() {
    AppFixture f;
    QVERIFY(f.OpenThroughView(TestDataPath("kodim03.bmp")));
    COptionDlg::ExecHook prev = COptionDlg::SetExecHook([](COptionDlg& dlg) {
      dlg.m_comboTarget->setCurrentIndex(GOAL_SIZE);
      dlg.m_spinTarget->setValue(24.0);  // KB
      dlg.m_checkOptimize->setChecked(true);
      dlg.OnOK();
      return dlg.result();
    });
    QVERIFY(f.Run(ID_FILE_COMPRESS));
    COptionDlg::SetExecHook(prev);
    QVERIFY(f.Doc()->HasCompressedData());
    CWvtComp* pComp = f.Doc()->GetWvtComp();
    QVERIFY(pComp->GetFileSize() <= 24u * 1024u);
    QVERIFY(pComp->GetFileSize() >= 0.95 * 24 * 1024);
    QVERIFY(f.messages.back().strText.startsWith(QStringLiteral("Successfully compressed!")));

    // The stream decodes, by the plain reader, to exactly what the view shows.
    CMemFile file;
    if (pComp->GetDib() == nullptr) pComp->SetDib(f.Doc()->GetCompressed());
    QVERIFY(pComp->Write(&file));
    file.Seek(0, CFile::seekBegin);
    CWvtComp reader;
    QVERIFY(reader.Read(&file));
    CDib decoded(f.Doc()->GetCompressed()->GetImageSize(), CM_COLOR);
    QVERIFY(reader.Decompress(&decoded) != 0);
    QCOMPARE(Pixels(&decoded), Pixels(f.Doc()->GetCompressed()));

    const CWavImg chosen = f.Doc()->GetCompressOptions();
    QCOMPARE(chosen.m_nBlockSize, reader.m_nBlockSize);
    QCOMPARE(chosen.m_nWavelet, reader.m_nWavelet);
    QCOMPARE(chosen.m_nSampleMode, reader.m_nSampleMode);
    QCOMPARE(chosen.m_nEntropySchema, reader.m_nEntropySchema);
  }

  // A compression the encoder refuses says so and leaves the earlier result in place.
  void refusedCompressionKeepsTheEarlierResult() {
    AppFixture f;
    QVERIFY(f.OpenThroughView(TestDataPath("crop_101x67.bmp")));
    QVERIFY(f.Run(ID_FILE_COMPRESS));
    f.Doc()->SetModifiedFlag(FALSE);
    f.Run(ID_VIEW_ORIGINAL);
    const QByteArray before = Pixels(f.Doc()->GetCompressed());
    const DWORD nSize = f.Doc()->GetWvtComp()->GetDataSize();
    const std::size_t nMessages = f.messages.size();
    COptionDlg::ExecHook prev = COptionDlg::SetExecHook([](COptionDlg& dlg) {
      dlg.OnOK();
      dlg.m_WavImg.m_nBlockSize = 3;  // not a power of two: the codec refuses it
      return dlg.result();
    });
    QVERIFY(f.Run(ID_FILE_COMPRESS));
    COptionDlg::SetExecHook(prev);
    QVERIFY(f.messages.size() > nMessages);
    QVERIFY(!f.messages.back().strText.startsWith(QStringLiteral("Successfully")));
    QVERIFY(f.Doc()->HasCompressedData());
    QCOMPARE(Pixels(f.Doc()->GetCompressed()), before);
    QCOMPARE(f.Doc()->GetWvtComp()->GetDataSize(), nSize);
    QVERIFY(!f.Doc()->IsModified());
  }

  // Every control of both dialogs as for the last compression, after the program restarted;
  // the options themselves start from the defaults after the open.
  void lastUsedSurvivesARestart() {
    QSettings().remove(QStringLiteral("Last Used"));
    const std::string strPhoto = TestDataPath("crop_101x67.bmp");
    {
      AppFixture f;
      QVERIFY(f.OpenThroughView(strPhoto));
      COptionDlg::ExecHook prev = COptionDlg::SetExecHook([](COptionDlg& dlg) {
        // Nothing was compressed yet: nothing to put back.
        if (dlg.m_buttonLastUsed->isEnabled()) return int(QDialog::Rejected);
        dlg.findChild<QRadioButton*>("IDC_DAUB8")->setChecked(true);
        dlg.findChild<QRadioButton*>("IDC_H1V1")->setChecked(true);
        dlg.m_sliderKeep0->setValue(123);
        dlg.m_sliderKeep2->setValue(7);
        dlg.m_WavImg.m_nBlockSize = 256;
        dlg.m_WavImg.m_nEntropySchema = ES_BY_SUBBAND;
        dlg.m_WavImg.m_Precision[1][3] = 31;
        dlg.m_checkOptimize->setChecked(false);
        dlg.OnOK();
        return dlg.result();
      });
      QVERIFY(f.Run(ID_FILE_COMPRESS));
      COptionDlg::SetExecHook(prev);
      QVERIFY(f.Doc()->HasCompressedData());
    }
    AppFixture f;
    QVERIFY(f.OpenThroughView(strPhoto));
    CWavImg shown, restored;
    COptionDlg::ExecHook prev = COptionDlg::SetExecHook([&](COptionDlg& dlg) {
      shown = dlg.m_WavImg;
      if (!dlg.m_buttonLastUsed->isEnabled()) return int(QDialog::Rejected);
      QTest::mouseClick(dlg.m_buttonLastUsed, Qt::LeftButton);
      dlg.UpdateOptions();
      restored = dlg.m_WavImg;
      dlg.reject();
      return int(QDialog::Rejected);
    });
    f.Run(ID_FILE_COMPRESS);
    COptionDlg::SetExecHook(prev);
    CWavImg defaults;
    defaults.SetDefaultOptions();
    QCOMPARE(shown.m_nWavelet, defaults.m_nWavelet);
    QCOMPARE(shown.m_fKeep[0], defaults.m_fKeep[0]);
    QCOMPARE(restored.m_nWavelet, int(WT_DAUB8));
    QCOMPARE(restored.m_nSampleMode, int(SM_H1V1));
    QCOMPARE(restored.m_fKeep[0], 12.3f);
    QCOMPARE(restored.m_fKeep[1], defaults.m_fKeep[1]);
    QCOMPARE(restored.m_fKeep[2], 0.7f);
    QCOMPARE(restored.m_nBlockSize, 256);
    QCOMPARE(restored.m_nEntropySchema, int(ES_BY_SUBBAND));
    QCOMPARE(int(restored.m_Precision[1][3]), 31);
    QCOMPARE(int(restored.m_Precision[0][3]), int(defaults.m_Precision[0][3]));
  }

  // The goal goes through the store whole; a value edited out of range loads nothing.
  void lastUsedStoreKeepsTheGoalAndRefusesBadValues() {
    CWavImg settings;
    settings.SetDefaultOptions();
    settings.m_nWavelet = WT_DAUB6;
    ENCODE_GOAL goal;
    goal.nKind = GOAL_PSNR;
    goal.fTarget = 41.25;
    goal.bOptimize = true;
    CLastUsedOptions::Save(settings, goal);
    CWavImg loaded;
    loaded.SetDefaultOptions();
    ENCODE_GOAL loadedGoal;
    QVERIFY(CLastUsedOptions::Load(loaded, loadedGoal));
    QCOMPARE(loaded.m_nWavelet, int(WT_DAUB6));
    QCOMPARE(loadedGoal.nKind, int(GOAL_PSNR));
    QCOMPARE(loadedGoal.fTarget, 41.25);
    QVERIFY(loadedGoal.bOptimize);

    for (const char* pszKey : {"Wavelet", "BlockSize", "Keep", "Precision0"}) {
      CLastUsedOptions::Save(settings, goal);
      QSettings().setValue(QStringLiteral("Last Used/%1").arg(QLatin1String(pszKey)),
                           QStringLiteral("999"));
      CWavImg untouched;
      untouched.SetDefaultOptions();
      ENCODE_GOAL untouchedGoal;
      QVERIFY2(!CLastUsedOptions::Load(untouched, untouchedGoal), pszKey);
      QCOMPARE(untouched.m_nWavelet, int(WT_DAUB4));
      QCOMPARE(untouchedGoal.nKind, int(GOAL_SETTINGS));
    }
  }

 private:
  TempDir m_folders;
};

QTEST_MAIN(BackgroundCompressTest)
#include "BackgroundCompressTest.moc"
