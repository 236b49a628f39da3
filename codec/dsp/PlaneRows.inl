// codec/dsp/PlaneRows.inl: the body of the plane-loading kernels, compiled once per instruction
// set. The including file defines DSP_ISA and DSP_VECTOR_BYTES (16 or 32) first.
//
// A colour sample sums three table entries on the baseline: splitting 3-byte pixels into lanes
// takes a byte shuffle, which SSE2 lacks, and without it the vector form was slower than the
// tables. With AVX2 the bytes are shuffled into lanes and the products computed four at a
// time; byte x weight is exact in double, so they equal the table's entries.
#include <cstring>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include "codec/dsp/PlaneRows.h"

namespace dsp {
namespace DSP_ISA {
namespace {

#if defined(__AVX2__)
// The first samples of a line with steps of 3 or 6 bytes (every pixel, or every second one),
// four at a time; returns how many were written. A vector reads 16 bytes from its first pixel
// (and, for 6-byte steps, from its third), which lie inside the line while two more pixels
// follow it.
template <int STEP>
int LoadColorLanes(const std::uint8_t* pPixel, const PlaneProducts& w, float* pOut, int nCount) {
  static_assert(STEP == 3 || STEP == 6, "pixels are 3 or 6 bytes apart");
  // 1 x weight is the weight itself.
  const __m256d vBlue = _mm256_set1_pd(w.fBlue[1]);
  const __m256d vGreen = _mm256_set1_pd(w.fGreen[1]);
  const __m256d vRed = _mm256_set1_pd(w.fRed[1]);
  // Byte c (0 blue, 1 green, 2 red) of pixels 0..3 into the low byte of four 32-bit lanes; -1
  // clears a byte. For 6-byte steps the first 16 bytes hold pixels 0 and 1, the 16 from byte 12
  // pixels 2 and 3.
  auto mask = [](int c, int nFirst, int nSecond) {
    return _mm_setr_epi8(static_cast<char>(nFirst + c), -1, -1, -1,
                         static_cast<char>(nSecond + c), -1, -1, -1,
                         static_cast<char>(nFirst + c + 2 * STEP), -1, -1, -1,
                         static_cast<char>(nSecond + c + 2 * STEP), -1, -1, -1);
  };
  int x = 0;
  for (; x + 6 <= nCount; x += 4) {
    const std::uint8_t* p = pPixel + static_cast<std::size_t>(x) * STEP;
    __m128i lanes[3];
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (STEP == 3) {
      for (int c = 0; c < 3; ++c) lanes[c] = _mm_shuffle_epi8(lo, mask(c, 0, STEP));
    } else {
      const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * STEP));
      for (int c = 0; c < 3; ++c) {
        const __m128i m = mask(c, 0, STEP);
        // Lanes 0 and 1 from lo; lanes 2 and 3 from hi, whose pixels sit 2 x STEP earlier.
        const __m128i mLo = _mm_or_si128(m, _mm_setr_epi32(0, 0, -1, -1));
        const __m128i mHi = _mm_or_si128(_mm_sub_epi8(m, _mm_set1_epi8(2 * STEP)),
                                         _mm_setr_epi32(-1, -1, 0, 0));
        lanes[c] = _mm_or_si128(_mm_shuffle_epi8(lo, mLo), _mm_shuffle_epi8(hi, mHi));
      }
    }
    const __m256d dBlue = _mm256_mul_pd(_mm256_cvtepi32_pd(lanes[0]), vBlue);
    const __m256d dGreen = _mm256_mul_pd(_mm256_cvtepi32_pd(lanes[1]), vGreen);
    const __m256d dRed = _mm256_mul_pd(_mm256_cvtepi32_pd(lanes[2]), vRed);
    _mm_storeu_ps(pOut + x, _mm256_cvtpd_ps(_mm256_add_pd(_mm256_add_pd(dBlue, dGreen), dRed)));
  }
  return x;
}
#endif

void LoadColor(const std::uint8_t* pPixel, std::size_t nStep, const PlaneProducts& w,
               float* pOut, int nCount) {
  int x = 0;
#if defined(__AVX2__)
  if (nStep == 3) x = LoadColorLanes<3>(pPixel, w, pOut, nCount);
  if (nStep == 6) x = LoadColorLanes<6>(pPixel, w, pOut, nCount);
#endif
  for (const std::uint8_t* p = pPixel + static_cast<std::size_t>(x) * nStep; x < nCount;
       ++x, p += nStep)
    pOut[x] = static_cast<float>((w.fBlue[p[0]] + w.fGreen[p[1]]) + w.fRed[p[2]]);
}

void LoadGray(const std::uint8_t* pPixel, std::size_t nStep, float* pOut, int nCount) {
  int x = 0;
  if (nStep == 1) {
    constexpr int M = DSP_VECTOR_BYTES / 4;  // floats in a vector
    typedef float VF __attribute__((vector_size(DSP_VECTOR_BYTES)));
    typedef int VI __attribute__((vector_size(DSP_VECTOR_BYTES)));
    typedef unsigned char VB __attribute__((vector_size(DSP_VECTOR_BYTES / 4)));
    for (; x + M <= nCount; x += M) {
      VB b;
      std::memcpy(&b, pPixel + x, sizeof(b));
      const VF f = __builtin_convertvector(__builtin_convertvector(b, VI), VF);
      std::memcpy(pOut + x, &f, sizeof(f));
    }
  }
  for (; x < nCount; ++x) pOut[x] = static_cast<float>(pPixel[static_cast<std::size_t>(x) * nStep]);
}

}  // namespace

extern const PlaneRowKernels kPlaneRows = {LoadColor, LoadGray};

}  // namespace DSP_ISA
}  // namespace dsp
