// codec/dsp/WaveletLanes.h: the wavelet filter steps on W lines at once ("lanes"): sample i of
// lane l is at p[i * nStep + l], so the W lanes of one sample are adjacent in memory. Every lane
// goes through exactly the operations of a single line, in the same order (a = x * h + a,
// rounded to float after every term), so the result of a lane depends neither on W nor on the
// instruction set; the lanes only let one vector instruction serve several lines.
#pragma once

#include <cstddef>

#include "codec/dsp/DspPath.h"

namespace dsp {

// Analysis (low and high pass) and synthesis (even and odd outputs) taps, L of each.
struct WaveletTaps {
  const float* pLow;
  const float* pHigh;
  const float* pEven;
  const float* pOdd;
  int L;
};

struct WaveletLaneKernels {
  // One analysis level on n samples (n even) of W lanes: the n/2 low-pass outputs, then the
  // n/2 high-pass ones, with periodic extension. x: (n + L - 2) x W floats of scratch.
  void (*pAnalysis)(float* p, std::size_t nStep, int n, int W, const WaveletTaps& t, float* x);
  // The exact inverse of pAnalysis. z: (n + L - 2) x W floats of scratch.
  void (*pSynthesis)(float* p, std::size_t nStep, int n, int W, const WaveletTaps& t, float* z);
  // The multi-level line transforms of B samples: scaled by 1 / fRoot (each sample divided),
  // then up to nLevels analysis steps at B, B/2, ...; the inverse runs the same sizes smallest
  // first and multiplies by fRoot. Scratch as above for n = B.
  void (*pForward)(float* p, std::size_t nStep, int B, int W, int nLevels, float fRoot,
                   const WaveletTaps& t, float* x);
  void (*pInverse)(float* p, std::size_t nStep, int B, int W, int nLevels, float fRoot,
                   const WaveletTaps& t, float* z);
};

// The kernels of the path in use, or of a given one (which the processor must have).
const WaveletLaneKernels& GetWaveletLaneKernels();
const WaveletLaneKernels& GetWaveletLaneKernels(EDspPath path);

namespace sse2 {
extern const WaveletLaneKernels kWaveletLanes;
}
namespace avx2 {
extern const WaveletLaneKernels kWaveletLanes;
}

}  // namespace dsp
