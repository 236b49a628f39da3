// codec/dsp/PixelRows.inl: the body of the row kernels, compiled once per instruction set. The
// including file defines DSP_ISA and DSP_VECTOR_BYTES (16 or 32) first.
#include <cstring>

#include "codec/dsp/PixelRows.h"

namespace dsp {
namespace DSP_ISA {
namespace {

constexpr int N = DSP_VECTOR_BYTES / 8;  // doubles in a vector
typedef double VD __attribute__((vector_size(DSP_VECTOR_BYTES)));
typedef long long VL __attribute__((vector_size(DSP_VECTOR_BYTES)));
typedef float VF __attribute__((vector_size(DSP_VECTOR_BYTES / 2)));
typedef int VI __attribute__((vector_size(DSP_VECTOR_BYTES / 2)));

// The scalar rule, for the pixels past the last whole vector.
inline std::uint8_t ToByte(double dValue) {
  const double d = dValue + 0.5;
  if (!(d >= 1.0)) return 0;  // anything that truncates to 0 or below, and NaN
  if (d >= 255.0) return 255;
  return static_cast<std::uint8_t>(static_cast<int>(d));
}

inline VD Splat(double f) {
  VD v;
  for (int i = 0; i < N; ++i) v[i] = f;
  return v;
}

// N samples widened to double (exactly).
inline VD Widen(const float* p) {
  VF v;
  std::memcpy(&v, p, sizeof(v));
  return __builtin_convertvector(v, VD);
}

// ToByte on N values at once, with the same double operations and the same results: d where
// 1 <= d < 255, 255 from 255 up, 0 below 1 and for NaN; then truncated toward zero.
inline VI ToBytes(VD v) {
  const VD d = v + Splat(0.5);
  const VL bLow = (VL)(d >= Splat(1.0));  // false for NaN
  const VL bHigh = (VL)(d >= Splat(255.0));
  const VD c = (VD)(((VL)d & bLow & ~bHigh) | ((VL)Splat(255.0) & bHigh));
  return __builtin_convertvector(c, VI);
}

void StoreGray(const float* pLuma, std::uint8_t* pRow, int nWidth) {
  int x = 0;
  for (; x + N <= nWidth; x += N) {
    const VI n = ToBytes(Widen(pLuma + x));
    for (int i = 0; i < N; ++i) pRow[x + i] = static_cast<std::uint8_t>(n[i]);
  }
  for (; x < nWidth; ++x) pRow[x] = ToByte(pLuma[x]);
}

void StoreColor(const float* pY, const float* pCb, const float* pCr, std::uint8_t* pRow,
                int nWidth) {
  int x = 0;
  for (; x + N <= nWidth; x += N) {
    const VD dY = Widen(pY + x);
    const VD dCb = Widen(pCb + x);
    const VD dCr = Widen(pCr + x);
    const VI nBlue = ToBytes(dY + Splat(1.771) * dCb);
    const VI nGreen = ToBytes(dY - Splat(0.3456) * dCb - Splat(0.7145) * dCr);
    const VI nRed = ToBytes(dY + Splat(1.4022) * dCr);
    std::uint8_t* pPixel = pRow + static_cast<std::size_t>(x) * 3;
    for (int i = 0; i < N; ++i) {
      pPixel[3 * i] = static_cast<std::uint8_t>(nBlue[i]);
      pPixel[3 * i + 1] = static_cast<std::uint8_t>(nGreen[i]);
      pPixel[3 * i + 2] = static_cast<std::uint8_t>(nRed[i]);
    }
  }
  for (; x < nWidth; ++x) {
    const double dY = pY[x];
    const double dCb = pCb[x];
    const double dCr = pCr[x];
    std::uint8_t* pPixel = pRow + static_cast<std::size_t>(x) * 3;
    pPixel[0] = ToByte(dY + 1.771 * dCb);
    pPixel[1] = ToByte(dY - 0.3456 * dCb - 0.7145 * dCr);
    pPixel[2] = ToByte(dY + 1.4022 * dCr);
  }
}

}  // namespace

extern const PixelRowKernels kPixelRows = {StoreGray, StoreColor};

}  // namespace DSP_ISA
}  // namespace dsp
