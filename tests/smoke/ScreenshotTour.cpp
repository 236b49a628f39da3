// tests/smoke/ScreenshotTour.cpp: ondrel_screenshots PHOTO.bmp OUTDIR [LARGE_PHOTO]
// Takes the README's screenshots from the real screen (run it on a virtual X server, see
// screenshots.sh): the options dialog after Preview, the main window after the compression, the
// side-by-side comparison enlarged, the error map fitted to the window, JPEG at the same size
// against the reconstruction, 100 % with the pointer readout, a batch of the photograph's
// folder, and (given the large photograph) its save as PNG under way while the window paints.
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QScreen>
#include <QTest>
#include <cstdio>

#include "app/CBatchDlg.h"
#include "app/MainFrm.h"
#include "app/Ondrel.h"
#include "app/OndrelView.h"
#include "app/Resource.h"
#include "dialogs/OptionDlg.h"
#include "platform/qt/CBackgroundJob.h"
#include "platform/qt/CFileDialog.h"
#include "platform/qt/CQtMessageBox.h"

namespace {

bool GrabFromScreen(QWidget* pWidget, const QString& strFile) {
  QTest::qWait(400);  // let the window settle and paint
  const QRect rc = pWidget->frameGeometry();
  const QPixmap shot =
      QGuiApplication::primaryScreen()->grabWindow(0, rc.x(), rc.y(), rc.width(), rc.height());
  const bool bSaved = shot.save(strFile, "PNG");
  std::printf("%s %s\n", bSaved ? "saved" : "could not save", qPrintable(strFile));
  return bSaved;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: ondrel_screenshots PHOTO.bmp OUTDIR [LARGE_PHOTO]\n");
    return 2;
  }
  const QString strOut = QString::fromLocal8Bit(argv[2]);
  COndrelApp theApp;
  if (!theApp.InitInstance({QStringLiteral("ondrel"), QString::fromLocal8Bit(argv[1])})) return 1;
  theApp.GetMainFrame()->move(0, 0);

  bool bOk = true;
  COptionDlg::SetExecHook([&](COptionDlg& dlg) {
    dlg.move(40, 40);
    dlg.show();
    dlg.OnPreview();
    bOk = GrabFromScreen(&dlg, strOut + QStringLiteral("/options-dialog.png")) && bOk;
    dlg.OnOK();
    return dlg.result();
  });
  // The PSNR message is answered at once, so the window is seen without it.
  CQtMessageBox::SetHook([](QMessageBox&) { return IDOK; });
  theApp.GetRouter().Execute(ID_FILE_COMPRESS);
  theApp.GetRouter().UpdateAll();
  bOk = GrabFromScreen(theApp.GetMainFrame(), strOut + QStringLiteral("/main-window.png")) && bOk;

  // Compare at 300 %, the divider across the middle of the picture, where the artefacts show.
  COndrelView* pView = theApp.GetView();
  theApp.GetRouter().Execute(ID_VIEW_COMPARE);
  pView->ZoomAbout(3.0, QPoint(0, 0));
  pView->ScrollToPosition(CPoint(3 * 250, 3 * 120));
  theApp.GetRouter().UpdateAll();
  bOk = GrabFromScreen(theApp.GetMainFrame(), strOut + QStringLiteral("/compare.png")) && bOk;

  theApp.GetRouter().Execute(ID_VIEW_ERROR_MAP);
  theApp.GetRouter().Execute(ID_VIEW_ZOOM_FIT);
  theApp.GetRouter().UpdateAll();
  bOk = GrabFromScreen(theApp.GetMainFrame(), strOut + QStringLiteral("/error-map.png")) && bOk;

  // The same image as JPEG at the .let file's size, left of the divider, fitted.
  theApp.GetRouter().Execute(ID_VIEW_AGAINST_JPEG);
  theApp.GetRouter().Execute(ID_VIEW_COMPARE);
  theApp.GetRouter().Execute(ID_VIEW_ZOOM_FIT);
  theApp.GetRouter().UpdateAll();
  bOk = GrabFromScreen(theApp.GetMainFrame(), strOut + QStringLiteral("/compare-jpeg.png")) && bOk;

  // From Fit to 100 % about the centre, the pointer over the picture: the readout shows both
  // sides' values and their difference.
  theApp.GetRouter().Execute(ID_VIEW_ZOOM_ACTUAL);
  QWidget* pViewport = pView->viewport();
  QTest::mouseMove(pViewport, pViewport->rect().center());
  QMouseEvent move(QEvent::MouseMove, QPointF(pViewport->rect().center()),
                   pViewport->mapToGlobal(QPointF(pViewport->rect().center())), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(pViewport, &move);
  theApp.GetRouter().UpdateAll();
  bOk = GrabFromScreen(theApp.GetMainFrame(), strOut + QStringLiteral("/readout.png")) && bOk;

  // A batch of the folder the photograph lies in, into the output folder's let/.
  CBatchDlg::SetExecHook([&](CBatchDlg& dlg) {
    dlg.move(40, 40);
    dlg.show();
    dlg.SetOutputFolder((strOut + QStringLiteral("/let")).toStdString());
    const bool bRan = dlg.OnCompress();
    bOk = bRan && GrabFromScreen(&dlg, strOut + QStringLiteral("/batch.png")) && bOk;
    return int(QDialog::Rejected);
  });
  theApp.OnFileBatch({QFileInfo(QString::fromLocal8Bit(argv[1])).absolutePath()});
  if (argc < 4) return bOk ? 0 : 1;

  // The large photograph opened (the compressed document is not kept) and saved as PNG: the
  // shot is taken while the save runs on its worker, its progress window over the window.
  CQtMessageBox::SetHook([](QMessageBox&) { return IDNO; });
  if (!theApp.OpenDocumentFile(QString::fromLocal8Bit(argv[3]))) return 1;
  theApp.GetRouter().UpdateAll();
  QTest::qWait(400);
  CFileDialog::SetHook([&](CFileDialog& dlg) {
    dlg.SetResult((strOut + QStringLiteral("/large.png")).toStdString());
    return int(IDOK);
  });
  bool bShown = false;
  CBackgroundJob::SetShowDelay(0);
  CBackgroundJob::SetShowHook([&](QProgressDialog&) {
    bShown = true;
    bOk = GrabFromScreen(theApp.GetMainFrame(), strOut + QStringLiteral("/save-png.png")) && bOk;
  });
  theApp.GetRouter().Execute(ID_FILE_SAVE_AS);
  const bool bSaved = QFileInfo(strOut + QStringLiteral("/large.png")).size() > 0;
  if (!bShown || !bSaved) std::fprintf(stderr, "the large photograph's PNG save was not seen\n");
  return bOk && bShown && bSaved ? 0 : 1;
}
