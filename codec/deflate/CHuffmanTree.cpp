// codec/deflate/CHuffmanTree.cpp: zlib's tree construction step for step: a heap ordered by
// frequency and then depth, leaves pushed down where a code would exceed the length limit, and
// the lengths handed out again in order of frequency.
#include "codec/deflate/CHuffmanTree.h"

namespace flate {

std::uint32_t CHuffmanTree::ReverseBits(std::uint32_t nCode, int nLength) {
  std::uint32_t nResult = 0;
  for (int i = 0; i < nLength; ++i) {
    nResult = (nResult << 1) | (nCode & 1);
    nCode >>= 1;
  }
  return nResult;
}

void CHuffmanTree::GenerateCodes(const std::uint16_t* pLength, int nLast,
                                 const std::uint16_t* pCount, std::uint16_t* pCode) {
  std::uint16_t next[MAX_BITS + 1] = {};
  std::uint32_t nCode = 0;
  for (int bits = 1; bits <= MAX_BITS; ++bits) {
    nCode = (nCode + pCount[bits - 1]) << 1;
    next[bits] = static_cast<std::uint16_t>(nCode);
  }
  for (int n = 0; n <= nLast; ++n) {
    const int nLength = pLength[n];
    if (nLength == 0) continue;
    pCode[n] = static_cast<std::uint16_t>(ReverseBits(next[nLength]++, nLength));
  }
}

void CHuffmanTree::PqDownHeap(Scratch& s, int k) const {
  int* heap = s.heap;
  const int v = heap[k];
  int j = k << 1;
  while (j <= s.nHeapLen) {
    if (j < s.nHeapLen && Smaller(s, heap[j + 1], heap[j])) ++j;
    if (Smaller(s, v, heap[j])) break;
    heap[k] = heap[j];
    k = j;
    j <<= 1;
  }
  heap[k] = v;
}

void CHuffmanTree::GenerateBitLengths(const Kind& kind, Scratch& s, Cost& cost) {
  std::uint16_t* blCount = s.blCount;
  int* heap = s.heap;
  for (int bits = 0; bits <= MAX_BITS; ++bits) blCount[bits] = 0;
  len[heap[s.nHeapMax]] = 0;  // the root
  int nOverflow = 0;
  int h = s.nHeapMax + 1;
  for (; h < HEAP_SIZE; ++h) {
    const int n = heap[h];
    int bits = len[dad[n]] + 1;
    if (bits > kind.nMaxLength) {
      bits = kind.nMaxLength;
      ++nOverflow;
    }
    len[n] = static_cast<std::uint16_t>(bits);
    if (n > nMaxCode) continue;  // an inner node
    ++blCount[bits];
    const int xbits = n >= kind.nExtraBase ? kind.pExtra[n - kind.nExtraBase] : 0;
    const std::uint64_t f = freq[n];
    cost.nOpt += f * static_cast<std::uint64_t>(bits + xbits);
    if (kind.pStaticLen) cost.nStatic += f * static_cast<std::uint64_t>(kind.pStaticLen[n] + xbits);
  }
  if (nOverflow == 0) return;
  // Too long codes: move leaves down until the lengths fit, then hand the lengths out again in
  // order of frequency.
  do {
    int bits = kind.nMaxLength - 1;
    while (blCount[bits] == 0) --bits;
    --blCount[bits];
    blCount[bits + 1] = static_cast<std::uint16_t>(blCount[bits + 1] + 2);
    --blCount[kind.nMaxLength];
    nOverflow -= 2;
  } while (nOverflow > 0);
  for (int bits = kind.nMaxLength; bits != 0; --bits) {
    int n = blCount[bits];
    while (n != 0) {
      const int m = heap[--h];
      if (m > nMaxCode) continue;
      if (len[m] != bits) {
        cost.nOpt += (static_cast<std::uint64_t>(bits) - len[m]) * freq[m];
        len[m] = static_cast<std::uint16_t>(bits);
      }
      --n;
    }
  }
}

void CHuffmanTree::Build(const Kind& kind, Scratch& s, Cost& cost) {
  int* heap = s.heap;
  std::uint8_t* depth = s.depth;
  int nMax = -1;
  s.nHeapLen = 0;
  s.nHeapMax = HEAP_SIZE;
  for (int n = 0; n < kind.nElems; ++n) {
    if (freq[n] != 0) {
      heap[++s.nHeapLen] = nMax = n;
      depth[n] = 0;
    } else {
      len[n] = 0;
    }
  }
  // At least two codes, so that even a single one is sent with a bit.
  while (s.nHeapLen < 2) {
    const int node = heap[++s.nHeapLen] = nMax < 2 ? ++nMax : 0;
    freq[node] = 1;
    depth[node] = 0;
    --cost.nOpt;
    if (kind.pStaticLen) cost.nStatic -= kind.pStaticLen[node];
  }
  nMaxCode = nMax;
  for (int n = s.nHeapLen / 2; n >= 1; --n) PqDownHeap(s, n);
  int node = kind.nElems;
  do {
    const int n = heap[1];
    heap[1] = heap[s.nHeapLen--];
    PqDownHeap(s, 1);
    const int m = heap[1];
    heap[--s.nHeapMax] = n;
    heap[--s.nHeapMax] = m;
    freq[node] = freq[n] + freq[m];
    depth[node] = static_cast<std::uint8_t>((depth[n] >= depth[m] ? depth[n] : depth[m]) + 1);
    dad[n] = dad[m] = static_cast<std::uint16_t>(node);
    heap[1] = node++;
    PqDownHeap(s, 1);
  } while (s.nHeapLen >= 2);
  heap[--s.nHeapMax] = heap[1];
  GenerateBitLengths(kind, s, cost);
  GenerateCodes(len, nMax, s.blCount, code);
}

}  // namespace flate
