// codec/dsp/WaveletLanes.inl: the body of the lane kernels, compiled once per instruction set.
// The including file defines DSP_ISA (the namespace) and DSP_VECTOR_BYTES (16 or 32) first.
// The element-wise products and sums of the vector types are the IEEE single-precision
// operations of the scalar code (the build forbids contraction into fused multiply-adds), so
// a lane computed in a vector equals the lane computed alone.
#include <cstring>

#include "codec/dsp/WaveletLanes.h"

namespace dsp {
namespace DSP_ISA {
namespace {

constexpr int VW = DSP_VECTOR_BYTES / 4;  // lanes in the widest vector
typedef float VWide __attribute__((vector_size(DSP_VECTOR_BYTES)));
typedef float V4 __attribute__((vector_size(16)));

template <typename V>
inline V Load(const float* p) {
  V v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}
template <typename V>
inline void Store(float* p, V v) {
  std::memcpy(p, &v, sizeof(v));
}
template <typename V>
inline V Splat(float f) {
  V v;
  for (std::size_t i = 0; i < sizeof(V) / sizeof(float); ++i) v[i] = f;
  return v;
}

// Output pair i of one filter step for NV vectors of lanes from l: out0 = sum_j x[2i+j] t0[j],
// out1 = sum_j x[2i+j] t1[j], each sum started at 0 and rounded after every term.
template <typename V, int NV>
inline void FilterPair(const float* x, std::size_t w, std::size_t l, int L, const float* t0,
                       const float* t1, float* pOut0, float* pOut1) {
  constexpr std::size_t N = sizeof(V) / sizeof(float);
  V a[NV];
  V d[NV];
  for (int v = 0; v < NV; ++v) {
    a[v] = Splat<V>(0.0f);
    d[v] = Splat<V>(0.0f);
  }
  for (int j = 0; j < L; ++j) {
    const float* xr = x + static_cast<std::size_t>(j) * w + l;
    const V h = Splat<V>(t0[j]);
    const V g = Splat<V>(t1[j]);
    for (int v = 0; v < NV; ++v) {
      const V xv = Load<V>(xr + N * v);
      a[v] = xv * h + a[v];
      d[v] = xv * g + d[v];
    }
  }
  for (int v = 0; v < NV; ++v) {
    Store(pOut0 + l + N * v, a[v]);
    Store(pOut1 + l + N * v, d[v]);
  }
}

// Every lane of output pair i: x points at sample 2i of the extended lines (w lanes each).
inline void FilterPairs(const float* x, std::size_t w, int L, const float* t0, const float* t1,
                        float* pOut0, float* pOut1) {
  std::size_t l = 0;
  for (; l + 4 * VW <= w; l += 4 * VW) FilterPair<VWide, 4>(x, w, l, L, t0, t1, pOut0, pOut1);
  for (; l + VW <= w; l += VW) FilterPair<VWide, 1>(x, w, l, L, t0, t1, pOut0, pOut1);
  for (; l + 4 <= w; l += 4) FilterPair<V4, 1>(x, w, l, L, t0, t1, pOut0, pOut1);
  for (; l < w; ++l) {
    float a = 0.0f;
    float d = 0.0f;
    for (int j = 0; j < L; ++j) {
      a = x[static_cast<std::size_t>(j) * w + l] * t0[j] + a;
      d = x[static_cast<std::size_t>(j) * w + l] * t1[j] + d;
    }
    pOut0[l] = a;
    pOut1[l] = d;
  }
}

void Analysis(float* p, std::size_t nStep, int n, int W, const WaveletTaps& t, float* x) {
  const int L = t.L;
  const std::size_t w = static_cast<std::size_t>(W);
  for (int i = 0; i < n; ++i) std::memcpy(x + i * w, p + i * nStep, w * sizeof(float));
  // Periodic extension: short lines wrap around as often as the filter needs.
  for (int i = 0; i < L - 2; ++i) std::memcpy(x + (n + i) * w, x + (i % n) * w, w * sizeof(float));
  const int nHalf = n / 2;
  for (int i = 0; i < nHalf; ++i) {
    FilterPairs(x + static_cast<std::size_t>(2 * i) * w, w, L, t.pLow, t.pHigh,
                p + static_cast<std::size_t>(i) * nStep,
                p + static_cast<std::size_t>(nHalf + i) * nStep);
  }
}

void Synthesis(float* p, std::size_t nStep, int n, int W, const WaveletTaps& t, float* z) {
  const int L = t.L;
  const std::size_t w = static_cast<std::size_t>(W);
  float* y = z + static_cast<std::size_t>(L - 2) * w;
  const int nHalf = n / 2;
  // Approximation and detail interleaved, preceded by the periodic wrap of the line's end.
  for (int i = 0; i < nHalf; ++i) {
    std::memcpy(y + (2 * i) * w, p + i * nStep, w * sizeof(float));
    std::memcpy(y + (2 * i + 1) * w, p + (nHalf + i) * nStep, w * sizeof(float));
  }
  for (int k = 0; k < L - 2; ++k) {
    const int nFrom = ((k - (L - 2)) % n + n) % n;
    std::memcpy(z + k * w, y + nFrom * w, w * sizeof(float));
  }
  for (int i = 0; i < nHalf; ++i) {
    FilterPairs(z + static_cast<std::size_t>(2 * i) * w, w, L, t.pEven, t.pOdd,
                p + static_cast<std::size_t>(2 * i) * nStep,
                p + static_cast<std::size_t>(2 * i + 1) * nStep);
  }
}

// Every sample of B rows of W lanes divided (bDivide) or multiplied by f.
void Scale(float* p, std::size_t nStep, int B, int W, float f, bool bDivide) {
  const VWide fw = Splat<VWide>(f);
  for (int i = 0; i < B; ++i) {
    float* pr = p + static_cast<std::size_t>(i) * nStep;
    int l = 0;
    if (bDivide) {
      for (; l + VW <= W; l += VW) Store(pr + l, Load<VWide>(pr + l) / fw);
      for (; l < W; ++l) pr[l] = pr[l] / f;
    } else {
      for (; l + VW <= W; l += VW) Store(pr + l, Load<VWide>(pr + l) * fw);
      for (; l < W; ++l) pr[l] = pr[l] * f;
    }
  }
}

void Forward(float* p, std::size_t nStep, int B, int W, int nLevels, float fRoot,
             const WaveletTaps& t, float* x) {
  Scale(p, nStep, B, W, fRoot, true);
  int n = B;
  for (int nLevel = 1; n > 1 && nLevel <= nLevels; ++nLevel) {
    Analysis(p, nStep, n, W, t, x);
    n /= 2;
  }
}

void Inverse(float* p, std::size_t nStep, int B, int W, int nLevels, float fRoot,
             const WaveletTaps& t, float* z) {
  int nSteps = 0;
  for (int n = B; n > 1 && nSteps < nLevels; n /= 2) ++nSteps;
  for (int k = nSteps - 1; k >= 0; --k) Synthesis(p, nStep, B >> k, W, t, z);
  Scale(p, nStep, B, W, fRoot, false);
}

}  // namespace

extern const WaveletLaneKernels kWaveletLanes = {Analysis, Synthesis, Forward, Inverse};

}  // namespace DSP_ISA
}  // namespace dsp
