// codec/dsp/ThresholdRows.inl: the body of the threshold kernel, compiled once per instruction
// set. The including file defines DSP_ISA and DSP_VECTOR_BYTES (16 or 32) first.
#include <cmath>
#include <cstring>

#include "codec/dsp/ThresholdRows.h"

namespace dsp {
namespace DSP_ISA {
namespace {

constexpr std::size_t N = DSP_VECTOR_BYTES / 4;
typedef float VF __attribute__((vector_size(DSP_VECTOR_BYTES)));
typedef int VI __attribute__((vector_size(DSP_VECTOR_BYTES)));

void ZeroAtMost(float* p, std::size_t n, float fThreshold) {
  VF t;
  VI nAbs;
  for (std::size_t i = 0; i < N; ++i) {
    t[i] = fThreshold;
    nAbs[i] = 0x7FFFFFFF;
  }
  std::size_t i = 0;
  for (; i + N <= n; i += N) {
    VF v;
    std::memcpy(&v, p + i, sizeof(v));
    // |v| <= t is false for a NaN, which is kept.
    const VI bClear = (VF)((VI)v & nAbs) <= t;
    v = (VF)((VI)v & ~bClear);
    std::memcpy(p + i, &v, sizeof(v));
  }
  for (; i < n; ++i) {
    const float c = p[i];
    p[i] = std::fabs(c) <= fThreshold ? 0.0f : c;
  }
}

}  // namespace

extern const ThresholdKernels kThreshold = {ZeroAtMost};

}  // namespace DSP_ISA
}  // namespace dsp
