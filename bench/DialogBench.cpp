// bench/DialogBench.cpp: how long Compress (Ctrl+P) takes to show the options dialog on the
// large photograph: building the dialog, its sample and its picture of the whole image, and the
// first paint. Beside it, in the same run, the full conversion and smooth scaling the picture
// used to be made by, as the reference for the ratio. The photograph is converted once into the
// build folder (bench/compare.sh, or convert IN -type TrueColor BMP3:OUT).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cstdio>
#include <memory>
#include <string>

#include "codec/CWavImg.h"
#include "dialogs/OptionDlg.h"
#include "image/CDib.h"
#include "platform/CFile.h"
#include "platform/qt/DibDraw.h"

namespace {

const CDib* Photograph() {
  static std::unique_ptr<CDib> pDib = [] {
    const std::string strPath = std::string(ONDREL_BENCH_DATA) + "/kleiber.bmp";
    auto p = std::make_unique<CDib>();
    CFile file;
    if (!file.Open(strPath, CFile::modeRead) || !p->ReadBmp(&file)) {
      std::fprintf(stderr, "%s is missing: run bench/compare.sh once to convert it\n",
                   strPath.c_str());
      return std::unique_ptr<CDib>();
    }
    return p;
  }();
  return pDib.get();
}

void BM_OptionDialogShown(benchmark::State& state) {
  const CDib* pDib = Photograph();
  if (!pDib) return state.SkipWithError("photograph missing");
  CWavImg settings;
  settings.SetDefaultOptions();
  settings.SetImage(*pDib);
  for (auto _ : state) {
    COptionDlg dlg;
    dlg.m_pOriginal = pDib;
    dlg.m_WavImg = settings;
    dlg.show();
    // Until the first paint has happened.
    QApplication::processEvents();
    benchmark::DoNotOptimize(dlg.grab());
    dlg.hide();
  }
}
BENCHMARK(BM_OptionDialogShown)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreviewPicture(benchmark::State& state) {
  const CDib* pDib = Photograph();
  if (!pDib) return state.SkipWithError("photograph missing");
  for (auto _ : state) benchmark::DoNotOptimize(StretchDib(*pDib, QSize(340, 120)));
}
BENCHMARK(BM_PreviewPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the whole image converted, then smoothly scaled.
void BM_PreviewPictureByFullScaling(benchmark::State& state) {
  const CDib* pDib = Photograph();
  if (!pDib) return state.SkipWithError("photograph missing");
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        DibToImage(*pDib).scaled(340, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  }
}
BENCHMARK(BM_PreviewPictureByFullScaling)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
