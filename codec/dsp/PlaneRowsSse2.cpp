// codec/dsp/PlaneRowsSse2.cpp: the plane-loading kernels on the baseline instruction set (two
// doubles a vector), and the choice between the paths.
#define DSP_ISA sse2
#define DSP_VECTOR_BYTES 16
#include "codec/dsp/PlaneRows.inl"

namespace dsp {

const PlaneRowKernels& GetPlaneRowKernels(EDspPath path) {
  return path == DSP_AVX2 ? avx2::kPlaneRows : sse2::kPlaneRows;
}

const PlaneRowKernels& GetPlaneRowKernels() { return GetPlaneRowKernels(GetPath()); }

}  // namespace dsp
