// codec/CWorkers.cpp: threads started for one parallel loop. The loops of the codec are few and
// long (a channel's blocks, an image's rows), so a pool that outlives them would save little;
// starting threads per loop keeps nothing alive between compressions. Every thread is joined
// before its loop returns, so none is still ending (destroying its thread_local scratch) when
// the caller goes on, or when the process exits.
#include "codec/CWorkers.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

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

// The cores this process may run on: the affinity mask where the system has one (a container or
// taskset may allow fewer cores than the machine has), else what the library reports.
int CoreCount() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
#endif
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(std::min<unsigned>(n, MAX_WORKERS));
}

}  // namespace

int CWorkers::GetCount() {
  const int nSet = g_nSetCount.load(std::memory_order_relaxed);
  if (nSet > 0) return nSet;
  static const int nDefault = [] {
    const int nEnv = CountFromEnvironment();
    if (nEnv > 0) return nEnv;
    return std::min(CoreCount(), MAX_WORKERS);
  }();
  return nDefault;
}

int CWorkers::GetEnvironmentCount() { return CountFromEnvironment(); }

int CWorkers::GetCoreCount() { return std::min(CoreCount(), MAX_WORKERS); }

void CWorkers::SetCount(int nWorkers) {
  g_nSetCount.store(std::clamp(nWorkers, 0, MAX_WORKERS), std::memory_order_relaxed);
}

namespace {

// One parallel loop, shared by the caller and the threads started for it. A thread claims
// chunks of indices until none is left; a thread the system starts late finds nothing left and
// ends at once.
struct Loop {
  const std::function<void(int)>* pFn = nullptr;
  int n = 0;
  int nGrain = 1;
  int nChunks = 0;
  std::atomic<int> nNext{0};
  std::atomic<bool> bFailed{false};
  std::exception_ptr pError;
  std::mutex mutex;

  void Work() {
    for (;;) {
      const int nChunk = nNext.fetch_add(1, std::memory_order_relaxed);
      if (nChunk >= nChunks) return;
      // After a failure the remaining chunks are skipped.
      if (bFailed.load(std::memory_order_relaxed)) return;
      try {
        const int nEnd = std::min(n, (nChunk + 1) * nGrain);
        for (int i = nChunk * nGrain; i < nEnd; ++i) (*pFn)(i);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!pError) pError = std::current_exception();
        bFailed.store(true, std::memory_order_relaxed);
      }
    }
  }
};

}  // namespace

void CWorkers::ParallelFor(int n, const std::function<void(int)>& fn, int nGrain) {
  if (n <= 0) return;
  if (nGrain < 1) nGrain = 1;
  const int nChunks = (n - 1) / nGrain + 1;
  const int nThreads = std::min(GetCount(), nChunks);
  if (nThreads <= 1) {
    for (int i = 0; i < n; ++i) fn(i);
    return;
  }

  Loop loop;
  loop.pFn = &fn;
  loop.n = n;
  loop.nGrain = nGrain;
  loop.nChunks = nChunks;
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(nThreads - 1));
  for (int t = 1; t < nThreads; ++t) {
    try {
      threads.emplace_back([&loop] { loop.Work(); });
    } catch (const std::system_error&) {
      break;  // no more threads: the ones running share the rest
    }
  }
  loop.Work();
  // join() is where the threads' writes become visible here, the error included.
  for (std::thread& thread : threads) thread.join();
  if (loop.pError) std::rethrow_exception(loop.pError);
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
