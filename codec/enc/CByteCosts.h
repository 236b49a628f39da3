// codec/enc/CByteCosts.h: what each byte of an entropy-coder stream costs once deflated, as the
// rate model of the symbol choice and of the size estimates that spare the settings search most
// of its deflates. A stream of symbols (zero-run coded where its steps allow) is deflated with
// Huffman codes built from its own byte counts; its matches are rare and short, since the
// symbols are noise-like, so the cost of a byte is close to -log2 of its share of the stream.
#pragma once

#include <array>
#include <cstdint>

class CByteCosts {
 public:
  using HISTOGRAM = std::array<std::uint32_t, 256>;

  // Every byte at 8 bits: no statistics yet.
  CByteCosts();

  // Costs from a stream's byte counts: -log2 of each byte's share, with half a count for the
  // bytes not seen (a byte the choice could bring in still costs a long code), at most 24 bits.
  void SetCounts(const HISTOGRAM& counts);

  float Byte(int nByte) const { return m_fBits[static_cast<std::size_t>(nByte)]; }
  // Bits of the codes the zero-run code writes for nRun zeros in a row (0 for none).
  float Run(std::uint32_t nRun) const;

  // Counts the bytes the zero-run code writes for nRun zeros into counts.
  static void CountRun(std::uint32_t nRun, HISTOGRAM& counts);
  // Bits of a stream whose byte counts are these, each byte at -log2 of its share: the size
  // the Huffman codes of deflate approach, without the few bytes of its trees and frame.
  static double Entropy(const HISTOGRAM& counts);

 private:
  std::array<float, 256> m_fBits;
};
