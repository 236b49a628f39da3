// codec/deflate/CHuffmanTree.h: one Huffman tree of a deflate block (literals and lengths,
// distances, or the code lengths of those two), built from its symbols' frequencies exactly as
// zlib builds it, ties and the length limit included, since any other tree of the same cost
// would be other bytes.
#pragma once

#include <cstdint>

#include "codec/deflate/DeflateFormat.h"

namespace flate {

// Lives in the coder's table memory uninitialised; Build sets everything it reads afterwards.
class CHuffmanTree {
 public:
  // How a tree is built: its fixed counterpart (nullptr for none), its extra bits and limits.
  struct Kind {
    const std::uint16_t* pStaticLen;
    const int* pExtra;
    int nExtraBase;
    int nElems;
    int nMaxLength;
  };
  // Working memory of Build, shared by a block's trees.
  struct Scratch {
    int heap[2 * L_CODES + 1];
    std::uint8_t depth[HEAP_SIZE];
    std::uint16_t blCount[MAX_BITS + 1];
    int nHeapLen;
    int nHeapMax;
  };
  // A block's size in bits with the built trees (nOpt) and with the fixed codes (nStatic); each
  // Build adds its tree's share.
  struct Cost {
    std::uint64_t nOpt;
    std::uint64_t nStatic;
  };

  // Code lengths and codes from freq[0 .. kind.nElems); sets nMaxCode, the largest code in use.
  void Build(const Kind& kind, Scratch& s, Cost& cost);

  // The code lengths 0 .. nLast as a block header gives them: each length alone, a run of
  // one length as the length (where it changes) and a repeat code, a run of zeros as a zero-run
  // code. Calls emit(code, extra bits' value, their number) for each code in order.
  template <typename Emit>
  void ForEachLengthCode(int nLast, Emit emit);

  // Canonical codes for the lengths of codes 0 .. nLast, given how many codes have each
  // length, bit-reversed for an LSB-first stream.
  static void GenerateCodes(const std::uint16_t* pLength, int nLast, const std::uint16_t* pCount,
                            std::uint16_t* pCode);
  static std::uint32_t ReverseBits(std::uint32_t nCode, int nLength);

  // Leaves first, then the inner nodes; len has room for the end mark ForEachLengthCode sets.
  std::uint32_t freq[HEAP_SIZE];
  std::uint16_t len[HEAP_SIZE + 1];
  std::uint16_t code[HEAP_SIZE];
  std::uint16_t dad[HEAP_SIZE];
  int nMaxCode;

 private:
  void PqDownHeap(Scratch& s, int k) const;
  void GenerateBitLengths(const Kind& kind, Scratch& s, Cost& cost);
  bool Smaller(const Scratch& s, int n, int m) const {
    return freq[n] < freq[m] || (freq[n] == freq[m] && s.depth[n] <= s.depth[m]);
  }
};

template <typename Emit>
void CHuffmanTree::ForEachLengthCode(int nLast, Emit emit) {
  int nPrevLen = -1;
  int nNextLen = len[0];
  int nCount = 0;
  int nMaxCount = 7;
  int nMinCount = 4;
  if (nNextLen == 0) nMaxCount = 138, nMinCount = 3;
  len[nLast + 1] = 0xFFFF;  // ends the last run
  for (int n = 0; n <= nLast; ++n) {
    const int nCurLen = nNextLen;
    nNextLen = len[n + 1];
    if (++nCount < nMaxCount && nCurLen == nNextLen) continue;
    if (nCount < nMinCount) {
      do emit(nCurLen, 0, 0);
      while (--nCount != 0);
    } else if (nCurLen != 0) {
      if (nCurLen != nPrevLen) {
        emit(nCurLen, 0, 0);
        --nCount;
      }
      emit(REP_3_6, nCount - 3, 2);
    } else if (nCount <= 10) {
      emit(REPZ_3_10, nCount - 3, 3);
    } else {
      emit(REPZ_11_138, nCount - 11, 7);
    }
    nCount = 0;
    nPrevLen = nCurLen;
    if (nNextLen == 0) {
      nMaxCount = 138, nMinCount = 3;
    } else if (nCurLen == nNextLen) {
      nMaxCount = 6, nMinCount = 3;
    } else {
      nMaxCount = 7, nMinCount = 4;
    }
  }
}

}  // namespace flate
