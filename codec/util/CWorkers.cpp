// codec/util/CWorkers.cpp: a pool of threads that help the caller of a parallel loop. The threads
// are started when first needed and kept, because the codec runs some twenty loops per image
// and a thread just started may wait for the scheduler longer than a small image's loop lasts.
// The pool's threads are joined when the process exits, so none is still ending (destroying
// its thread_local scratch) after the program has finished.
#include "codec/util/CWorkers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__unix__)
#include <pthread.h>
#endif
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

// One parallel loop, shared by the caller and the pool threads that join it. A thread claims
// chunks of indices until none is left; a thread that joins late finds nothing left.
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

struct Beside;

// A loop offered to the pool: how many more threads may join it, and how many are in it.
struct Job {
  Loop* pLoop = nullptr;
  int nOpen = 0;
  int nActive = 0;
  // Held back while the RunBeside foreground work it was started beside still runs.
  int nDeferred = 0;
  const Beside* pBeside = nullptr;
};

// RunBeside's foreground work holds a worker's share of the cores while it runs. Loops that its
// background work starts meanwhile leave one thread out, and take it once the foreground work
// is done: shared three ways on two cores, the foreground work (a compression's deflate, which
// the whole compression waits for) would slow down by a third.
struct Beside {
  bool bRunning = true;  // guarded by the pool's mutex
};
// The RunBeside background work this thread runs, if any.
thread_local const Beside* t_pBeside = nullptr;

// The pool. Several loops may be offered at once (files compressed side by side, a loop inside
// RunBeside's background work); an idle thread joins the first that still has room. The caller
// of a loop always works on it too, so a loop completes even if no thread joins it, and it
// returns only when every thread that joined has left: the loop's function is never called
// after ParallelFor returns.
// A process forked from one with a pool has the pool but not its threads: it must neither wait
// for them nor join them when it exits.
std::atomic<bool> g_bForked{false};
std::vector<std::thread>* g_pForgotten = nullptr;  // kept reachable, never destroyed

class Pool {
 public:
  Pool() {
#if defined(__unix__)
    pthread_atfork(nullptr, nullptr, [] { g_bForked.store(true); });
#endif
  }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  ~Pool() {
    if (g_bForked.load()) {
      g_pForgotten = new std::vector<std::thread>(std::move(m_threads));
      return;
    }
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_bStop = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads) thread.join();
  }

  // The foreground work of beside is done: the loops started beside it take their last thread.
  void EndBeside(Beside& beside) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      beside.bRunning = false;
      for (Job* p : m_jobs) {
        if (p->pBeside == &beside) {
          p->nOpen += p->nDeferred;
          p->nDeferred = 0;
        }
      }
    }
    m_wake.notify_all();
  }

  void Run(Loop& loop, int nHelpers) {
    if (g_bForked.load(std::memory_order_relaxed)) return loop.Work();
    Job job;
    job.pLoop = &loop;
    bool bOffered = false;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      while (static_cast<int>(m_threads.size()) < nHelpers) {
        try {
          m_threads.emplace_back([this] { Main(); });
        } catch (const std::system_error&) {
          break;  // no more threads: the ones there share the work
        }
      }
      job.nOpen = std::min(nHelpers, static_cast<int>(m_threads.size()));
      if (t_pBeside != nullptr && t_pBeside->bRunning && job.nOpen > 0) {
        job.nDeferred = 1;
        job.nOpen -= 1;
        job.pBeside = t_pBeside;
      }
      bOffered = job.nOpen + job.nDeferred > 0;
      if (bOffered) m_jobs.push_back(&job);
    }
    if (bOffered) m_wake.notify_all();
    loop.Work();
    std::unique_lock<std::mutex> lock(m_mutex);
    job.nOpen = 0;
    job.nDeferred = 0;
    m_jobs.erase(std::remove(m_jobs.begin(), m_jobs.end(), &job), m_jobs.end());
    // The threads' writes, the error included, are visible here through the mutex.
    m_left.wait(lock, [&] { return job.nActive == 0; });
  }

 private:
  void Main() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      Job* pJob = nullptr;
      m_wake.wait(lock, [&] {
        for (Job* p : m_jobs) {
          if (p->nOpen > 0) {
            pJob = p;
            return true;
          }
        }
        return m_bStop;
      });
      if (!pJob) return;  // stopping
      --pJob->nOpen;
      ++pJob->nActive;
      lock.unlock();
      pJob->pLoop->Work();
      lock.lock();
      if (--pJob->nActive == 0) m_left.notify_all();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;  // a loop offered, or the pool stopping
  std::condition_variable m_left;  // a thread has left a loop
  std::vector<Job*> m_jobs;
  std::vector<std::thread> m_threads;
  bool m_bStop = false;
};

Pool& ThePool() {
  static Pool pool;
  return pool;
}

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
  ThePool().Run(loop, nThreads - 1);
  if (loop.pError) std::rethrow_exception(loop.pError);
}

void CWorkers::RunBeside(const std::function<void()>& fnHere,
                         const std::function<void()>& fnBackground) {
  std::exception_ptr pBackgroundError;
  Beside beside;
  auto background = [&] {
    const Beside* pOuter = t_pBeside;
    t_pBeside = &beside;
    try {
      fnBackground();
    } catch (...) {
      pBackgroundError = std::current_exception();
    }
    t_pBeside = pOuter;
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
  ThePool().EndBeside(beside);
  if (thread.joinable()) {
    thread.join();
  } else {
    background();
  }
  if (pHereError) std::rethrow_exception(pHereError);
  if (pBackgroundError) std::rethrow_exception(pBackgroundError);
}
