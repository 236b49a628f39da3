// codec/dsp/QuantRowsSse2.cpp: the quantizer kernels on the baseline instruction set, and the
// choice between the paths.
#define DSP_ISA sse2
#define DSP_VECTOR_BYTES 16
#include "codec/dsp/QuantRows.inl"

namespace dsp {

const QuantRowKernels& GetQuantRowKernels(EDspPath path) {
  return path == DSP_AVX2 ? avx2::kQuantRows : sse2::kQuantRows;
}

const QuantRowKernels& GetQuantRowKernels() { return GetQuantRowKernels(GetPath()); }

}  // namespace dsp
