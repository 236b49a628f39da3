// codec/dsp/PlaneRowsAvx2.cpp: the plane-loading kernels with AVX2 (four samples a vector).
// Built with -mavx2 for this file alone and called only when the processor has it.
#define DSP_ISA avx2
#define DSP_VECTOR_BYTES 32
#include "codec/dsp/PlaneRows.inl"
