// The codec's workers: the parallel loop itself, and files and reconstructions that do not
// depend on how many workers made them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "TestCodec.h"
#include "TestImages.h"
#include "TestPaths.h"
#include "codec/CWvtComp.h"
#include "codec/util/CWorkers.h"
#include "platform/CMemFile.h"

namespace {

// Sets the worker count for one test and restores the default afterwards.
class WorkerCount {
 public:
  explicit WorkerCount(int n) { CWorkers::SetCount(n); }
  ~WorkerCount() { CWorkers::SetCount(0); }
  WorkerCount(const WorkerCount&) = delete;
  WorkerCount& operator=(const WorkerCount&) = delete;
};

TEST(CWorkers, ParallelForCallsEveryIndexOnce) {
  for (int nWorkers : {1, 2, 7}) {
    WorkerCount count(nWorkers);
    for (int nGrain : {1, 3, 1000}) {
      std::vector<std::atomic<int>> calls(1001);
      CWorkers::ParallelFor(
          1001, [&](int i) { calls[static_cast<size_t>(i)]++; }, nGrain);
      for (size_t i = 0; i < calls.size(); ++i)
        ASSERT_EQ(calls[i].load(), 1) << "index " << i << ", " << nWorkers << " workers";
    }
    int nCalls = 0;
    CWorkers::ParallelFor(0, [&](int) { ++nCalls; });
    EXPECT_EQ(nCalls, 0);
  }
}

// Files compressed side by side, and loops run inside RunBeside's background work, offer loops
// to the shared workers at the same time, and a loop may run inside another's call.
TEST(CWorkers, LoopsFromSeveralThreadsAtOnce) {
  WorkerCount count(3);
  std::vector<std::atomic<int>> calls(4 * 500);
  auto loops = [&](int nBase) {
    for (int nRun = 0; nRun < 20; ++nRun) {
      CWorkers::ParallelFor(5, [&](int nOuter) {
        CWorkers::ParallelFor(
            100, [&](int i) { calls[static_cast<size_t>(nBase + nOuter * 100 + i)]++; });
      });
    }
  };
  std::thread other([&] { loops(1000); });
  CWorkers::RunBeside([&] { loops(0); }, [&] { loops(500); });
  other.join();
  for (size_t i = 0; i < 1500; ++i) ASSERT_EQ(calls[i].load(), 20) << "index " << i;
}

// The caller's side of RunBeside holds a worker: the background's loops take one fewer while
// it runs, so two cores are not shared three ways.
TEST(CWorkers, BesideWorkTakesOneWorkerFewerWhileTheCallersWorkRuns) {
  WorkerCount count(3);
  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::atomic<bool> bLoopDone{false};
  CWorkers::RunBeside(
      [&] {
        while (!bLoopDone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      },
      [&] {
        CWorkers::ParallelFor(64, [&](int) {
          {
            std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
          }
          std::this_thread::sleep_for(std::chrono::microseconds(300));
        });
        bLoopDone = true;
      });
  EXPECT_GE(threads.size(), 1u);
  EXPECT_LE(threads.size(), 2u);

  // A loop started while that work runs takes the worker it left out once the work ends,
  // without waiting for the loop to end: here all three threads come to share it.
  threads.clear();
  std::atomic<bool> bLoopStarted{false};
  CWorkers::RunBeside(
      [&] {
        while (!bLoopStarted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      },
      [&] {
        CWorkers::ParallelFor(4000, [&](int) {
          bLoopStarted = true;
          size_t nSeen = 0;
          {
            std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
            nSeen = threads.size();
          }
          if (nSeen < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
      });
  EXPECT_EQ(threads.size(), 3u);
}

TEST(CWorkers, ExceptionsReachTheCaller) {
  for (int nWorkers : {1, 3}) {
    WorkerCount count(nWorkers);
    EXPECT_THROW(CWorkers::ParallelFor(100,
                                       [](int i) {
                                         if (i == 57) throw std::runtime_error("block 57");
                                       }),
                 std::runtime_error);
    bool bHereRan = false;
    EXPECT_THROW(
        CWorkers::RunBeside([&] { bHereRan = true; }, [] { throw std::runtime_error("beside"); }),
        std::runtime_error);
    EXPECT_TRUE(bHereRan);
  }
}

// Worker threads keep per-thread scratch. A thread still ending when the process exits would
// have it reported as a leak: every thread-local made by a worker is destroyed by then.
std::atomic<int> g_nScratchMade{0};
std::atomic<int> g_nScratchAlive{0};
struct Scratch {
  Scratch() {
    ++g_nScratchMade;
    ++g_nScratchAlive;
  }
  ~Scratch() { --g_nScratchAlive; }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
};

void LoopsThenExit() {
  // Runs after everything made after it has been destroyed at exit (the workers included).
  std::atexit([] { std::_Exit(g_nScratchMade > 0 && g_nScratchAlive == 0 ? 0 : 1); });
  CWorkers::SetCount(4);
  const std::thread::id caller = std::this_thread::get_id();
  for (int nRun = 0; nRun < 50 && g_nScratchMade == 0; ++nRun) {
    CWorkers::ParallelFor(16, [&](int) {
      if (std::this_thread::get_id() != caller) {
        thread_local Scratch scratch;  // made on a worker thread, on its first index
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    });
  }
  std::exit(0);
}

TEST(CWorkers, WorkerThreadsHaveEndedWhenTheProcessExits) {
  // A fresh process, so that the workers are made after the check at exit is registered.
  const std::string strStyle = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(LoopsThenExit(), testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, strStyle);
}

// One compression and the decompression of its file, with a given worker count.
struct Outcome {
  std::vector<BYTE> file;
  std::vector<BYTE> recon;
  std::vector<BYTE> decoded;
};

Outcome CompressWith(const CDib& image, const CWavImg& settings, int nWorkers) {
  WorkerCount count(nWorkers);
  Outcome out;
  LetBytes let = CompressToLet(image, settings);
  out.file = std::move(let.file);
  out.recon = std::move(let.recon);

  CMemFile file(out.file.data(), out.file.size());
  CWvtComp reader;
  EXPECT_TRUE(reader.Read(&file));
  CDib decoded(image.GetImageSize(), image.GetColorMode());
  EXPECT_NE(reader.Decompress(&decoded), 0);
  out.decoded = PixelBytes(decoded);
  return out;
}

// wavelet, sample mode, block size, schema, keep share of channel 0
using Case = std::tuple<int, int, int, int, float>;

class SameBytesForAnyWorkerCount : public testing::TestWithParam<Case> {};

TEST_P(SameBytesForAnyWorkerCount, FileReconstructionAndDecoding) {
  const auto [nWavelet, nSample, nBlock, nSchema, fKeep] = GetParam();
  // Odd sizes: partial blocks at the right and bottom, odd chroma edges.
  for (int nMode : {CM_COLOR, CM_GRAY}) {
    CDib image(nMode == CM_COLOR ? CSize(203, 141) : CSize(97, 130), nMode);
    FillPattern(image, 5);
    CWavImg settings;
    settings.SetDefaultOptions();
    settings.SetImage(image);
    settings.m_nWavelet = nWavelet;
    settings.m_nSampleMode = nMode == CM_GRAY ? SM_H1V1 : nSample;
    settings.m_nBlockSize = nBlock;
    settings.m_nEntropySchema = nSchema;
    settings.m_fKeep[0] = fKeep;

    const Outcome one = CompressWith(image, settings, 1);
    for (int nWorkers : {2, 3, 8}) {
      const Outcome many = CompressWith(image, settings, nWorkers);
      EXPECT_EQ(many.file, one.file) << nWorkers << " workers, mode " << nMode;
      EXPECT_EQ(many.recon, one.recon) << nWorkers << " workers, mode " << nMode;
      EXPECT_EQ(many.decoded, one.decoded) << nWorkers << " workers, mode " << nMode;
    }
    EXPECT_EQ(one.recon, one.decoded);
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, SameBytesForAnyWorkerCount,
                         testing::Values(Case{WT_DAUB4, SM_H2V2, 64, ES_ONE_STEP, 4.0f},
                                         Case{WT_STD_HAAR, SM_H2V1, 8, ES_BY_SUBBAND, 20.0f},
                                         Case{WT_NONSTD_HAAR, SM_H1V1, 32, ES_BY_SUBBAND_SPACE,
                                              4.0f},
                                         Case{WT_DAUB6, SM_H2V2, 4, ES_ONE_STEP, 100.0f},
                                         Case{WT_DAUB8, SM_H1V1, 256, ES_BY_SUBBAND, 0.5f}));

// A real photograph at the program's defaults, where most of the work is.
TEST(CWorkers, PhotographCompressesToTheSameBytes) {
  CDib image;
  ASSERT_TRUE(LoadBmp(TestDataPath("kodim05.bmp"), image));
  const CWavImg settings = DefaultSettingsFor(image);
  const Outcome one = CompressWith(image, settings, 1);
  const Outcome two = CompressWith(image, settings, 2);
  EXPECT_EQ(two.file, one.file);
  EXPECT_EQ(two.recon, one.recon);
  EXPECT_EQ(two.decoded, one.decoded);
}

}  // namespace
