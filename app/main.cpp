// app/main.cpp: the desktop program. Usage: ondrel [FILE]
// For automated runs, --smoke-test closes the main window shortly after it has been shown
// (printing its title first) and --screenshot=FILE saves what the screen shows at that moment;
// --log-view prints a line "view: TITLE | ZOOM" whenever the window's title or zoom changes, so a
// run driven by key presses can be followed from outside.
#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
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
    auto* pTimer = new QTimer(&app);
    QObject::connect(pTimer, &QTimer::timeout, &app, [&theApp, strLast = QString()]() mutable {
      const QString strLine =
          QStringLiteral("view: %1 | %2")
              .arg(theApp.GetMainFrame()->windowTitle(), theApp.GetView()->GetZoomText());
      if (strLine == strLast) return;
      strLast = strLine;
      std::printf("%s\n", qPrintable(strLine));
      std::fflush(stdout);
    });
    pTimer->start(100);
  }
  return app.exec();
}
