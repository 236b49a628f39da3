// image/CPngRowFilter.cpp: the PNG writer's choice of filter for each row and its residuals.
#include "image/CPngRowFilter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The residual's size as the heuristic counts it: the byte taken as signed, its magnitude.
inline unsigned Magnitude(int nResidual) {
  return static_cast<unsigned>(
      std::abs(static_cast<int>(static_cast<signed char>(static_cast<BYTE>(nResidual)))));
}

inline int Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

#if defined(__SSE2__)
// The five filters' sums over 16 bytes at a time, from *pi while 16 bytes remain; *pi is left
// at the first byte not summed. SSE2 is part of every x86-64 processor, so this needs no check
// at run time. A residual's magnitude as a signed byte is the smaller of r and -r taken
// unsigned; the Paeth predictor needs a + b - c, so it is chosen in 16-bit lanes.
void SumResidualsSse2(const BYTE* pCur, const BYTE* pAbove, int nBpp, std::size_t nBytes,
                      std::size_t* pi, unsigned* pSums) {
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
  __m128i acc[5] = {zero, zero, zero, zero, zero};
  auto add = [&](int f, __m128i r) {
    const __m128i m = _mm_min_epu8(r, _mm_sub_epi8(zero, r));
    acc[f] = _mm_add_epi64(acc[f], _mm_sad_epu8(m, zero));
  };
  // Paeth's choice for 8 pixels' bytes widened to 16 bits.
  auto paeth16 = [](__m128i a, __m128i b, __m128i c) {
    auto abs16 = [](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); };
    const __m128i pa = abs16(_mm_sub_epi16(b, c)), pb = abs16(_mm_sub_epi16(a, c));
    const __m128i pc = abs16(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
    // a where pa <= pb and pa <= pc; else b where pb <= pc; else c.
    const __m128i useA = _mm_andnot_si128(
        _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc)), _mm_set1_epi16(-1));
    const __m128i useB = _mm_andnot_si128(_mm_cmpgt_epi16(pb, pc), _mm_set1_epi16(-1));
    const __m128i bc = _mm_or_si128(_mm_and_si128(useB, b), _mm_andnot_si128(useB, c));
    return _mm_or_si128(_mm_and_si128(useA, a), _mm_andnot_si128(useA, bc));
  };
  std::size_t i = *pi;
  for (; i + 16 <= nBytes; i += 16) {
    const auto load = [](const BYTE* p) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    const __m128i x = load(pCur + i), a = load(pCur + i - nBpp), b = load(pAbove + i);
    const __m128i c = load(pAbove + i - nBpp);
    add(0, x);
    add(1, _mm_sub_epi8(x, a));
    add(2, _mm_sub_epi8(x, b));
    // The average rounded down: _mm_avg_epu8 rounds up when a + b is odd.
    const __m128i avg = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
    add(3, _mm_sub_epi8(x, avg));
    const __m128i lo =
        paeth16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
    const __m128i hi =
        paeth16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
    add(4, _mm_sub_epi8(x, _mm_packus_epi16(lo, hi)));
  }
  for (int f = 0; f < 5; ++f)
    pSums[f] += static_cast<unsigned>(_mm_cvtsi128_si32(acc[f]) +
                                      _mm_cvtsi128_si32(_mm_unpackhi_epi64(acc[f], acc[f])));
  *pi = i;
}
#endif

}  // namespace

// pCur filtered against pAbove (a row of zeros above the first row) into pOut: of PNG's five
// filters, the one whose residuals, taken as signed bytes, have the smallest sum of magnitudes
// (the heuristic libpng uses by default; the first of equals). The sums come from one pass that
// stores nothing and the chosen filter's residuals from a second: writing all five rows of
// residuals cost more than computing them.
void CPngRowFilter::Filter(const BYTE* pCur, const BYTE* pAbove, int nBpp, std::size_t nBytes,
                           BYTE* pOut) {
  const std::size_t nLeft = std::min(static_cast<std::size_t>(nBpp), nBytes);
  unsigned sums[5] = {};
  // The first pixel has nothing to its left: a and c are 0 there.
  for (std::size_t i = 0; i < nLeft; ++i) {
    const int x = pCur[i], b = pAbove[i];
    sums[0] += Magnitude(x), sums[1] += Magnitude(x), sums[2] += Magnitude(x - b);
    sums[3] += Magnitude(x - b / 2), sums[4] += Magnitude(x - Paeth(0, b, 0));
  }
  // Integer sums are the same in any order, so the vector part and the plain loop after it
  // choose exactly as one plain loop would.
  std::size_t i = nLeft;
#if defined(__SSE2__)
  SumResidualsSse2(pCur, pAbove, nBpp, nBytes, &i, sums);
#endif
  unsigned s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
  for (; i < nBytes; ++i) {
    const int x = pCur[i], a = pCur[i - nBpp], b = pAbove[i], c = pAbove[i - nBpp];
    s0 += Magnitude(x), s1 += Magnitude(x - a), s2 += Magnitude(x - b);
    s3 += Magnitude(x - (a + b) / 2), s4 += Magnitude(x - Paeth(a, b, c));
  }
  sums[0] += s0, sums[1] += s1, sums[2] += s2, sums[3] += s3, sums[4] += s4;
  int nBest = 0;
  for (int f = 1; f < 5; ++f)
    if (sums[f] < sums[nBest]) nBest = f;
  pOut[0] = static_cast<BYTE>(nBest);
  // One loop per filter, so each is a plain loop the compiler can vectorise.
  BYTE* pRes = pOut + 1;
  const std::size_t nBpp0 = nLeft;
  switch (nBest) {
    case 0:
      std::memcpy(pRes, pCur, nBytes);
      break;
    case 1:
      std::memcpy(pRes, pCur, nBpp0);
      for (std::size_t j = nBpp0; j < nBytes; ++j)
        pRes[j] = static_cast<BYTE>(pCur[j] - pCur[j - nBpp0]);
      break;
    case 2:
      for (std::size_t j = 0; j < nBytes; ++j) pRes[j] = static_cast<BYTE>(pCur[j] - pAbove[j]);
      break;
    case 3:
      for (std::size_t j = 0; j < nBpp0; ++j) pRes[j] = static_cast<BYTE>(pCur[j] - pAbove[j] / 2);
      for (std::size_t j = nBpp0; j < nBytes; ++j)
        pRes[j] = static_cast<BYTE>(pCur[j] - (pCur[j - nBpp0] + pAbove[j]) / 2);
      break;
    default:
      for (std::size_t j = 0; j < nBpp0; ++j) pRes[j] = static_cast<BYTE>(pCur[j] - pAbove[j]);
      for (std::size_t j = nBpp0; j < nBytes; ++j)
        pRes[j] = static_cast<BYTE>(pCur[j] - Paeth(pCur[j - nBpp0], pAbove[j], pAbove[j - nBpp0]));
      break;
  }
}
