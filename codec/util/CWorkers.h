// codec/util/CWorkers.h: the workers the codec shares its independent work among (blocks, rows,
// channels). Every piece of work is computed exactly as on one thread; only which thread runs
// it changes, so files and reconstructions do not depend on the worker count.
#pragma once

#include <functional>

class CWorkers {
 public:
  // Workers used by the codec: the count set by SetCount, else the environment variable
  // ONDREL_THREADS (1 to 256), else every core the process may run on. Always at least 1.
  static int GetCount();
  // Sets the worker count for the whole process; 0 returns to the environment or core count.
  static void SetCount(int nWorkers);
  // The count ONDREL_THREADS sets (1 to 256), or 0 when it is unset or not a count.
  static int GetEnvironmentCount();
  // The cores the process may run on (at least 1).
  static int GetCoreCount();

  // Calls fn(i) for every i in 0 .. n-1, on up to GetCount() threads (the caller is one of
  // them), and returns when all calls have returned. The calls must not depend on each other.
  // Indices are handed out in order, nGrain at a time. After a call throws, the calls not yet
  // started are skipped and the first exception is thrown again here once the running ones have
  // finished. A thread that cannot be started, or starts late, leaves its share to the others.
  // The threads are kept for the whole process (loops from several callers share them) and
  // joined when it exits.
  static void ParallelFor(int n, const std::function<void(int)>& fn, int nGrain = 1);

  // Runs fnBackground on another thread while the caller runs fnHere, and returns when both
  // are done; with one worker, fnHere runs first and then fnBackground. Loops fnBackground
  // starts while fnHere runs leave one worker out until fnHere is done (it holds one). An
  // exception from either is thrown again here (fnHere's first) after both have finished.
  static void RunBeside(const std::function<void()>& fnHere,
                        const std::function<void()>& fnBackground);
};
