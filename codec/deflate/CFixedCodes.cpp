// codec/deflate/CFixedCodes.cpp: the tables are computed rather than spelt out, the way zlib
// computes them, so that each entry follows from the format's extra-bit counts.
#include "codec/deflate/CFixedCodes.h"

#include "codec/deflate/CHuffmanTree.h"

namespace flate {

const CFixedCodes& CFixedCodes::Get() {
  static const CFixedCodes codes;
  return codes;
}

CFixedCodes::CFixedCodes() {
  int nLength = 0;
  for (int code = 0; code < LENGTH_CODES - 1; ++code) {
    baseLength[code] = nLength;
    for (int n = 0; n < (1 << EXTRA_LBITS[code]); ++n)
      lengthCode[nLength++] = static_cast<std::uint8_t>(code);
  }
  // A length of 258 has two codes; the one without extra bits is the one used.
  lengthCode[nLength - 1] = static_cast<std::uint8_t>(LENGTH_CODES - 1);
  baseLength[LENGTH_CODES - 1] = 0;
  int nDist = 0;
  for (int code = 0; code < 16; ++code) {
    baseDist[code] = nDist;
    for (int n = 0; n < (1 << EXTRA_DBITS[code]); ++n)
      distCode[nDist++] = static_cast<std::uint8_t>(code);
  }
  // From distance 256 on, the map holds one entry per 128 distances.
  nDist >>= 7;
  for (int code = 16; code < D_CODES; ++code) {
    baseDist[code] = nDist << 7;
    for (int n = 0; n < (1 << (EXTRA_DBITS[code] - 7)); ++n)
      distCode[256 + nDist++] = static_cast<std::uint8_t>(code);
  }
  std::uint16_t count[MAX_BITS + 1] = {};
  for (int n = 0; n < L_CODES + 2; ++n) {
    llen[n] = n <= 143 ? 8 : n <= 255 ? 9 : n <= 279 ? 7 : 8;
    ++count[llen[n]];
  }
  CHuffmanTree::GenerateCodes(llen, L_CODES + 1, count, lcode);
  for (int n = 0; n < D_CODES; ++n) {
    dlen[n] = 5;
    dcode[n] =
        static_cast<std::uint16_t>(CHuffmanTree::ReverseBits(static_cast<std::uint32_t>(n), 5));
  }
}

}  // namespace flate
