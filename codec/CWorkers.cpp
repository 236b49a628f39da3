// codec/CWorkers.cpp: threads started for one parallel loop and joined at its end. The loops of
// the codec are few and long (a channel's blocks, an image's rows), so a pool that outlives them
// would save little; starting threads per loop keeps nothing alive between compressions.
#include "codec/CWorkers.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr int MAX_WORKERS = 256;
std::atomic<int> g_nSetCount{0};

int CountFromEnvironment() {
  const char* pValue = std::getenv("ONDREL_THREADS");
  if (pValue == nullptr || *pValue == '\0') return 0;
  char* pEnd = nullptr;
  const long n = std::strtol(pValue, &pEnd, 10);
  if (*pEnd != '\0' || n < 1) return 0;  // not a count: ignored
  return static_cast<int>(std::min<long>(n, MAX_WORKERS));
}

}  // namespace

int CWorkers::GetCount() {
  const int nSet = g_nSetCount.load(std::memory_order_relaxed);
  if (nSet > 0) return nSet;
  static const int nDefault = [] {
    const int nEnv = CountFromEnvironment();
    if (nEnv > 0) return nEnv;
    const unsigned nCores = std::thread::hardware_concurrency();
    return nCores == 0 ? 1 : static_cast<int>(std::min<unsigned>(nCores, MAX_WORKERS));
  }();
  return nDefault;
}

void CWorkers::SetCount(int nWorkers) {
  g_nSetCount.store(std::clamp(nWorkers, 0, MAX_WORKERS), std::memory_order_relaxed);
}

void CWorkers::ParallelFor(int n, const std::function<void(int)>& fn, int nGrain) {
  if (n <= 0) return;
  if (nGrain < 1) nGrain = 1;
  const int nChunks = (n + nGrain - 1) / nGrain;
  const int nThreads = std::min(GetCount(), nChunks);
  if (nThreads <= 1) {
    for (int i = 0; i < n; ++i) fn(i);
    return;
  }

  std::atomic<int> nNext{0};
  std::exception_ptr pError;
  std::mutex mutex;
  auto work = [&] {
    try {
      for (;;) {
        const int nStart = nNext.fetch_add(nGrain, std::memory_order_relaxed);
        if (nStart >= n) break;
        const int nEnd = std::min(n, nStart + nGrain);
        for (int i = nStart; i < nEnd; ++i) fn(i);
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex);
      if (!pError) pError = std::current_exception();
      nNext.store(n, std::memory_order_relaxed);  // the others stop at their next chunk
    }
  };

  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(nThreads - 1));
  for (int t = 1; t < nThreads; ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads: the ones running share the rest
    }
  }
  work();
  for (std::thread& thread : threads) thread.join();
  if (pError) std::rethrow_exception(pError);
}

void CWorkers::RunBeside(const std::function<void()>& fnHere,
                         const std::function<void()>& fnBackground) {
  std::exception_ptr pBackgroundError;
  auto background = [&] {
    try {
      fnBackground();
    } catch (...) {
      pBackgroundError = std::current_exception();
    }
  };
  std::thread thread;
  if (GetCount() > 1) {
    try {
      thread = std::thread(background);
    } catch (const std::system_error&) {
    }
  }
  std::exception_ptr pHereError;
  try {
    fnHere();
  } catch (...) {
    pHereError = std::current_exception();
  }
  if (thread.joinable()) {
    thread.join();
  } else {
    background();
  }
  if (pHereError) std::rethrow_exception(pHereError);
  if (pBackgroundError) std::rethrow_exception(pBackgroundError);
}
