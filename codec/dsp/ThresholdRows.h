// codec/dsp/ThresholdRows.h: the zeroing of the keep-information threshold: every sample whose
// magnitude is at most the threshold becomes +0.0 (ties included, -0.0 too), every other one
// (a NaN among them) stays as it was. Comparisons are exact, so every path gives the same bits.
#pragma once

#include <cstddef>

#include "codec/dsp/DspPath.h"

namespace dsp {

struct ThresholdKernels {
  // n samples at p against fThreshold (>= 0).
  void (*pZeroAtMost)(float* p, std::size_t n, float fThreshold);
};

const ThresholdKernels& GetThresholdKernels();
const ThresholdKernels& GetThresholdKernels(EDspPath path);

namespace sse2 {
extern const ThresholdKernels kThreshold;
}
namespace avx2 {
extern const ThresholdKernels kThreshold;
}

}  // namespace dsp
