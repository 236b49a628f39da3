// codec/deflate/DeflateFormat.h: the numbers of the deflate format and of the one zlib setting
// the coder reproduces (level 9, filtered strategy, window bits 15, memory level 9), shared by
// the match finder, the Huffman trees and the block coder.
#pragma once

#include <cstdint>

namespace flate {

constexpr std::uint32_t WSIZE = 1u << 15;  // window bits 15
constexpr std::uint32_t WMASK = WSIZE - 1;
constexpr std::uint32_t WINDOW_SIZE = 2 * WSIZE;
constexpr std::uint32_t MIN_MATCH = 3;
constexpr std::uint32_t MAX_MATCH = 258;
constexpr std::uint32_t MIN_LOOKAHEAD = MAX_MATCH + MIN_MATCH + 1;
constexpr std::uint32_t MAX_DIST = WSIZE - MIN_LOOKAHEAD;
constexpr std::uint32_t HASH_SIZE = 1u << 16;  // memory level 9: 16 hash bits, shift 6
constexpr std::uint32_t LIT_BUFSIZE = 1u << 15;
// Level 9: good length, lazy and nice lengths, chain.
constexpr std::uint32_t GOOD_MATCH = 32;
constexpr std::uint32_t MAX_LAZY = 258;
constexpr std::uint32_t MAX_CHAIN = 4096;
// The filtered strategy turns every match of five bytes or fewer into literals.
constexpr std::uint32_t FILTERED_MIN = 6;
constexpr int HASH6_BITS = 16;

constexpr int LENGTH_CODES = 29;
constexpr int LITERALS = 256;
constexpr int END_BLOCK = 256;
constexpr int L_CODES = LITERALS + 1 + LENGTH_CODES;
constexpr int D_CODES = 30;
constexpr int BL_CODES = 19;
constexpr int HEAP_SIZE = 2 * L_CODES + 1;
constexpr int MAX_BITS = 15;
constexpr int MAX_BL_BITS = 7;
constexpr int REP_3_6 = 16;
constexpr int REPZ_3_10 = 17;
constexpr int REPZ_11_138 = 18;

inline constexpr int EXTRA_LBITS[LENGTH_CODES] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr int EXTRA_DBITS[D_CODES] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
inline constexpr int EXTRA_BLBITS[BL_CODES] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                               0, 0, 0, 0, 0, 0, 2, 3, 7};
inline constexpr std::uint8_t BL_ORDER[BL_CODES] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                    11, 4,  12, 3, 13, 2, 14, 1, 15};

}  // namespace flate
