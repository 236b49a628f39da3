// bench/CodecBench.cpp: every stage of the codec and the whole driver, on each benchmark image at
// the program's default settings. Stage names follow the pipeline: load planes, forward transform
// (per wavelet), threshold, quantize (with the Hilbert reorder and range measuring), collect
// symbols, encode (zero-run code and deflate), decode, dequantize, inverse, store. Every figure
// is wall-clock time (the codec may use several workers), CPU the time of all threads of the
// process; MP/s counts image megapixels.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchImages.h"
#include "codec/CCoef.h"
#include "codec/CCompr.h"
#include "codec/CEntropy.h"
#include "codec/CQuant.h"
#include "codec/CWvtComp.h"
#include "codec/format/CRunCode.h"
#include "codec/util/CWorkers.h"
#include "platform/CMemFile.h"

namespace {

// The compression stages run up to a given point, for the setup of the stage measured next.
struct EncodeChain {
  CWavImg settings;
  CDib image;
  std::unique_ptr<CCoef> pCoef;
  std::unique_ptr<CQuant> pQuant;
  std::unique_ptr<CEntropy> pEntropy;

  explicit EncodeChain(const BenchImage& img, int nWavelet = -1) : settings(img.settings) {
    if (nWavelet >= 0) settings.m_nWavelet = nWavelet;
    image = *img.pDib;
  }
  void Load() { pCoef = std::make_unique<CCoef>(&settings, &image); }
  void Threshold() {
    for (int ch = 0; ch < settings.GetChannels(); ++ch)
      if (settings.m_fKeep[ch] < 100.0f) pCoef->Threshold(ch, settings.m_fKeep[ch]);
  }
  void Quantize() {
    pQuant = std::make_unique<CQuant>(&settings, pCoef.get());
    pQuant->Quantize();
  }
  void Collect() { pEntropy = std::make_unique<CEntropy>(&settings, pQuant.get()); }
};

// A compressed stream of the image, made once, with the settings a reader finds in its file.
struct Stream {
  std::vector<BYTE> file;  // the whole .let file
};

const Stream& StreamOf(const BenchImage& img) {
  static std::vector<std::pair<const BenchImage*, std::unique_ptr<Stream>>> cache;
  for (auto& [p, s] : cache)
    if (p == &img) return *s;
  auto pStream = std::make_unique<Stream>();
  CDib recon;
  recon = *img.pDib;
  CWvtComp comp(&recon, img.settings);
  if (comp.Compress() == 0) std::fprintf(stderr, "compression of %s failed\n", img.strName.c_str());
  CMemFile file;
  if (!comp.Write(&file)) std::fprintf(stderr, "writing %s failed\n", img.strName.c_str());
  pStream->file = file.GetData();
  cache.emplace_back(&img, std::move(pStream));
  return *cache.back().second;
}

// The decompression stages on a reader of the stream.
struct DecodeChain {
  CWvtComp reader;
  CDib image;
  std::unique_ptr<CCoef> pCoef;
  std::unique_ptr<CQuant> pQuant;
  std::unique_ptr<CEntropy> pEntropy;

  explicit DecodeChain(const BenchImage& img) {
    const Stream& s = StreamOf(img);
    CMemFile file(s.file.data(), s.file.size());
    if (!reader.Read(&file)) std::fprintf(stderr, "reading %s failed\n", img.strName.c_str());
    image = CDib(CSize(reader.m_nWidth, reader.m_nHeight), reader.m_nColorMode);
  }
  // Releases the stages of the previous round (in reverse order) before making new ones.
  void Build() {
    pEntropy.reset();
    pQuant.reset();
    pCoef.reset();
    pCoef = std::make_unique<CCoef>(&reader, &image);
    pQuant = std::make_unique<CQuant>(&reader, pCoef.get());
    pEntropy = std::make_unique<CEntropy>(&reader, pQuant.get());
  }
  void Decode() {
    if (pEntropy->Decode(reader.GetData(), reader.GetDataSize()) == 0)
      std::fprintf(stderr, "decoding failed\n");
  }
};

void SetRate(benchmark::State& state, const BenchImage& img) {
  state.counters["MP/s"] = benchmark::Counter(
      img.dMegapixels * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LoadPlanes(benchmark::State& state, const BenchImage* img) {
  EncodeChain chain(*img);
  for (auto _ : state) {
    chain.Load();
    state.PauseTiming();
    chain.pCoef.reset();
    state.ResumeTiming();
  }
  SetRate(state, *img);
}

// The colour conversion and tiling alone, into planes already in memory: BM_LoadPlanes also
// counts the first touch of fresh planes, which on a large image can outweigh the conversion.
void BM_LoadPixels(benchmark::State& state, const BenchImage* img) {
  EncodeChain chain(*img);
  chain.Load();
  for (auto _ : state) chain.pCoef->LoadImage(&chain.image);
  SetRate(state, *img);
}

void BM_Forward(benchmark::State& state, const BenchImage* img, int nWavelet) {
  EncodeChain chain(*img, nWavelet);
  for (auto _ : state) {
    state.PauseTiming();
    chain.Load();
    state.ResumeTiming();
    chain.pCoef->Forward();
  }
  SetRate(state, *img);
}

void BM_Threshold(benchmark::State& state, const BenchImage* img) {
  EncodeChain chain(*img);
  for (auto _ : state) {
    state.PauseTiming();
    chain.Load();
    chain.pCoef->Forward();
    state.ResumeTiming();
    chain.Threshold();
  }
  SetRate(state, *img);
}

void BM_Quantize(benchmark::State& state, const BenchImage* img) {
  EncodeChain chain(*img);
  for (auto _ : state) {
    state.PauseTiming();
    chain.pQuant.reset();
    chain.Load();
    chain.pCoef->Forward();
    chain.Threshold();
    state.ResumeTiming();
    chain.Quantize();
  }
  SetRate(state, *img);
}

void BM_Collect(benchmark::State& state, const BenchImage* img) {
  EncodeChain chain(*img);
  chain.Load();
  chain.pCoef->Forward();
  chain.Threshold();
  chain.Quantize();
  for (auto _ : state) {
    chain.Collect();
    state.PauseTiming();
    chain.pEntropy.reset();
    state.ResumeTiming();
  }
  SetRate(state, *img);
}

// Zero-run code and deflate of every stream, into a buffer of the coder's upper bound.
void BM_Encode(benchmark::State& state, const BenchImage* img) {
  EncodeChain chain(*img);
  chain.Load();
  chain.pCoef->Forward();
  chain.Threshold();
  chain.Quantize();
  DWORD nSize = 0;
  for (auto _ : state) {
    state.PauseTiming();
    chain.pEntropy.reset();
    chain.Collect();
    std::unique_ptr<BYTE[]> pOut(new BYTE[chain.pEntropy->GetMaxSize()]);
    state.ResumeTiming();
    nSize = chain.pEntropy->Encode(pOut.get(), chain.pEntropy->GetMaxSize());
  }
  state.counters["bytes"] = nSize;
  SetRate(state, *img);
}

// Deflate alone (level 9, filtered) of the run-coded symbols of the default one-stream schema:
// the part of Encode that one stream cannot share among workers.
void BM_DeflateOnly(benchmark::State& state, const BenchImage* img) {
  EncodeChain chain(*img);
  chain.Load();
  chain.pCoef->Forward();
  chain.Threshold();
  chain.Quantize();
  chain.Collect();
  std::vector<BYTE> symbols = chain.pEntropy->GetSymbols();
  const DWORD nRun = CRunCode::Encode(symbols.data(), static_cast<DWORD>(symbols.size()),
                                      symbols.data(), static_cast<DWORD>(symbols.size()));
  std::vector<BYTE> out(CCompr::GetBound(nRun) + 64);
  DWORD nSize = 0;
  for (auto _ : state) {
    CCompr compr;
    (void)compr.SetParameters(1, 9);
    nSize = compr.CompressBuffer(nRun, symbols.data(), static_cast<DWORD>(out.size()), out.data());
  }
  state.counters["in_bytes"] = nRun;
  state.counters["out_bytes"] = nSize;
  SetRate(state, *img);
}

void BM_Decode(benchmark::State& state, const BenchImage* img) {
  DecodeChain chain(*img);
  for (auto _ : state) {
    state.PauseTiming();
    chain.Build();
    state.ResumeTiming();
    chain.Decode();
  }
  SetRate(state, *img);
}

void BM_Dequantize(benchmark::State& state, const BenchImage* img) {
  DecodeChain chain(*img);
  for (auto _ : state) {
    state.PauseTiming();
    chain.Build();
    chain.Decode();
    state.ResumeTiming();
    chain.pQuant->Dequantize();
  }
  SetRate(state, *img);
}

void BM_Inverse(benchmark::State& state, const BenchImage* img) {
  DecodeChain chain(*img);
  chain.Build();
  chain.Decode();
  chain.pQuant->Dequantize();
  for (auto _ : state) {
    // The inverse of the same coefficients each time: the work does not depend on the values.
    chain.pCoef->Inverse();
  }
  SetRate(state, *img);
}

void BM_Store(benchmark::State& state, const BenchImage* img) {
  DecodeChain chain(*img);
  chain.Build();
  chain.Decode();
  chain.pQuant->Dequantize();
  chain.pCoef->Inverse();
  for (auto _ : state) chain.pCoef->StoreImage(&chain.image);
  SetRate(state, *img);
}

// Minor page faults of the process so far: fresh memory the codec touches shows here, so that a
// stage which starts allocating afresh again is seen as a regression.
long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

void SetFaults(benchmark::State& state, long nFaults) {
  state.counters["faults"] =
      static_cast<double>(nFaults) /
      static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
}

// The whole compression as the document runs it: the compressor on a copy of the image.
void BM_Compress(benchmark::State& state, const BenchImage* img) {
  CDib copy;
  long nFaults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    copy = *img->pDib;
    const long nBefore = MinorFaults();
    state.ResumeTiming();
    CWvtComp comp(&copy, img->settings);
    benchmark::DoNotOptimize(comp.Compress());
    nFaults += MinorFaults() - nBefore;
  }
  SetRate(state, *img);
  SetFaults(state, nFaults);
}

// The whole decompression: reading the .let file from memory, then Decompress into a new image.
void BM_Decompress(benchmark::State& state, const BenchImage* img) {
  const Stream& s = StreamOf(*img);
  const long nBefore = MinorFaults();
  for (auto _ : state) {
    CMemFile file(s.file.data(), s.file.size());
    CWvtComp reader;
    if (!reader.Read(&file)) state.SkipWithError("read failed");
    CDib out(CSize(reader.m_nWidth, reader.m_nHeight), reader.m_nColorMode);
    benchmark::DoNotOptimize(reader.Decompress(&out));
  }
  SetRate(state, *img);
  SetFaults(state, MinorFaults() - nBefore);
}

// The options dialog's Preview: a 128 x 128 sample of the image compressed with its settings.
void BM_CompressSample(benchmark::State& state, const BenchImage* img) {
  const CSize size = img->pDib->GetImageSize();
  if (size.cx < 130 || size.cy < 130) {
    state.SkipWithError("image smaller than the sample");
    return;
  }
  CDib sample(CSize(128, 128), img->pDib->GetColorMode());
  const int x = size.cx / 2 - 64;
  const int y = size.cy / 2 - 64;
  img->pDib->CopyRectTo(&sample, CRect(x, y, x + 128, y + 128));
  CWavImg settings = img->settings;
  settings.SetImage(sample);
  CDib copy;
  for (auto _ : state) {
    copy = sample;
    CWvtComp comp(&copy, settings);
    benchmark::DoNotOptimize(comp.Compress());
    benchmark::DoNotOptimize(copy.GetPsnr(sample));
  }
}

// The fixed costs of the workers, apart from any image: starting one thread and joining it
// (what the pool pays once for each helper at a process's first loop, and RunBeside at every
// compression), and one parallel loop of empty calls on the running pool (what every parallel
// stage pays before its work).
void BM_ThreadStart(benchmark::State& state) {
  for (auto _ : state) {
    std::thread thread([] { benchmark::ClobberMemory(); });
    thread.join();
  }
}

void BM_ParallelForEmpty(benchmark::State& state) {
  const int n = CWorkers::GetCount();
  for (auto _ : state) CWorkers::ParallelFor(n, [](int i) { benchmark::DoNotOptimize(i); });
}

const char* WaveletName(int nWavelet) {
  static const char* kNames[] = {"std_haar", "nonstd_haar", "daub4", "daub6", "daub8"};
  return kNames[nWavelet];
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("BM_ThreadStart", BM_ThreadStart)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_ParallelForEmpty", BM_ParallelForEmpty)
      ->Unit(benchmark::kMicrosecond);
  for (const auto& p : BenchImages()) {
    const BenchImage* img = p.get();
    const std::string n = "/" + img->strName;
    auto reg = [](benchmark::internal::Benchmark* b) {
      b->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
    };
    reg(benchmark::RegisterBenchmark(("BM_LoadPlanes" + n).c_str(), BM_LoadPlanes, img));
    reg(benchmark::RegisterBenchmark(("BM_LoadPixels" + n).c_str(), BM_LoadPixels, img));
    for (int w = WT_STD_HAAR; w <= WT_DAUB8; ++w)
      reg(benchmark::RegisterBenchmark(("BM_Forward" + n + "/" + WaveletName(w)).c_str(),
                                       BM_Forward, img, w));
    reg(benchmark::RegisterBenchmark(("BM_Threshold" + n).c_str(), BM_Threshold, img));
    reg(benchmark::RegisterBenchmark(("BM_Quantize" + n).c_str(), BM_Quantize, img));
    reg(benchmark::RegisterBenchmark(("BM_Collect" + n).c_str(), BM_Collect, img));
    reg(benchmark::RegisterBenchmark(("BM_Encode" + n).c_str(), BM_Encode, img));
    reg(benchmark::RegisterBenchmark(("BM_DeflateOnly" + n).c_str(), BM_DeflateOnly, img));
    reg(benchmark::RegisterBenchmark(("BM_Decode" + n).c_str(), BM_Decode, img));
    reg(benchmark::RegisterBenchmark(("BM_Dequantize" + n).c_str(), BM_Dequantize, img));
    reg(benchmark::RegisterBenchmark(("BM_Inverse" + n).c_str(), BM_Inverse, img));
    reg(benchmark::RegisterBenchmark(("BM_Store" + n).c_str(), BM_Store, img));
    reg(benchmark::RegisterBenchmark(("BM_Compress" + n).c_str(), BM_Compress, img));
    reg(benchmark::RegisterBenchmark(("BM_Decompress" + n).c_str(), BM_Decompress, img));
    if (img->strName == "kodim01" || img->strName == "kleiber")
      reg(benchmark::RegisterBenchmark(("BM_CompressSample" + n).c_str(), BM_CompressSample, img));
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
