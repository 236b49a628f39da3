// codec/dsp/WaveletLanesSse2.cpp: the lane kernels on the baseline instruction set (four lanes
// a vector), and the choice between the paths.
#define DSP_ISA sse2
#define DSP_VECTOR_BYTES 16
#include "codec/dsp/WaveletLanes.inl"

namespace dsp {

const WaveletLaneKernels& GetWaveletLaneKernels(EDspPath path) {
  return path == DSP_AVX2 ? avx2::kWaveletLanes : sse2::kWaveletLanes;
}

const WaveletLaneKernels& GetWaveletLaneKernels() { return GetWaveletLaneKernels(GetPath()); }

}  // namespace dsp
