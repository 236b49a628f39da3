// codec/dsp/PlaneRowsSse2.cpp: the plane-loading kernels on the baseline instruction set, the
// tables of products they read, and the choice between the paths.
#define DSP_ISA sse2
#define DSP_VECTOR_BYTES 16
#include "codec/dsp/PlaneRows.inl"

namespace dsp {

void MakePlaneProducts(float fBlue, float fGreen, float fRed, PlaneProducts* pProducts) {
  for (int v = 0; v < 256; ++v) {
    pProducts->fBlue[v] = v * static_cast<double>(fBlue);
    pProducts->fGreen[v] = v * static_cast<double>(fGreen);
    pProducts->fRed[v] = v * static_cast<double>(fRed);
  }
}

const PlaneRowKernels& GetPlaneRowKernels(EDspPath path) {
  return path == DSP_AVX2 ? avx2::kPlaneRows : sse2::kPlaneRows;
}

const PlaneRowKernels& GetPlaneRowKernels() { return GetPlaneRowKernels(GetPath()); }

}  // namespace dsp
