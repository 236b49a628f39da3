// codec/dsp/DspPath.cpp: the processor's instruction sets, read once, and the path in use.
#include "codec/dsp/DspPath.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Caches the answer in a function-local static, so the processor is queried only once; off x86 the
// answer is always false.
bool HasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool bAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return bAvx2;
#else
  return false;
#endif
}

// An ONDREL_SIMD name counts only when it matches a path name exactly and the processor has that
// path; otherwise, silently, AVX2 when present, else SSE2.
EDspPath ChooseAtStart() {
  const char* pName = std::getenv("ONDREL_SIMD");
  if (pName != nullptr) {
    for (int i = 0; i < DSP_PATH_COUNT; ++i) {
      const EDspPath path = static_cast<EDspPath>(i);
      if (std::strcmp(pName, dsp::GetPathName(path)) == 0 && dsp::IsPathAvailable(path))
        return path;
    }
  }
  return HasAvx2() ? DSP_AVX2 : DSP_SSE2;
}

// -1 until first asked for.
std::atomic<int> g_nPath{-1};

}  // namespace

namespace dsp {

bool IsPathAvailable(EDspPath path) {
  switch (path) {
    case DSP_SSE2:
      return true;
    case DSP_AVX2:
      return HasAvx2();
    default:
      return false;
  }
}

EDspPath GetPath() {
  int nPath = g_nPath.load(std::memory_order_relaxed);
  // -1 means no choice yet; a SetPath made before the first call here wins over the environment.
  if (nPath < 0) {
    // Threads racing here all compute the same choice.
    nPath = ChooseAtStart();
    g_nPath.store(nPath, std::memory_order_relaxed);
  }
  return static_cast<EDspPath>(nPath);
}

bool SetPath(EDspPath path) {
  // An unavailable path leaves the current choice untouched.
  if (!IsPathAvailable(path)) return false;
  g_nPath.store(path, std::memory_order_relaxed);
  return true;
}

const char* GetPathName(EDspPath path) {
  switch (path) {
    case DSP_SSE2:
      return "sse2";
    case DSP_AVX2:
      return "avx2";
    default:
      return "";
  }
}

}  // namespace dsp
