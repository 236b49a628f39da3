// codec/coef/CKeepThreshold.cpp: the keep threshold found by a radix select on the magnitudes'
// bit patterns, counted in parallel.
#include "codec/coef/CKeepThreshold.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "codec/util/CWorkers.h"

namespace {

// Bits of a float magnitude: for non-negative floats the unsigned order of the bit patterns is
// the order of the values, so a selection on the bits selects the same value.
std::uint32_t MagnitudeBits(float f) {
  std::uint32_t n;
  std::memcpy(&n, &f, sizeof(n));
  return n & 0x7FFFFFFFu;
}

float FromBits(std::uint32_t n) {
  float f;
  std::memcpy(&f, &n, sizeof(f));
  return f;
}

}  // namespace

std::size_t CKeepThreshold::KeepIndex(std::size_t n, float fKeep) {
  // Evaluated in double, then truncated toward zero; for 0 < fKeep < 100 it lies in 0..n-1,
  // and the clamp only guards the conversion.
  const double dIndex = static_cast<double>(n) * (1.0 - static_cast<double>(fKeep) / 100.0) - 1.0;
  if (n == 0 || dIndex < 1.0) return 0;
  return dIndex >= static_cast<double>(n - 1) ? n - 1 : static_cast<std::size_t>(dIndex);
}

float CKeepThreshold::Select(const std::vector<SPAN>& spans, std::size_t nIndex) {
  std::size_t n = 0;
  for (const SPAN& span : spans) n += span.n;
  if (n == 0) return 0.0f;
  nIndex = std::min(nIndex, n - 1);
  const std::size_t nSpans = spans.size();
  // The value an ascending sort puts at nIndex, found without sorting or copying: a radix
  // select on the magnitudes' bit patterns (31 bits, most significant digit first). Each pass
  // counts, among the magnitudes whose higher digits match those found so far, how many have
  // each value of the next digit; the rank then picks that digit. The workers count parts of
  // the channel and the counts are added, so the result is the same for any worker count.
  // A large channel takes two passes of 16-bit digits. A small one takes three of 11, 11 and 9
  // bits: its counting is short, and 256 KB tables (fresh pages in a process that compresses
  // one small image) would cost more than the pass they save.
  struct DIGIT {
    int nShift;
    int nBits;
  };
  static constexpr DIGIT LARGE[] = {{16, 16}, {0, 16}};
  static constexpr DIGIT SMALL[] = {{20, 11}, {9, 11}, {0, 9}};
  const bool bSmall = n <= (std::size_t{1} << 20);
  const DIGIT* const pDigits = bSmall ? SMALL : LARGE;
  const int nDigits = bSmall ? 3 : 2;
  // A part gets at least a quarter of a million coefficients: below that, clearing and adding
  // its table costs more than its count (a small image counts in one part).
  const std::size_t nMaxParts = std::max<std::size_t>(1, n >> 18);
  const int nParts =
      static_cast<int>(std::min<std::size_t>(std::min<std::size_t>(nSpans, nMaxParts),
                                             static_cast<std::size_t>(CWorkers::GetCount()) * 4));
  std::vector<std::uint32_t> counts;
  std::mutex mutex;
  // Counts digit d of the magnitudes whose bits under nMask equal nPrefix.
  auto count = [&](const DIGIT& d, std::uint32_t nPrefix, std::uint32_t nMask) {
    const std::size_t nBuckets = std::size_t{1} << d.nBits;
    const std::uint32_t nDigitMask = static_cast<std::uint32_t>(nBuckets - 1);
    counts.assign(nBuckets, 0u);
    CWorkers::ParallelFor(nParts, [&](int nPart) {
      // Kept per thread: a fresh table per part would be fresh pages every time.
      thread_local std::vector<std::uint32_t> local;
      local.assign(nBuckets, 0u);
      const std::size_t kFrom = nSpans * static_cast<std::size_t>(nPart) / nParts;
      const std::size_t kTo = nSpans * static_cast<std::size_t>(nPart + 1) / nParts;
      for (std::size_t k = kFrom; k < kTo; ++k) {
        const float* pBlock = spans[k].p;
        const std::size_t nArea = spans[k].n;
        if (nMask == 0) {
          for (std::size_t i = 0; i < nArea; ++i)
            ++local[(MagnitudeBits(pBlock[i]) >> d.nShift) & nDigitMask];
        } else {
          for (std::size_t i = 0; i < nArea; ++i) {
            const std::uint32_t nBits = MagnitudeBits(pBlock[i]);
            if ((nBits & nMask) == nPrefix) ++local[(nBits >> d.nShift) & nDigitMask];
          }
        }
      }
      std::lock_guard<std::mutex> lock(mutex);
      for (std::size_t b = 0; b < nBuckets; ++b) counts[b] += local[b];
    });
  };
  std::size_t nRank = nIndex;  // becomes the rank among the magnitudes matching the prefix
  std::uint32_t nPrefix = 0;
  std::uint32_t nMask = 0;
  for (int i = 0; i < nDigits; ++i) {
    const DIGIT& d = pDigits[i];
    count(d, nPrefix, nMask);
    std::uint32_t b = 0;
    while (nRank >= counts[b]) nRank -= counts[b++];
    nPrefix |= b << d.nShift;
    nMask |= ((std::uint32_t{1} << d.nBits) - 1) << d.nShift;
  }
  return FromBits(nPrefix);
}
