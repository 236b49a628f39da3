// codec/enc/CByteCosts.cpp: bits per byte from a stream's byte counts.
#include "codec/enc/CByteCosts.h"

#include <algorithm>
#include <cmath>

#include "codec/format/CRunCode.h"

namespace {

// Each run longer than this is split into several codes, each covering at most MAX_RUN zeros.
constexpr std::uint32_t MAX_RUN = CRunCode::MAX_RUN;
// The cap on one byte's cost. It only binds for an unseen byte's half count once a stream holds
// more than 2^23 bytes, since log2(2^23 / 0.5) is 24.
constexpr float MAX_BITS = 24.0f;

// Calls put(byte) for every byte of the codes the zero-run code (CRunCode) writes for nRun zeros:
// counted here without writing them, on the search's every estimate.
template <typename Put>
void ForEachRunByte(std::uint32_t nRun, Put put) {
  while (nRun > 0) {
    const std::uint32_t n = std::min(nRun, MAX_RUN);
    nRun -= n;
    if (n == 1) {
      put(0x00);
    } else if (n <= 65) {
      // Runs of 2 to 65 zeros take one byte. For example, 10 zeros give 0x40 | 8.
      put(0x40 | static_cast<int>(n - 2));
    } else if (n <= 16449) {
      // Runs of 66 to 16449 zeros take two bytes: the low 6 bits of x, then the rest. For example,
      // 100 zeros give x = 34, so the bytes are 0x80 | 34 and then 0.
      const std::uint32_t x = n - 66;
      put(0x80 | static_cast<int>(x & 63));
      put(static_cast<int>(x >> 6));
    } else {
      const std::uint32_t x = n - 16450;
      put(0xC0 | static_cast<int>(x & 63));
      put(static_cast<int>((x >> 6) & 255));
      put(static_cast<int>(x >> 14));
    }
  }
}

}  // namespace

// Flat 8 bits per byte, as for a stream nobody has counted.
CByteCosts::CByteCosts() { m_fBits.fill(8.0f); }

void CByteCosts::SetCounts(const HISTOGRAM& counts) {
  double fTotal = 0.0;
  for (std::uint32_t n : counts) fTotal += n;
  if (fTotal <= 0.0) {
    m_fBits.fill(8.0f);
    return;
  }
  for (std::size_t b = 0; b < counts.size(); ++b) {
    // An unseen byte is priced as half a count. In a stream of 1000 bytes it costs log2(2000),
    // about 11 bits, not infinity.
    const double fCount = counts[b] > 0 ? static_cast<double>(counts[b]) : 0.5;
    m_fBits[b] = std::min(MAX_BITS, static_cast<float>(std::log2(fTotal / fCount)));
  }
}

float CByteCosts::Run(std::uint32_t nRun) const {
  float fBits = 0.0f;
  ForEachRunByte(nRun, [&](int b) { fBits += m_fBits[static_cast<std::size_t>(b)]; });
  return fBits;
}

void CByteCosts::CountRun(std::uint32_t nRun, HISTOGRAM& counts) {
  ForEachRunByte(nRun, [&](int b) { ++counts[static_cast<std::size_t>(b)]; });
}

double CByteCosts::Entropy(const HISTOGRAM& counts) {
  double fTotal = 0.0;
  for (std::uint32_t n : counts) fTotal += n;
  double fBits = 0.0;
  // Unseen bytes add nothing, and an empty histogram gives 0 bits.
  for (std::uint32_t n : counts)
    if (n > 0) fBits += n * std::log2(fTotal / n);
  return fBits;
}
