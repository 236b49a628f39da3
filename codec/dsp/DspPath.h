// codec/dsp/DspPath.h: the one place that chooses which instruction set the vector kernels
// (codec/dsp/*) run on. Every path computes each element with the same operations in the same
// order, so files and reconstructions are the same bytes whichever path runs; the wider path
// only does more elements per instruction.
#pragma once

enum EDspPath {
  DSP_SSE2 = 0,  // the x86-64 baseline, and the portable code elsewhere
  DSP_AVX2 = 1,
  DSP_PATH_COUNT = 2
};

namespace dsp {

// Whether this processor can run the path.
bool IsPathAvailable(EDspPath path);
// The path in use: the one set by SetPath, else the one ONDREL_SIMD names ("sse2", "avx2") when
// the processor has it, else the widest the processor has.
EDspPath GetPath();
// Chooses the path for the whole process (tests and benchmarks); false, and no change, for a
// path this processor lacks.
bool SetPath(EDspPath path);
const char* GetPathName(EDspPath path);

}  // namespace dsp
