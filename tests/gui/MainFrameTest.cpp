// tests/gui/MainFrameTest.cpp: the application and the main frame on the offscreen platform:
// start-up states, menus, toolbar, status bar, accelerators, the recent-file list, dropped files,
// the close question, the about box and the desktop shell's files.
#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>

#include "AppFixture.h"
#include "app/AboutDlg.h"
#include "app/Resource.h"
#include "app/ShellRegistration.h"
#include "app/ShortcutsDlg.h"
#include "app/ViewOverlays.h"

namespace {

// Window title with no document open. Tests that open a file expect the file name added after it,
// as in kPlainTitle + " ( kodim03.bmp )".
const QString kPlainTitle = QStringLiteral("Ondrel -- Wavelet Image Compressor");

// Finds a command's action among pParent's descendants by the object name "command_" followed by
// the numeric command ID. It returns null when there is no such child, and the callers here
// dereference the result directly.
QAction* FindAction(QWidget* pParent, UINT nID) {
  return pParent->findChild<QAction*>(QStringLiteral("command_%1").arg(nID));
}

// Lists a menu's visible entries in order: "-" for each separator, and the full text for every
// other entry, mnemonic ampersand and tab-separated shortcut included. Hidden actions are skipped,
// so they never take part in a comparison.
QStringList MenuTexts(const QMenu* pMenu) {
  QStringList texts;
  for (const QAction* pAction : pMenu->actions()) {
    if (pAction->isVisible())
      texts << (pAction->isSeparator() ? QStringLiteral("-") : pAction->text());
  }
  return texts;
}

// How the application keeps a path: absolute, without "." or "..".
QString Clean(const std::string& strPath) {
  // The path is made absolute against the current directory first, then cleanPath drops "." and
  // ".." segments and doubled separators. For example, "a/./b/../c.bmp" run from /w becomes
  // "/w/a/c.bmp".
  return QDir::cleanPath(QFileInfo(QString::fromStdString(strPath)).absoluteFilePath());
}

}  // namespace

// Each private slot runs as one test. initTestCase runs once before all of them and init before
// each one. Most tests build their own AppFixture, so each starts from a new application frame.
class MainFrameTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Called once with the member temporary folder, which lives as long as the test object.
    IsolateUserFolders(m_folders);
    // With the default behaviour, hiding the last window (as Exit does in keysWorkOnTheWindow)
    // would make the application quit and cut the run short.
    QApplication::setQuitOnLastWindowClosed(false);
  }
  // Empties the settings store before every test, so a recent-file list written by one test never
  // shows up in the next.
  void init() { QSettings().clear(); }

  // Help > Keyboard Shortcuts lists every key of the accelerator table; the empty window says
  // how to start.
  void helpListsEveryKeyAndTheEmptyWindowSaysHowToStart() {
    AppFixture f;
    // The view must be on screen before its viewport is grabbed below.
    QVERIFY(QTest::qWaitForWindowExposed(f.Frame()));
    const QString strList = CShortcutsDlg::ShortcutsText();
    for (const CAcceleratorRes& accel : CResourceTable::Get().GetAccelerators(IDR_MAINFRAME)) {
      const QString strKey = accel.key.toString(QKeySequence::NativeText);
      // Each accelerator key, in native text, must appear followed by a tab. For example, Ctrl+O
      // must appear as "Ctrl+O\t", so a key that only appears inside other text does not count.
      QVERIFY2(strList.contains(strKey + '\t'), qPrintable(strKey));
    }
    QVERIFY(f.Frame()->findChild<QAction*>(QStringLiteral("command_%1").arg(ID_HELP_SHORTCUTS)));
    QVERIFY(f.IsEnabled(ID_HELP_SHORTCUTS));
    QVERIFY(StartHintText().contains(QStringLiteral("Open")) &&
            StartHintText().contains(QStringLiteral("drop")));
    // The hint is on the screen of the empty window and goes once an image shows.
    const QImage empty = f.View()->viewport()->grab().toImage();
    // The pixel at (2,2) is taken as the background colour. Any pixel of a different colour counts
    // as drawn hint text.
    const QRgb background = empty.pixel(2, 2);
    bool bText = false;
    // Scans row by row and stops at the first differing pixel. A viewport painted in one flat
    // colour fails the check.
    for (int y = 0; y < empty.height() && !bText; ++y)
      for (int x = 0; x < empty.width() && !bText; ++x) bText = empty.pixel(x, y) != background;
    QVERIFY(bText);
  }

  void emptyStateShowsReadyLabelsAndOnlyOpen() {
    AppFixture f;
    QVERIFY(f.bStarted);
    QCOMPARE(f.Title(), kPlainTitle);

    // The eleven original panes, then the summary, the zoom and the pointer readout.
    QCOMPARE(f.Frame()->GetPaneCount(), 14);
    // Pane 0 is the message pane. Its width of 98 pixels is the one the prompt test relies on.
    QCOMPARE(f.PaneText(0), QStringLiteral("Ready"));
    QCOMPARE(f.Frame()->GetPane(0)->width(), 98);
    const QStringList labels = {"Width", "Height", "Original Size", "Compressed Size", "Ratio"};
    // Panes 1 to 10 alternate label and value. For i = 2, the label "Original Size" is pane 5 and
    // its value is pane 6, which is why other tests read values at the even indices 2, 4, 6, 8 and
    // 10.
    for (int i = 0; i < 5; ++i) {
      QCOMPARE(f.PaneText(1 + 2 * i), labels[i]);
      QCOMPARE(f.PaneText(2 + 2 * i), QString());  // values, filled by the first refresh
      // Value panes are sunken and label panes have no frame, so only the values look like fields.
      QCOMPARE(f.Frame()->GetPane(2 + 2 * i)->frameShadow(), QFrame::Sunken);
      QCOMPARE(f.Frame()->GetPane(1 + 2 * i)->frameShape(), QFrame::NoFrame);
    }
    // The three indicators after the label/value pairs are also empty and sunken until there is
    // something to show.
    for (UINT nID : {ID_INDICATOR_SUMMARY, ID_INDICATOR_ZOOM, ID_INDICATOR_PIXEL}) {
      QCOMPARE(f.PaneTextById(nID), QString());
      QCOMPARE(f.Frame()->GetPaneById(nID)->frameShadow(), QFrame::Sunken);
    }

    QVERIFY(f.IsEnabled(ID_FILE_OPEN));
    // Every command that needs an image is disabled while no document is loaded. The command ID is
    // printed on failure to name the culprit.
    for (UINT nID : {ID_FILE_COMPRESS, ID_FILE_SAVE_AS, ID_VIEW_ORIGINAL, ID_VIEW_COMPRESSED,
                     ID_VIEW_COMPARE, ID_VIEW_ERROR_MAP, ID_VIEW_ZOOM_IN, ID_VIEW_ZOOM_OUT,
                     ID_VIEW_ZOOM_FIT, ID_VIEW_ZOOM_ACTUAL}) {
      QVERIFY2(!f.IsEnabled(nID), qPrintable(QString::number(nID)));
    }
    QVERIFY(f.IsEnabled(ID_VIEW_TOOLBAR) && f.IsChecked(ID_VIEW_TOOLBAR));
    QVERIFY(f.IsEnabled(ID_VIEW_STATUS_BAR) && f.IsChecked(ID_VIEW_STATUS_BAR));
    // The toolbar's buttons show the same states.
    QVERIFY(FindAction(f.Frame()->GetToolBar(), ID_FILE_OPEN)->isEnabled());
    QVERIFY(!FindAction(f.Frame()->GetToolBar(), ID_FILE_COMPRESS)->isEnabled());
    // A disabled command does nothing, whichever way it is reached.
    QVERIFY(!f.Run(ID_FILE_COMPRESS));
    QCOMPARE(f.nOptionDialogs, 0);
    QVERIFY(f.messages.empty());
  }

  void menusToolbarAndPrompts() {
    AppFixture f;
    // The menu bar's top-level actions are the three popups, in the order File, View, Help.
    const QList<QAction*> popups = f.Frame()->menuBar()->actions();
    QCOMPARE(popups.size(), 3);
    QCOMPARE(popups[0]->text(), QStringLiteral("&File"));
    QCOMPARE(MenuTexts(popups[0]->menu()),
             QStringList({"&Open...\tCtrl+O", "Com&press\tCtrl+P", "&Save As...\tCtrl+S",
                          "&Batch Compress...\tCtrl+B", "-", "Recent File", "-", "E&xit\tCtrl+X"}));
    QCOMPARE(MenuTexts(popups[1]->menu()),
             QStringList({"&Original Image\tCtrl+1", "&Compressed Image\tCtrl+2",
                          "Co&mpare\tCtrl+3", "&Error Map\tCtrl+4", "Compare &With",
                          "Error Map of the Other &Format\tCtrl+9", "-", "Zoom &In\tCtrl++",
                          "Zoom O&ut\tCtrl+-", "&Fit to Window\tCtrl+0", "&Actual Size\tCtrl+Alt+0",
                          "Zoom: 100 %", "-", "&Toolbar", "&Status Bar"}));
    QCOMPARE(MenuTexts(popups[2]->menu()),
             QStringList({"&About Ondrel...\tF1", "&Keyboard Shortcuts..."}));
    // The placeholder entry is disabled while the list is empty.
    QVERIFY(!FindAction(popups[0]->menu(), ID_FILE_MRU_FILE1)->isEnabled());

    // Toolbar: the six original entries, then the comparison and the zoom; tooltips from the
    // command strings.
    const QList<QAction*> buttons = f.Frame()->GetToolBar()->actions();
    // 12 entries: ten buttons plus separators at indices 3 and 8. The empty strings in tips sit at
    // those indices and are never compared.
    QCOMPARE(buttons.size(), 12);
    const QStringList tips = {"Open",
                              "Compress",
                              "Save",
                              "",
                              "Original Image",
                              "Compressed Image",
                              "Compare Original and Compressed",
                              "Error Map: Where They Differ",
                              "",
                              "Zoom In",
                              "Zoom Out",
                              "Fit to Window"};
    for (int i = 0; i < buttons.size(); ++i) {
      QCOMPARE(buttons[i]->isSeparator(), i == 3 || i == 8);
      if (!buttons[i]->isSeparator()) {
        QCOMPARE(buttons[i]->toolTip(), tips[i]);
        // The first size the icon offers must be 16×15.
        QCOMPARE(buttons[i]->icon().availableSizes().value(0), QSize(16, 15));
      }
    }

    // A prompt shows in the 98-pixel message pane while the pointer is over its item; the bar
    // keeps all its other panes.
    FindAction(f.Frame()->GetToolBar(), ID_FILE_COMPRESS)->showStatusText(f.Frame());
    QCOMPARE(f.PaneText(0), QStringLiteral("Compress"));
    QCOMPARE(f.PaneText(1), QStringLiteral("Width"));
    FindAction(popups[1]->menu(), ID_VIEW_ORIGINAL)->showStatusText(f.Frame());
    QCOMPARE(f.PaneText(0), QStringLiteral("Original image"));
    // An empty status tip, as sent when the pointer leaves an item, brings "Ready" back.
    QStatusTipEvent leave{QString()};
    QCoreApplication::sendEvent(f.Frame(), &leave);
    QCOMPARE(f.PaneText(0), QStringLiteral("Ready"));
  }

  void idleTimeRefreshesButtonsAndPanes() {
    AppFixture f;
    QAction* pCompress = FindAction(f.Frame()->GetToolBar(), ID_FILE_COMPRESS);
    QVERIFY(!pCompress->isEnabled());
    // The document changes behind the commands' back; nothing but the idle refresh runs.
    QVERIFY(f.Doc()->OnOpenDocument(TestDataPath("crop_101x67.bmp")));
    QEventLoop loop;
    // The single-shot timer ends the local loop after 100 ms. Until then exec() processes events,
    // which lets the application reach idle.
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();  // waits for events, so the program goes idle
    QVERIFY(pCompress->isEnabled());
    QCOMPARE(f.PaneText(2), QStringLiteral("101"));
    // Pane 6 holds the original-size value, compared with the document's own byte count rather
    // than a fixed number.
    QCOMPARE(f.PaneText(6), QString::number(f.Doc()->GetOriginal()->GetBmpSize()));
  }

  void barTogglesCheckBothMenus() {
    AppFixture f;
    // The view builds a context menu whose actions are separate objects from the menu bar's. The
    // unique_ptr deletes it at the end of the test.
    std::unique_ptr<QMenu> pContext(f.View()->CreateContextMenu(f.View()));
    QVERIFY(f.Run(ID_VIEW_TOOLBAR));
    QVERIFY(f.Frame()->GetToolBar()->isHidden());
    QVERIFY(!FindAction(f.Frame()->menuBar(), ID_VIEW_TOOLBAR)->isChecked());
    // The toolbar toggle must clear the check mark in both menus, not just the one it was run
    // from.
    QVERIFY(!FindAction(pContext.get(), ID_VIEW_TOOLBAR)->isChecked());

    // Triggering the context menu's action only runs the command. UpdateAll is called before the
    // menu bar's check mark is read.
    FindAction(pContext.get(), ID_VIEW_STATUS_BAR)->trigger();  // the context menu's "&Statusbar"
    f.Router().UpdateAll();
    QVERIFY(f.Frame()->GetStatusBarWnd()->isHidden());
    QVERIFY(!FindAction(f.Frame()->menuBar(), ID_VIEW_STATUS_BAR)->isChecked());

    // A second toggle shows the bar again, and the context menu's check mark follows.
    QVERIFY(f.Run(ID_VIEW_TOOLBAR));
    QVERIFY(!f.Frame()->GetToolBar()->isHidden());
    QVERIFY(FindAction(pContext.get(), ID_VIEW_TOOLBAR)->isChecked());
  }

  // One row per accelerator: the key sequence and the command ID it must carry.
  void acceleratorsRouteTheirCommands_data() {
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<uint>("nID");
    QTest::newRow("Ctrl+1") << QKeySequence("Ctrl+1") << uint(ID_VIEW_ORIGINAL);
    QTest::newRow("Ctrl+2") << QKeySequence("Ctrl+2") << uint(ID_VIEW_COMPRESSED);
    QTest::newRow("Ctrl+O") << QKeySequence("Ctrl+O") << uint(ID_FILE_OPEN);
    QTest::newRow("Ctrl+P") << QKeySequence("Ctrl+P") << uint(ID_FILE_COMPRESS);
    QTest::newRow("Ctrl+S") << QKeySequence("Ctrl+S") << uint(ID_FILE_SAVE_AS);
    QTest::newRow("F1") << QKeySequence("F1") << uint(ID_APP_ABOUT);
    QTest::newRow("Ctrl+X") << QKeySequence("Ctrl+X") << uint(ID_APP_EXIT);
  }
  void acceleratorsRouteTheirCommands() {
    QFETCH(QKeySequence, key);
    QFETCH(uint, nID);
    AppFixture f;
    // Accelerator actions are named "accel_" plus the command ID, apart from the "command_"
    // actions of the menus and toolbar.
    auto* pAccel = f.Frame()->findChild<QAction*>(QStringLiteral("accel_%1").arg(nID));
    QVERIFY(pAccel != nullptr);
    QCOMPARE(pAccel->shortcut(), key);
    // WindowShortcut makes the key work anywhere in the frame's window, not only in the focused
    // widget.
    QCOMPARE(pAccel->shortcutContext(), Qt::WindowShortcut);
  }

  void keysWorkOnTheWindow() {
    // The argument list acts as a command line: program name, then the file to open at start.
    AppFixture f({"ondrel", QString::fromStdString(TestDataPath("crop_101x67.bmp"))});
    f.Frame()->activateWindow();
    // Key clicks act through the active window, so the frame must be active before its shortcuts
    // respond.
    QVERIFY(QTest::qWaitForWindowActive(f.Frame()));

    // Ctrl+P: the options dialog, then the compressed image.
    QTest::keyClick(f.Frame(), Qt::Key_P, Qt::ControlModifier);
    // Ctrl+P showed exactly one options dialog, which the fixture counts.
    QCOMPARE(f.nOptionDialogs, 1);
    QCOMPARE(f.View()->GetShowMode(), int(COndrelView::SHOW_COMPRESSED));
    QTest::keyClick(f.Frame(), Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(f.View()->GetShowMode(), int(COndrelView::SHOW_ORIGINAL));
    QTest::keyClick(f.Frame(), Qt::Key_2, Qt::ControlModifier);
    QCOMPARE(f.View()->GetShowMode(), int(COndrelView::SHOW_COMPRESSED));

    // F1: the about box (closed again as soon as it runs).
    bool bAboutShown = false;
    // A zero-delay timer fires inside the modal loop that F1 starts. That lets the lambda find the
    // about box as the active modal widget and accept it, so keyClick returns.
    QTimer::singleShot(0, [&bAboutShown] {
      if (auto* pDlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        bAboutShown = pDlg->windowTitle() == QStringLiteral("About Ondrel");
        pDlg->accept();
      }
    });
    QTest::keyClick(f.Frame(), Qt::Key_F1);
    QVERIFY(bAboutShown);
    // The modal box took activation, so the frame is made active again for the next keys.
    f.Frame()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.Frame()));

    // Ctrl+X: Exit, with the save question for the compressed image; Cancel keeps the window.
    f.AnswerBox(IDCANCEL);
    QTest::keyClick(f.Frame(), Qt::Key_X, Qt::ControlModifier);
    // The compression left the document modified, so Exit asks whether to save it.
    QCOMPARE(f.MessageTexts().last(), QStringLiteral("Save changes to crop_101x67.bmp?"));
    QVERIFY(f.Frame()->isVisible());
    // With No queued, Exit discards the changes and the frame goes away.
    f.AnswerBox(IDNO);
    QTest::keyClick(f.Frame(), Qt::Key_X, Qt::ControlModifier);
    QVERIFY(!f.Frame()->isVisible());
  }

  void commandLineOpensAndRemembersTheFile() {
    // The same path is used by both fixtures, first for opening and then for the saved recent
    // list.
    const std::string strPath = TestDataPath("kodim03.bmp");
    {
      // The inner scope destroys the first fixture before the second is built, like quitting and
      // starting again. Only what reached the settings store carries over.
      AppFixture f({"ondrel", QString::fromStdString(strPath)});
      QVERIFY(f.bStarted);
      QCOMPARE(f.Title(), kPlainTitle + " ( kodim03.bmp )");
      QCOMPARE(f.View()->GetShowMode(), int(COndrelView::SHOW_ORIGINAL));
      // The document is 768 by 512 pixels.
      QCOMPARE(f.View()->GetTotalSize(), CSize(768, 512));
      QCOMPARE(f.app->GetRecentFiles(), QStringList({Clean(strPath)}));
      f.Router().UpdateAll();
      QCOMPARE(f.PaneText(2), QStringLiteral("768"));
      QCOMPARE(f.PaneText(4), QStringLiteral("512"));
      // 1179702 is 768 × 512 × 3 = 1179648 pixel bytes plus 54 bytes of bitmap headers. Rows of
      // 2304 bytes need no padding.
      QCOMPARE(f.PaneText(6), QStringLiteral("1179702"));
      // Nothing is compressed yet, so the compressed-size and ratio values stay empty.
      QCOMPARE(f.PaneText(8), QString());
      QCOMPARE(f.PaneText(10), QString());
    }
    // The list is kept in the settings store for the next start, and shown in the File menu.
    AppFixture f;
    QCOMPARE(f.app->GetRecentFiles(), QStringList({Clean(strPath)}));
    QMenu* pFile = f.Frame()->GetFileMenu();
    // The entry is "&1 " plus the path shortened to its last folder and file name.
    QVERIFY(MenuTexts(pFile).contains(QStringLiteral("&1 ") + ".../testdata/kodim03.bmp"));
    QVERIFY(!MenuTexts(pFile).contains(QStringLiteral("Recent File")));
    QVERIFY(f.IsEnabled(ID_FILE_MRU_FILE1));
    // There is only one entry, so the second recent-file command is disabled.
    QVERIFY(!f.IsEnabled(ID_FILE_MRU_FILE1 + 1));

    // The recent file opens like the command line's.
    QVERIFY(f.Run(ID_FILE_MRU_FILE1));
    QCOMPARE(f.Title(), kPlainTitle + " ( kodim03.bmp )");
  }

  void commandLineWithAMissingFileEndsTheStart() {
    TempDir dir;
    // The file is never written, so the start-up open fails.
    AppFixture f({"ondrel", QString::fromStdString(dir.File("missing.bmp"))});
    // A failed command-line open ends the start, after exactly one message box captioned "Ondrel".
    QVERIFY(!f.bStarted);
    QCOMPARE(f.messages.size(), size_t(1));
    QCOMPARE(f.messages[0].strCaption, QStringLiteral("Ondrel"));
  }

  void recentFilesKeepThreeAndOnlyFrameworkPaths() {
    AppFixture f;
    // Four files go into a list that keeps three, so the oldest falls off.
    const QStringList files = {"kodim01.bmp", "kodim02_gray.bmp", "kodim03.bmp", "kodim05.bmp"};
    for (const QString& strName : files) {
      QVERIFY(f.app->OpenDocumentFile(QString::fromStdString(TestDataPath(strName.toStdString()))));
    }
    QStringList expected;
    // Expected newest first: files[3], files[2], files[1], that is kodim05, kodim03, kodim02_gray.
    // kodim01 has dropped out.
    for (int i = 3; i >= 1; --i) expected << Clean(TestDataPath(files[i].toStdString()));
    QCOMPARE(f.app->GetRecentFiles(), expected);
    // Reopening one moves it to the top; the view's Open adds nothing.
    QVERIFY(f.app->OpenDocumentFile(expected[2]));
    QCOMPARE(f.app->GetRecentFiles().first(), expected[2]);
    QVERIFY(f.OpenThroughView(TestDataPath("kodim08.bmp")));
    QCOMPARE(f.app->GetRecentFiles().size(), 3);
    QVERIFY(!f.app->GetRecentFiles().join('|').contains("kodim08"));
    // The first entry is stored under "Recent File List/File1" in the settings store.
    QCOMPARE(QSettings().value("Recent File List/File1").toString(), expected[2]);
  }

  void recentFileThatVanishedLeavesTheList() {
    TempDir dir;
    const std::string strPath = dir.File("gone.bmp");
    // A 5×4 colour bitmap is written so that the file exists.
    QVERIFY(WriteDib(*MakeColorImage(5, 4), strPath));
    AppFixture f;
    QVERIFY(f.app->OpenDocumentFile(QString::fromStdString(strPath)));
    // Cancelling the save question keeps the entry.
    QVERIFY(f.Run(ID_FILE_COMPRESS));
    f.AnswerBox(IDCANCEL);
    QVERIFY(f.Run(ID_FILE_MRU_FILE1));
    QCOMPARE(f.app->GetRecentFiles().size(), 1);
    // Still modified, showing that the reopen was abandoned.
    QVERIFY(f.Doc()->IsModified());

    // std::remove returns 0 once the file has been deleted from disk.
    QVERIFY(std::remove(strPath.c_str()) == 0);
    f.AnswerBox(IDNO);
    // No discards the changes. The open then fails on the missing file and its entry is taken off
    // the list. The return value is deliberately not checked.
    f.Run(ID_FILE_MRU_FILE1);
    QVERIFY(f.app->GetRecentFiles().isEmpty());
    QVERIFY(!f.messages.empty());  // the document said it could not open the file
  }

  void droppedFileOpensLikeTheCommandLine() {
    AppFixture f;
    // A different image is open first and shown compressed, so the drop must change the size, the
    // show mode and the title.
    QVERIFY(f.OpenThroughView(TestDataPath("crop_gray_129x130.bmp")));
    f.View()->OnViewCompressed();  // a show mode the drop must reset
    const std::string strPath = TestDataPath("crop_101x67.bmp");
    QMimeData data;
    // The drag carries one local file URL.
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(strPath))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.Frame(), &enter);
    // The frame must accept the drag-enter event before a drop is delivered.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.Frame(), &drop);
    // QTRY_COMPARE keeps processing events until the size matches, because the drop's open may run
    // later from the event loop.
    QTRY_COMPARE(f.Doc()->GetDocSize(), CSize(101, 67));
    QCOMPARE(f.View()->GetShowMode(), int(COndrelView::SHOW_ORIGINAL));
    QCOMPARE(f.Title(), kPlainTitle + " ( crop_101x67.bmp )");
    QCOMPARE(f.app->GetRecentFiles(), QStringList({Clean(strPath)}));
  }

  void fileOfAnotherKindChangesNothing() {
    TempDir dir;
    const std::string strPath = dir.File("notes.txt");
    // The content is plain text, not an image.
    WriteAll(strPath, "no image in here");
    AppFixture f;
    QVERIFY(f.OpenThroughView(TestDataPath("crop_101x67.bmp")));
    // The open is expected to fail, so its return value is ignored and the message text is checked
    // instead.
    f.app->OpenDocumentFile(QString::fromStdString(strPath));
    QCOMPARE(f.MessageTexts().last(),
             QStringLiteral("This file is not loadable.\n Please first transform it to 24bits TRUE "
                            "COLOR or 8bits GRAYSCALE BMP file."));
    // The image that was already open stays, along with its title.
    QCOMPARE(f.Doc()->GetDocSize(), CSize(101, 67));
    QCOMPARE(f.Title(), kPlainTitle + " ( crop_101x67.bmp )");
    QVERIFY(f.app->GetRecentFiles().isEmpty());

    // The content decides, not the name: a bitmap named .jpg opens as the bitmap it is.
    const std::string strMisnamed = dir.File("photo.jpg");
    // A 5×4 bitmap is written under a .jpg name.
    QVERIFY(WriteDib(*MakeColorImage(5, 4), strMisnamed));
    QVERIFY(f.app->OpenDocumentFile(QString::fromStdString(strMisnamed)));
    QCOMPARE(f.Doc()->GetDocSize(), CSize(5, 4));
    QCOMPARE(f.Title(), kPlainTitle + " ( photo.jpg )");
  }

  void closingAModifiedDocumentAsksFirst() {
    TempDir dir;
    AppFixture f;
    QVERIFY(f.OpenThroughView(TestDataPath("crop_101x67.bmp")));
    // The compression leaves the document modified, so closing asks first.
    QVERIFY(f.Run(ID_FILE_COMPRESS));
    QVERIFY(f.Doc()->IsModified());

    // Yes: the framework's save dialog with the template's filter; cancelling it keeps the window.
    f.AnswerBox(IDYES);
    // close() returns false when the window stays open.
    QVERIFY(!f.Frame()->close());
    QCOMPARE(f.MessageTexts().last(), QStringLiteral("Save changes to Untitled?"));
    QCOMPARE(f.fileDialogs.back().strTitle, std::string("Save As"));
    // The save dialog proposes the "let" extension, with a single filter whose text is checked
    // below.
    QCOMPARE(f.fileDialogs.back().strDefExt, std::string("let"));
    QCOMPARE(f.fileDialogs.back().filters.size(), size_t(1));
    QCOMPARE(f.fileDialogs.back().filters[0].strDescription,
             std::string("Bitmap Files(*.bmp); Wavelet Image Files (*.let)"));

    // Yes and a file: saved, then closed.
    const std::string strPath = dir.File("closing.let");
    f.AnswerBox(IDYES);
    // Both answers are queued before close(), because the question and the file dialog both come
    // during it.
    f.AnswerFile(strPath);
    QVERIFY(f.Frame()->close());
    QVERIFY(QFileInfo::exists(QString::fromStdString(strPath)));
    // The saved document is no longer modified.
    QVERIFY(!f.Doc()->IsModified());
  }

  void closingSavesACompressionOfABitmapAsLet() {
    // Saving the changes over the bitmap the document came from would keep nothing of them.
    TempDir dir;
    // A 13×7 colour bitmap is the document's source file.
    const std::string strBmp = dir.File("photo.bmp");
    QVERIFY(WriteDib(*MakeColorImage(13, 7), strBmp));
    // The source bytes are kept to prove afterwards that the bitmap was left untouched.
    const QByteArray before = ReadWholeFile(strBmp);
    AppFixture f({"ondrel", QString::fromStdString(strBmp)});
    QVERIFY(f.Run(ID_FILE_COMPRESS));
    f.AnswerBox(IDYES);
    f.AnswerFile(dir.File("photo.let"));
    QVERIFY(f.Frame()->close());
    QCOMPARE(f.MessageTexts().last(), QStringLiteral("Save changes to photo.bmp?"));
    // The dialog suggests the base name without the .bmp extension.
    QCOMPARE(f.fileDialogs.back().strInitialName, std::string("photo"));
    QCOMPARE(ReadWholeFile(strBmp), before);
    // The written .let file starts with the two bytes "LE".
    QCOMPARE(ReadWholeFile(dir.File("photo.let")).left(2), QByteArray("LE"));
    // The newly saved .let file becomes the newest recent entry.
    QCOMPARE(f.app->GetRecentFiles().first(), Clean(dir.File("photo.let")));
  }

  void aboutBoxMarqueeWrapsWithoutAGap() {
    // OnCreate is not called, so no timer runs and the test drives each tick with OnTimer by hand.
    CAboutDlg dlg;
    // Labels are found by the object name "static_" plus the control ID.
    auto* pContact = dlg.findChild<QLabel*>(QStringLiteral("static_1086"));
    auto* pCredit = dlg.findChild<QLabel*>(QStringLiteral("static_1087"));
    QVERIFY(pContact && pCredit);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("About Ondrel"));
    // The contact label is empty until the first tick.
    QCOMPARE(pContact->text(), QString());
    QCOMPARE(pCredit->text(), dlg.m_strCredit);
    QCOMPARE(dlg.m_strCredit.size(), 6);
    // The contact line is longer than the shown window, so it has to scroll and wrap.
    QVERIFY(dlg.m_nContactLen > CAboutDlg::kShownLength);

    const QString strLine = dlg.m_strContact;
    // Doubling the line gives the wrap-around view: at tick n the label shows kShownLength
    // characters from n mod length. With a length of 40 and a window of 30, tick 35 shows
    // characters 35 to 39 and then 0 to 24, with no gap.
    const QString strTwice = strLine + strLine;
    // Three ticks past one full length, so the check covers the wrap back to the start.
    for (int nTick = 0; nTick < dlg.m_nContactLen + 3; ++nTick) {
      dlg.OnTimer();
      const int nStart = nTick % dlg.m_nContactLen;
      QCOMPARE(pContact->text(), strTwice.mid(nStart, CAboutDlg::kShownLength));
    }
    // The credit label never moves.
    QCOMPARE(pCredit->text(), dlg.m_strCredit);

    // The real timer moves the line every 100 milliseconds once the box is created.
    CAboutDlg live;
    // OnCreate starts the real timer.
    QVERIFY(live.OnCreate());
    auto* pLive = live.findChild<QLabel*>(QStringLiteral("static_1086"));
    // The label first shows the start of the line, then the line shifted by one character. The
    // 1000 ms timeouts leave room for 100 ms ticks.
    QTRY_COMPARE_WITH_TIMEOUT(pLive->text(), strLine.left(CAboutDlg::kShownLength), 1000);
    QTRY_COMPARE_WITH_TIMEOUT(pLive->text(), strLine.mid(1, CAboutDlg::kShownLength), 1000);
  }

  void shellFilesAreRenewedOnlyWhenDifferent() {
    TempDir dir;
    // The old value is kept so it can be restored at the end.
    const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
    // The data home is pointed into the temporary folder, so the shell files are written there.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir.File("share")));
    // The path contains a space, so the Exec line must quote it.
    const QString strExe = QStringLiteral("/opt/On drel/bin/ondrel");
    const QString strDesktop =
        QString::fromStdString(dir.File("share/applications/ondrel.desktop"));
    const QString strMime = QString::fromStdString(dir.File("share/mime/packages/ondrel-let.xml"));

    // Renew returns true when it wrote at least one file.
    QVERIFY(CShellRegistration::Renew(strExe, false));
    const QByteArray desktop = ReadWholeFile(strDesktop.toStdString());
    QVERIFY(desktop.contains("Exec=\"/opt/On drel/bin/ondrel\" %f"));
    QVERIFY(desktop.contains("MimeType=application/x-ondrel-let;"));
    QVERIFY(
        ReadWholeFile(strMime.toStdString()).contains("<comment>Wavelet Image Document</comment>"));
    QVERIFY(ReadWholeFile(strMime.toStdString()).contains("<glob pattern=\"*.let\"/>"));

    // Unchanged files are left alone; a changed or missing one is written again.
    QVERIFY(!CShellRegistration::Renew(strExe, false));
    QVERIFY(QFile::remove(strMime));
    // The missing MIME file is written again.
    QVERIFY(CShellRegistration::Renew(strExe, false));
    // A different program path changes the desktop file's Exec line, so it is written again.
    QVERIFY(CShellRegistration::Renew(QStringLiteral("/usr/bin/ondrel"), false));
    QVERIFY(ReadWholeFile(strDesktop.toStdString()).contains("Exec=\"/usr/bin/ondrel\" %f"));

    // A data folder that cannot be made costs nothing and stops nothing.
    QVERIFY(WriteDib(*MakeColorImage(2, 2), dir.File("plainfile")));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir.File("plainfile/share")));
    // Renew reports that nothing was written, and the test goes on.
    QVERIFY(!CShellRegistration::Renew(strExe, false));
    qputenv("XDG_DATA_HOME", oldHome);
  }

 private:
  // Temporary folder handed to IsolateUserFolders. It lives as long as the test object.
  TempDir m_folders;
};

// QTEST_MAIN provides main, creating the application object and running every private slot. The
// .moc include is needed because Q_OBJECT sits in this .cpp file.
QTEST_MAIN(MainFrameTest)
#include "MainFrameTest.moc"
