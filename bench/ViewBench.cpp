// bench/ViewBench.cpp: how fast the main window shows the large photograph (6028 x 3391, about
// 20 megapixels): from choosing the file to the picture on screen, and one full repaint of the
// view while panning at Fit to Window, 100 % and 800 % (16 ms keeps panning at 60 frames a
// second), in the original, side-by-side and error-map modes. The real window on Qt's offscreen
// platform; the photograph is converted to a bitmap once by bench/view.sh (as bench/compare.sh
// does) into the build folder.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <string>

#include "app/MainFrm.h"
#include "app/Ondrel.h"
#include "app/OndrelDoc.h"
#include "app/OndrelView.h"
#include "app/Resource.h"

namespace {

const std::string kPhoto = std::string(ONDREL_BENCH_DATA) + "/kleiber.bmp";

// The program with an empty document in a 1280 x 800 window, its settings in a temporary folder.
struct ViewBenchApp {
  QTemporaryDir folder;
  std::unique_ptr<COndrelApp> pApp;
  bool bReady = false;

  ViewBenchApp() {
    QStandardPaths::setTestModeEnabled(true);
    qputenv("XDG_DATA_HOME", (folder.path() + "/data").toUtf8());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    pApp = std::make_unique<COndrelApp>();
    bReady = pApp->InitInstance({QStringLiteral("ondrel")}) != FALSE;
    if (bReady) pApp->GetMainFrame()->resize(1280, 800);
    QCoreApplication::processEvents();
  }
  COndrelView* View() const { return pApp->GetView(); }

  // Opens the photograph the way a file chosen on the command line or dropped is opened.
  bool OpenPhoto() { return pApp->OpenDocumentFile(QString::fromStdString(kPhoto)) != FALSE; }
  // A reconstruction to compare with: the photograph compressed at the default settings.
  bool MakeReconstruction() {
    COndrelDoc* pDoc = pApp->GetDocument();
    if (pDoc->GetOriginal() == nullptr) return false;
    if (!pDoc->CompressImage()) return false;
    return pDoc->GetCompressed() != nullptr;
  }
};

// Made on first use, and destroyed by main while the QApplication still exists: its windows
// cannot outlive it.
std::unique_ptr<ViewBenchApp> g_pApp;
ViewBenchApp& App() {
  if (!g_pApp) g_pApp = std::make_unique<ViewBenchApp>();
  return *g_pApp;
}

void BM_OpenToScreen(benchmark::State& state) {
  ViewBenchApp& app = App();
  if (!app.bReady || !QFileInfo::exists(QString::fromStdString(kPhoto))) {
    state.SkipWithError("the photograph is missing: run bench/view.sh");
    return;
  }
  for (auto _ : state) {
    if (!app.OpenPhoto()) {
      state.SkipWithError("cannot open the photograph");
      return;
    }
    app.View()->viewport()->repaint();  // the first picture on screen
  }
}
BENCHMARK(BM_OpenToScreen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The baseline of the same run: only reading the bitmap into a document, as ondrel-cli reads it;
// BM_OpenToScreen less this is what the window adds.
void BM_ReadOnly(benchmark::State& state) {
  for (auto _ : state) {
    COndrelDoc doc;
    if (!doc.OnOpenDocument(kPhoto)) {
      state.SkipWithError("the photograph is missing: run bench/view.sh");
      return;
    }
  }
}
BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// state.range(0): zoom in percent, 0 for Fit to Window; state.range(1): the show mode.
void BM_Repaint(benchmark::State& state) {
  ViewBenchApp& app = App();
  COndrelView* pView = app.View();
  COndrelDoc* pDoc = app.pApp->GetDocument();
  if (pDoc->GetOriginal() == nullptr && !app.OpenPhoto()) {
    state.SkipWithError("the photograph is missing: run bench/view.sh");
    return;
  }
  const int nMode = static_cast<int>(state.range(1));
  if (nMode != COndrelView::SHOW_ORIGINAL && pDoc->GetCompressed() == nullptr &&
      !app.MakeReconstruction()) {
    state.SkipWithError("cannot compress the photograph");
    return;
  }
  app.pApp->GetRouter().Execute(nMode == COndrelView::SHOW_ORIGINAL  ? ID_VIEW_ORIGINAL
                                : nMode == COndrelView::SHOW_COMPARE ? ID_VIEW_COMPARE
                                                                     : ID_VIEW_ERROR_MAP);
  if (state.range(0) == 0) {
    app.pApp->GetRouter().Execute(ID_VIEW_ZOOM_FIT);
  } else {
    pView->ZoomAbout(static_cast<double>(state.range(0)) / 100.0, QPoint(0, 0));
  }
  // Somewhere in the middle of the picture, then one step of a pan per repaint.
  const int nMaxX = pView->horizontalScrollBar()->maximum();
  const int nMaxY = pView->verticalScrollBar()->maximum();
  pView->ScrollToPosition(CPoint(nMaxX / 2, nMaxY / 2));
  pView->viewport()->repaint();  // converts and reduces once, as the first repaint does
  int nStep = 0;
  for (auto _ : state) {
    const int nOffset = (nStep++ % 2 == 0) ? 7 : -7;
    pView->ScrollToPosition(CPoint(nMaxX / 2 + nOffset, nMaxY / 2 + nOffset));
    pView->viewport()->repaint();
  }
  state.counters["zoom_percent"] = pView->GetZoom() * 100.0;
}
BENCHMARK(BM_Repaint)
    ->ArgNames({"zoom", "mode"})
    ->ArgsProduct({{0, 100, 800},
                   {COndrelView::SHOW_ORIGINAL, COndrelView::SHOW_COMPARE,
                    COndrelView::SHOW_ERROR_MAP}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qapp(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_pApp.reset();
  return 0;
}
