// codec/dsp/PlaneRows.inl: the body of the plane-loading kernels, compiled once per instruction
// set. The including file defines DSP_ISA and DSP_VECTOR_BYTES (16 or 32) first.
#include <cstring>

#include "codec/dsp/PlaneRows.h"

namespace dsp {
namespace DSP_ISA {
namespace {

constexpr int N = DSP_VECTOR_BYTES / 8;  // doubles in a vector
typedef double VD __attribute__((vector_size(DSP_VECTOR_BYTES)));
typedef float VF __attribute__((vector_size(DSP_VECTOR_BYTES / 2)));
typedef unsigned VU __attribute__((vector_size(DSP_VECTOR_BYTES / 2)));
typedef int VI __attribute__((vector_size(DSP_VECTOR_BYTES / 2)));

// Where blue, green and red lie in a pixel's bytes read as one 32-bit word.
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr unsigned SHIFT_BLUE = 24, SHIFT_GREEN = 16, SHIFT_RED = 8;
#else
constexpr unsigned SHIFT_BLUE = 0, SHIFT_GREEN = 8, SHIFT_RED = 16;
#endif

inline VD Splat(double f) {
  VD v;
  for (int i = 0; i < N; ++i) v[i] = f;
  return v;
}

inline unsigned Word(const std::uint8_t* p) {
  unsigned nWord;
  std::memcpy(&nWord, p, sizeof(nWord));
  return nWord;
}

// The scalar rule, for the samples past the last whole vector.
inline float ColorSample(const std::uint8_t* p, double wBlue, double wGreen, double wRed) {
  return static_cast<float>((p[0] * wBlue + p[1] * wGreen) + p[2] * wRed);
}

void LoadColor(const std::uint8_t* pPixel, std::size_t nStep, const PlaneWeights& w,
               float* pOut, int nCount) {
  const double wBlue = w.fBlue;
  const double wGreen = w.fGreen;
  const double wRed = w.fRed;
  const VD vBlue = Splat(wBlue);
  const VD vGreen = Splat(wGreen);
  const VD vRed = Splat(wRed);
  int x = 0;
  // Each pixel is read as 4 bytes, its own 3 and the first of the next pixel, so a vector
  // stops short of the last pixel: the scalar rule reads that one.
  for (; x + N < nCount; x += N) {
    const std::uint8_t* p = pPixel + static_cast<std::size_t>(x) * nStep;
#if DSP_VECTOR_BYTES == 32
    const VU u = {Word(p), Word(p + nStep), Word(p + 2 * nStep), Word(p + 3 * nStep)};
#else
    const VU u = {Word(p), Word(p + nStep)};
#endif
    const VD dBlue = __builtin_convertvector((VI)((u >> SHIFT_BLUE) & 0xFF), VD);
    const VD dGreen = __builtin_convertvector((VI)((u >> SHIFT_GREEN) & 0xFF), VD);
    const VD dRed = __builtin_convertvector((VI)((u >> SHIFT_RED) & 0xFF), VD);
    const VF f = __builtin_convertvector((dBlue * vBlue + dGreen * vGreen) + dRed * vRed, VF);
    std::memcpy(pOut + x, &f, sizeof(f));
  }
  for (; x < nCount; ++x)
    pOut[x] = ColorSample(pPixel + static_cast<std::size_t>(x) * nStep, wBlue, wGreen, wRed);
}

void LoadGray(const std::uint8_t* pPixel, std::size_t nStep, float* pOut, int nCount) {
  int x = 0;
  if (nStep == 1) {
    constexpr int M = DSP_VECTOR_BYTES / 4;  // floats in a vector
    typedef float VF4 __attribute__((vector_size(DSP_VECTOR_BYTES)));
    typedef int VI4 __attribute__((vector_size(DSP_VECTOR_BYTES)));
    typedef unsigned char VB __attribute__((vector_size(DSP_VECTOR_BYTES / 4)));
    for (; x + M <= nCount; x += M) {
      VB b;
      std::memcpy(&b, pPixel + x, sizeof(b));
      const VF4 f = __builtin_convertvector(__builtin_convertvector(b, VI4), VF4);
      std::memcpy(pOut + x, &f, sizeof(f));
    }
  }
  for (; x < nCount; ++x) pOut[x] = static_cast<float>(pPixel[static_cast<std::size_t>(x) * nStep]);
}

}  // namespace

extern const PlaneRowKernels kPlaneRows = {LoadColor, LoadGray};

}  // namespace DSP_ISA
}  // namespace dsp
