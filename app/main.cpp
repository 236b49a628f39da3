// app/main.cpp: the desktop program. Usage: ondrel [FILE]
// For automated runs, --smoke-test closes the main window shortly after it has been shown
// (printing its title first) and --screenshot=FILE saves what the screen shows at that moment;
// --log-view prints a line "view: TITLE | ZOOM" whenever the window's title or zoom changes, so a
// run driven by key presses can be followed from outside; while a progress window is up, the line
// is "busy: LABEL | SHARE | N paints" instead (SHARE "N %", or "busy" before the work tells one;
// N counts the paint events of all the program's windows so far), printed from the window's own
// thread: lines that change while work runs show that the window turns and paints meanwhile.
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPixmap>
#include <QProgressDialog>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "app/MainFrm.h"
#include "app/Ondrel.h"
#include "app/OndrelView.h"

namespace {

constexpr int kSmokeDelayMs = 1500;

QString OptionValue(const QStringList& arguments, const QString& strName) {
  const QString strPrefix = strName + '=';
  for (const QString& strArg : arguments) {
    if (strArg.startsWith(strPrefix)) return strArg.mid(strPrefix.size());
  }
  return {};
}

// Counts the paint events every widget of the program receives.
class CPaintCounter : public QObject {
 public:
  using QObject::QObject;
  long long GetCount() const { return m_nPaints; }

 protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override {
    if (pEvent->type() == QEvent::Paint) ++m_nPaints;
    return QObject::eventFilter(pWatched, pEvent);
  }

 private:
  long long m_nPaints = 0;
};

// The line --log-view prints for the program as it stands.
QString ViewLine(COndrelApp& theApp, const CPaintCounter& paints) {
  if (auto* pBusy = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget())) {
    const QString strShare =
        pBusy->maximum() > pBusy->minimum()
            ? QStringLiteral("%1 %").arg(100 * (pBusy->value() - pBusy->minimum()) /
                                         (pBusy->maximum() - pBusy->minimum()))
            : QStringLiteral("busy");
    return QStringLiteral("busy: %1 | %2 | %3 paints")
        .arg(pBusy->labelText(), strShare)
        .arg(paints.GetCount());
  }
  return QStringLiteral("view: %1 | %2")
      .arg(theApp.GetMainFrame()->windowTitle(), theApp.GetView()->GetZoomText());
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();

  COndrelApp theApp;
  if (!theApp.InitInstance(arguments)) return 1;

  if (arguments.contains(QStringLiteral("--smoke-test"))) {
    const QString strScreenshot = OptionValue(arguments, QStringLiteral("--screenshot"));
    QTimer::singleShot(kSmokeDelayMs, &app, [&theApp, strScreenshot] {
      CMainFrame* pFrame = theApp.GetMainFrame();
      std::printf("title: %s\n", qPrintable(pFrame->windowTitle()));
      std::fflush(stdout);
      if (!strScreenshot.isEmpty()) {
        QScreen* pScreen = QGuiApplication::primaryScreen();
        if (pScreen == nullptr || !pScreen->grabWindow(0).save(strScreenshot, "PNG")) {
          std::fprintf(stderr, "cannot save the screenshot %s\n", qPrintable(strScreenshot));
        }
      }
      // The same path as the window's close box: the save question for a modified document,
      // then the end of the program with the last window.
      pFrame->close();
    });
  }
  if (arguments.contains(QStringLiteral("--log-view"))) {
    auto* pPaints = new CPaintCounter(&app);
    app.installEventFilter(pPaints);
    auto* pTimer = new QTimer(&app);
    QObject::connect(pTimer, &QTimer::timeout, &app,
                     [&theApp, pPaints, strLast = QString()]() mutable {
                       const QString strLine = ViewLine(theApp, *pPaints);
                       if (strLine == strLast) return;
                       strLast = strLine;
                       std::printf("%s\n", qPrintable(strLine));
                       std::fflush(stdout);
                     });
    pTimer->start(100);
  }
  return app.exec();
}
