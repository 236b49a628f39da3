// codec/dsp/QuantRowsAvx2.cpp: the quantizer kernels with AVX2. Built with -mavx2 for this file
// alone and called only when the processor has it.
#define DSP_ISA avx2
#define DSP_VECTOR_BYTES 32
#include "codec/dsp/QuantRows.inl"
