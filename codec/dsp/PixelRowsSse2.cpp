// codec/dsp/PixelRowsSse2.cpp: the row kernels on the baseline instruction set (two doubles a
// vector), and the choice between the paths.
#define DSP_ISA sse2
#define DSP_VECTOR_BYTES 16
#include "codec/dsp/PixelRows.inl"

namespace dsp {

const PixelRowKernels& GetPixelRowKernels(EDspPath path) {
  return path == DSP_AVX2 ? avx2::kPixelRows : sse2::kPixelRows;
}

const PixelRowKernels& GetPixelRowKernels() { return GetPixelRowKernels(GetPath()); }

}  // namespace dsp
