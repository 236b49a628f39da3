// codec/dsp/ThresholdRowsSse2.cpp: the threshold kernel on the baseline instruction set, and
// the choice between the paths.
#define DSP_ISA sse2
#define DSP_VECTOR_BYTES 16
#include "codec/dsp/ThresholdRows.inl"

namespace dsp {

const ThresholdKernels& GetThresholdKernels(EDspPath path) {
  return path == DSP_AVX2 ? avx2::kThreshold : sse2::kThreshold;
}

const ThresholdKernels& GetThresholdKernels() { return GetThresholdKernels(GetPath()); }

}  // namespace dsp
