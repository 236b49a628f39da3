// codec/dsp/QuantRows.inl: the body of the quantizer kernels, compiled once per instruction set.
// The including file defines DSP_ISA and DSP_VECTOR_BYTES (16 or 32) first.
#include <cstdint>
#include <cstring>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include "codec/dsp/QuantRows.h"

namespace dsp {
namespace DSP_ISA {
namespace {

constexpr std::size_t N = DSP_VECTOR_BYTES / 8;  // doubles in a vector
typedef double VD __attribute__((vector_size(DSP_VECTOR_BYTES)));
typedef long long VL __attribute__((vector_size(DSP_VECTOR_BYTES)));
typedef float VHF __attribute__((vector_size(DSP_VECTOR_BYTES / 2)));  // N floats
typedef int VHI __attribute__((vector_size(DSP_VECTOR_BYTES / 2)));    // N ints

constexpr std::size_t M = DSP_VECTOR_BYTES / 4;  // floats in a vector
typedef float VF __attribute__((vector_size(DSP_VECTOR_BYTES)));
typedef int VI __attribute__((vector_size(DSP_VECTOR_BYTES)));

template <typename V, std::size_t K, typename T>
inline V Splat(T f) {
  V v;
  for (std::size_t i = 0; i < K; ++i) v[i] = f;
  return v;
}

// The scalar rule of the index, for the values past the last whole vector.
inline int IndexOf(double fValue, double fMin, double fStep, int nSteps) {
  const double fIndex = (fValue - fMin) / fStep + 0.5;
  if (fIndex >= static_cast<double>(nSteps)) return nSteps;
  if (fIndex > 0.0) return static_cast<int>(fIndex);
  return 0;  // also NaN
}

// Whether the N floats are all +0.0 or -0.0.
inline bool AllZero(VHF f) {
  typedef std::uint64_t VW __attribute__((vector_size(DSP_VECTOR_BYTES / 2)));
  const VW w = (VW)f;
  std::uint64_t nBits = 0;
  for (std::size_t i = 0; i < N / 2; ++i) nBits |= w[i];
  return (nBits & 0x7FFFFFFF7FFFFFFFull) == 0;
}

void Quantize(float* p, std::size_t n, float fMinF, float fStepF, int nSteps,
              const int* pSymbol) {
  const double fMin = fMinF;
  const double fStep = fStepF;
  if (fStep == 0.0) {
    const float fSymbol = static_cast<float>(pSymbol[0]);
    for (std::size_t i = 0; i < n; ++i) p[i] = fSymbol;
    return;
  }
  // Most coefficients are zero after thresholding: they take the symbol of +0.0 without the
  // division. -0.0 gives the same index, since 0 - fMin and -0 - fMin differ only when fMin is
  // zero, and then only in a sign that the + 0.5 drops.
  const float fZero = static_cast<float>(pSymbol[IndexOf(0.0, fMin, fStep, nSteps)]);
  const VD vMin = Splat<VD, N>(fMin);
  const VD vStep = Splat<VD, N>(fStep);
  const VD vHalf = Splat<VD, N>(0.5);
  const VD vSteps = Splat<VD, N>(static_cast<double>(nSteps));
  const VD vZero = Splat<VD, N>(0.0);
  const VHF vZeroSymbol = Splat<VHF, N>(fZero);
  std::size_t i = 0;
  for (; i + N <= n; i += N) {
#if defined(__AVX2__)
    // The same operations in intrinsics: the compiler keeps a vector of four floats in a
    // register only this way.
    const __m128 f = _mm_loadu_ps(p + i);
    if (_mm_testz_si128(_mm_castps_si128(f), _mm_set1_epi32(0x7FFFFFFF))) {
      std::memcpy(p + i, &vZeroSymbol, sizeof(vZeroSymbol));
      continue;
    }
    const VD dValue = (VD)_mm256_cvtps_pd(f);
#else
    VHF f;
    std::memcpy(&f, p + i, sizeof(f));
    if (AllZero(f)) {
      std::memcpy(p + i, &vZeroSymbol, sizeof(vZeroSymbol));
      continue;
    }
    const VD dValue = __builtin_convertvector(f, VD);
#endif
    const VD d = (dValue - vMin) / vStep + vHalf;
    // The scalar rule's clamp: nSteps from nSteps up, d where 0 < d < nSteps, else 0 (NaN too).
    const VL bHigh = (VL)(d >= vSteps);
    const VL bInside = (VL)(d > vZero) & ~bHigh;
    const VD c = (VD)(((VL)d & bInside) | ((VL)vSteps & bHigh));
    const VHI k = __builtin_convertvector(c, VHI);
    for (std::size_t l = 0; l < N; ++l) p[i + l] = static_cast<float>(pSymbol[k[l]]);
  }
  for (; i < n; ++i)
    p[i] = p[i] == 0.0f ? fZero
                        : static_cast<float>(pSymbol[IndexOf(p[i], fMin, fStep, nSteps)]);
}

// The scalar rule of the symbol, for the symbols past the last whole vector.
inline int SymbolOf(float fSymbol, int nSteps) {
  if (fSymbol >= static_cast<float>(nSteps)) return nSteps;
  if (fSymbol > 0.0f) return static_cast<int>(fSymbol);
  return 0;  // also NaN
}

template <bool bScatter>
void DequantizeTo(const float* pSymbols, std::size_t n, int nSteps, const float* pValue,
                  const int* pTo, float* pOut) {
  const VF vSteps = Splat<VF, M>(static_cast<float>(nSteps));
  const VF vZero = Splat<VF, M>(0.0f);
  std::size_t i = 0;
  for (; i + M <= n; i += M) {
    VF f;
    std::memcpy(&f, pSymbols + i, sizeof(f));
    // The scalar rule's clamp: nSteps from nSteps up, f where 0 < f < nSteps, else 0 (NaN too).
    const VI bHigh = f >= vSteps;
    const VI bInside = (f > vZero) & ~bHigh;
    const VF c = (VF)(((VI)f & bInside) | ((VI)vSteps & bHigh));
    const VI k = __builtin_convertvector(c, VI);
    for (std::size_t l = 0; l < M; ++l) pOut[bScatter ? pTo[i + l] : i + l] = pValue[k[l]];
  }
  for (; i < n; ++i) pOut[bScatter ? pTo[i] : i] = pValue[SymbolOf(pSymbols[i], nSteps)];
}

void Dequantize(const float* pSymbols, std::size_t n, int nSteps, const float* pValue,
                const int* pTo, float* pOut) {
  if (pTo != nullptr)
    DequantizeTo<true>(pSymbols, n, nSteps, pValue, pTo, pOut);
  else
    DequantizeTo<false>(pSymbols, n, nSteps, pValue, pTo, pOut);
}

// The first of the n values that is +0.0 or -0.0 (there is one when this is asked).
inline float FirstZero(const float* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] == 0.0f) return p[i];
  return 0.0f;
}

void Measure(const float* p, std::size_t n, float* pMin, float* pMax) {
  float fMin = *pMin;
  float fMax = *pMax;
  std::size_t i = 0;
  const bool bLanes = n >= M;
  if (bLanes) {
    VF vMin = Splat<VF, M>(fMin);
    VF vMax = Splat<VF, M>(fMax);
    for (; i + M <= n; i += M) {
      VF c;
      std::memcpy(&c, p + i, sizeof(c));
      const VI bBelow = c < vMin;  // false for NaN, which never becomes an end
      const VI bAbove = c > vMax;
      vMin = (VF)(((VI)c & bBelow) | ((VI)vMin & ~bBelow));
      vMax = (VF)(((VI)c & bAbove) | ((VI)vMax & ~bAbove));
    }
    for (std::size_t l = 0; l < M; ++l) {
      if (fMin > vMin[l]) fMin = vMin[l];
      if (fMax < vMax[l]) fMax = vMax[l];
    }
  }
  for (; i < n; ++i) {
    if (fMin > p[i]) fMin = p[i];
    if (fMax < p[i]) fMax = p[i];
  }
  // Each lane keeps the first of equal values, and values that compare equal have the same
  // bits, except +0.0 and -0.0. An end that is zero is therefore the running end, when that was
  // a zero already (no value passes it), or else the run's first zero, which one pass in order
  // would have stopped at.
  if (bLanes && fMin == 0.0f) fMin = *pMin == 0.0f ? *pMin : FirstZero(p, n);
  if (bLanes && fMax == 0.0f) fMax = *pMax == 0.0f ? *pMax : FirstZero(p, n);
  *pMin = fMin;
  *pMax = fMax;
}

}  // namespace

extern const QuantRowKernels kQuantRows = {Quantize, Dequantize, Measure};

}  // namespace DSP_ISA
}  // namespace dsp
