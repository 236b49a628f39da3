// codec/dsp/QuantRows.h: the uniform quantizer on a run of one (channel, subband)'s values, its
// inverse, and the measuring of the range it divides. The index of a value is computed in double
// and clamped to the table before it is looked up, so non-finite values, and ranges or steps from
// a damaged file, never index outside it; every path gives each value the same index and so the
// same bits.
#pragma once

#include <cstddef>

#include "codec/dsp/DspPath.h"

namespace dsp {

struct QuantRowKernels {
  // The n coefficients at p become their symbols, in place. The index of c is
  // (c - fMin) / fStep + 0.5 in double (c, fMin and fStep widened), truncated toward zero:
  // nSteps where that is nSteps or more, 0 where it is 0 or less or NaN, and 0 for every c when
  // fStep is 0. The symbol is pSymbol[index] (nSteps + 1 entries) as a float.
  void (*pQuantize)(float* p, std::size_t n, float fMin, float fStep, int nSteps,
                    const int* pSymbol);
  // The n symbols at pSymbols become their reconstruction points pValue[symbol] (nSteps + 1
  // entries), written to pOut[pTo[i]], or to pOut[i] when pTo is null; pOut must not overlap the
  // symbols not yet read. A symbol is truncated toward zero; nSteps or more (only a damaged
  // stream carries one) is taken as nSteps, and 0 or less or NaN as 0.
  void (*pDequantize)(const float* pSymbols, std::size_t n, int nSteps, const float* pValue,
                      const int* pTo, float* pOut);
  // The range of the n values at p joined to [*pMin, *pMax], exactly as one pass in order
  // finds it: an end moves only to a value strictly beyond it (never to a NaN), and of values
  // that compare equal (+0.0 and -0.0) the first stays.
  void (*pMeasure)(const float* p, std::size_t n, float* pMin, float* pMax);
};

const QuantRowKernels& GetQuantRowKernels();
const QuantRowKernels& GetQuantRowKernels(EDspPath path);

namespace sse2 {
extern const QuantRowKernels kQuantRows;
}
namespace avx2 {
extern const QuantRowKernels kQuantRows;
}

}  // namespace dsp
