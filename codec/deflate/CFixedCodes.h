// codec/deflate/CFixedCodes.h: what every block shares: the fixed Huffman codes of a block
// of type 1, and the maps from a match length or distance to its code and base value.
#pragma once

#include <cstdint>

#include "codec/deflate/DeflateFormat.h"

namespace flate {

class CFixedCodes {
 public:
  // Built once, on first use, and never changed.
  static const CFixedCodes& Get();

  // The code of a match distance less one (0 .. 32767).
  int DistCode(std::uint32_t nDist) const {
    return nDist < 256 ? distCode[nDist] : distCode[256 + (nDist >> 7)];
  }

  std::uint16_t lcode[L_CODES + 2];
  std::uint16_t llen[L_CODES + 2];
  std::uint16_t dcode[D_CODES];
  std::uint16_t dlen[D_CODES];
  std::uint8_t distCode[512];
  std::uint8_t lengthCode[256];  // by match length less three
  int baseLength[LENGTH_CODES];
  int baseDist[D_CODES];

 private:
  CFixedCodes();
};

}  // namespace flate
