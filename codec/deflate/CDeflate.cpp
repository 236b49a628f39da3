// codec/deflate/CDeflate.cpp: zlib's deflate at level 9 with the filtered strategy, decision for
// decision, with a match search that walks only the candidates that strategy can keep.
//
// Positions in the hash chains are absolute (offsets in the input), so the chains never slide;
// the 64 KB window itself is kept exactly as zlib keeps it, because near the end of the input
// zlib's search compares bytes past the data, and which bytes those are decides between equal
// candidates.
#include "codec/deflate/CDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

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

constexpr int EXTRA_LBITS[LENGTH_CODES] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int EXTRA_DBITS[D_CODES] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                      6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr int EXTRA_BLBITS[BL_CODES] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
constexpr std::uint8_t BL_ORDER[BL_CODES] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                             11, 4,  12, 3, 13, 2, 14, 1, 15};

std::uint32_t ReverseBits(std::uint32_t nCode, int nLength) {
  std::uint32_t nResult = 0;
  for (int i = 0; i < nLength; ++i) {
    nResult = (nResult << 1) | (nCode & 1);
    nCode >>= 1;
  }
  return nResult;
}

// Canonical codes for the lengths of codes 0 .. nMaxCode, bit-reversed for an LSB-first stream.
void GenerateCodes(const std::uint16_t* pLength, int nMaxCode, const std::uint16_t* pCount,
                   std::uint16_t* pCode) {
  std::uint16_t next[MAX_BITS + 1] = {};
  std::uint32_t nCode = 0;
  for (int bits = 1; bits <= MAX_BITS; ++bits) {
    nCode = (nCode + pCount[bits - 1]) << 1;
    next[bits] = static_cast<std::uint16_t>(nCode);
  }
  for (int n = 0; n <= nMaxCode; ++n) {
    const int nLength = pLength[n];
    if (nLength == 0) continue;
    pCode[n] = static_cast<std::uint16_t>(ReverseBits(next[nLength]++, nLength));
  }
}

struct StaticTables {
  std::uint16_t lcode[L_CODES + 2];
  std::uint16_t llen[L_CODES + 2];
  std::uint16_t dcode[D_CODES];
  std::uint16_t dlen[D_CODES];
  std::uint8_t distCode[512];
  std::uint8_t lengthCode[256];
  int baseLength[LENGTH_CODES];
  int baseDist[D_CODES];

  StaticTables() {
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
    GenerateCodes(llen, L_CODES + 1, count, lcode);
    for (int n = 0; n < D_CODES; ++n) {
      dlen[n] = 5;
      dcode[n] = static_cast<std::uint16_t>(ReverseBits(static_cast<std::uint32_t>(n), 5));
    }
  }

  int DistCode(std::uint32_t nDist) const {
    return nDist < 256 ? distCode[nDist] : distCode[256 + (nDist >> 7)];
  }
};

const StaticTables& Tables() {
  static const StaticTables tables;
  return tables;
}

// LSB-first bits into a buffer of fixed capacity; Overflowed() once anything did not fit.
class BitWriter {
 public:
  BitWriter(BYTE* p, std::size_t nCapacity) : m_p(p), m_nCapacity(nCapacity) {}

  void Send(std::uint32_t nValue, int nBits) {
    m_nBuffer |= static_cast<std::uint64_t>(nValue) << m_nCount;
    m_nCount += nBits;
    if (m_nCount >= 32) {
      for (int i = 0; i < 4; ++i) PutByte(static_cast<BYTE>(m_nBuffer >> (8 * i)));
      m_nBuffer >>= 32;
      m_nCount -= 32;
    }
  }
  // Pads to a whole byte with zero bits.
  void Align() {
    while (m_nCount > 0) {
      PutByte(static_cast<BYTE>(m_nBuffer));
      m_nBuffer >>= 8;
      m_nCount = m_nCount > 8 ? m_nCount - 8 : 0;
    }
    m_nBuffer = 0;
  }
  // Whole bytes, after Align.
  void PutBytes(const BYTE* p, std::size_t n) {
    if (n > m_nCapacity - std::min(m_nCapacity, m_nUsed)) {
      m_bOverflow = true;
      return;
    }
    std::memcpy(m_p + m_nUsed, p, n);
    m_nUsed += n;
  }
  void PutByte(BYTE b) {
    if (m_nUsed >= m_nCapacity) {
      m_bOverflow = true;
      return;
    }
    m_p[m_nUsed++] = b;
  }
  bool Overflowed() const { return m_bOverflow; }
  std::size_t Used() const { return m_nUsed; }

 private:
  BYTE* m_p;
  std::size_t m_nCapacity;
  std::size_t m_nUsed = 0;
  std::uint64_t m_nBuffer = 0;
  int m_nCount = 0;
  bool m_bOverflow = false;
};

// One Huffman tree of a block, leaves first and then the inner nodes.
struct Tree {
  std::uint32_t freq[HEAP_SIZE];
  std::uint16_t len[HEAP_SIZE + 1];
  std::uint16_t code[HEAP_SIZE];
  std::uint16_t dad[HEAP_SIZE];
  int nMaxCode = 0;
};

// What describes how a tree is built: its static counterpart (if any), extra bits and limits.
struct TreeKind {
  const std::uint16_t* pStaticLen;
  const int* pExtra;
  int nExtraBase;
  int nElems;
  int nMaxLength;
};

// The tables of the match search, in one block of memory that stays with the coder.
struct SearchTables {
  std::uint32_t head3[HASH_SIZE];   // the most recent position of each three-byte hash
  std::uint32_t count3[HASH_SIZE];  // positions inserted under each three-byte hash so far
  std::uint32_t head6[1u << HASH6_BITS];
  std::uint32_t prev3[WSIZE];   // by position: the previous one with its three-byte hash
  std::uint32_t index3[WSIZE];  // by position: its count3 when inserted
  std::uint32_t prev6[WSIZE];
  BYTE window[WINDOW_SIZE + 8];
  std::uint16_t symDist[LIT_BUFSIZE];
  BYTE symLc[LIT_BUFSIZE];
  Tree ltree;
  Tree dtree;
  Tree bltree;
  int heap[2 * L_CODES + 1];
  std::uint8_t depth[HEAP_SIZE];
  std::uint16_t blCount[MAX_BITS + 1];
};

std::uint64_t Load64(const BYTE* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

// The length of the common start of p and q, at most MAX_MATCH, given that their first nFrom
// bytes are equal.
std::uint32_t CommonLength(const BYTE* p, const BYTE* q, std::uint32_t nFrom) {
  std::uint32_t i = nFrom;
  for (; i + 8 <= MAX_MATCH; i += 8) {
    const std::uint64_t x = Load64(p + i) ^ Load64(q + i);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (x != 0) return i + static_cast<std::uint32_t>(__builtin_ctzll(x) >> 3);
#else
    if (x != 0) return i + static_cast<std::uint32_t>(__builtin_clzll(x) >> 3);
#endif
  }
  while (i < MAX_MATCH && p[i] == q[i]) ++i;
  return i;
}

// The code lengths 0 .. nMaxCode of a tree as a block header gives them: each length alone, a
// run of one length as the length (where it changes) and a repeat code, a run of zeros as a
// zero-run code. Calls emit(code, extra bits' value, their number) for each code in order.
template <typename Emit>
void ForEachLengthCode(std::uint16_t* pLen, int nMaxCode, Emit emit) {
  int nPrevLen = -1;
  int nNextLen = pLen[0];
  int nCount = 0;
  int nMaxCount = 7;
  int nMinCount = 4;
  if (nNextLen == 0) nMaxCount = 138, nMinCount = 3;
  pLen[nMaxCode + 1] = 0xFFFF;  // ends the last run
  for (int n = 0; n <= nMaxCode; ++n) {
    const int nCurLen = nNextLen;
    nNextLen = pLen[n + 1];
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

class Encoder {
 public:
  Encoder(SearchTables& t, const BYTE* pIn, std::uint32_t nIn, BitWriter& out)
      : m_t(t), m_pIn(pIn), m_nIn(nIn), m_out(out), m_tables(Tables()) {}

  void Run();

 private:
  // zlib's deflate state, in window coordinates where zlib keeps them.
  void FillWindow();
  // Inserts the string at window position nPos; returns the previous head of its chain
  // (absolute, 0 for none).
  std::uint32_t Insert(std::uint32_t nPos);
  // The longest match for strstart given the chain head, as zlib's longest_match returns it.
  std::uint32_t LongestMatch(std::uint32_t nHead);
  std::uint32_t SearchSixByteChain(std::uint32_t nHead);
  std::uint32_t SearchLikeZlib(std::uint32_t nHead);
  bool TallyLiteral(BYTE c);
  bool TallyMatch(std::uint32_t nDist, std::uint32_t nLengthMinus3);
  void FlushBlock(bool bLast);

  void InitBlock();
  void BuildTree(Tree& tree, const TreeKind& kind);
  void GenerateBitLengths(Tree& tree, const TreeKind& kind);
  void PqDownHeap(const Tree& tree, int k);
  bool Smaller(const Tree& tree, int n, int m) const {
    return tree.freq[n] < tree.freq[m] ||
           (tree.freq[n] == tree.freq[m] && m_t.depth[n] <= m_t.depth[m]);
  }
  void ScanTree(Tree& tree, int nMaxCode);
  void SendTree(Tree& tree, int nMaxCode);
  int BuildBitLengthTree();
  void SendAllTrees(int nLCodes, int nDCodes, int nBlCodes);
  void CompressBlock(const std::uint16_t* pLCode, const std::uint16_t* pLLen,
                     const std::uint16_t* pDCode, const std::uint16_t* pDLen);
  void SendCode(const Tree& tree, int c) { m_out.Send(tree.code[c], tree.len[c]); }

  SearchTables& m_t;
  const BYTE* m_pIn;
  std::uint32_t m_nIn;
  std::uint32_t m_nRead = 0;  // input bytes copied into the window
  BitWriter& m_out;
  const StaticTables& m_tables;

  std::uint32_t m_nBase = 0;  // the absolute position of window[0]
  std::uint32_t m_nStrStart = 0;
  std::uint32_t m_nLookahead = 0;
  long m_nBlockStart = 0;
  std::uint32_t m_nMatchStart = 0;
  std::uint32_t m_nPrevMatch = 0;
  std::uint32_t m_nMatchLength = MIN_MATCH - 1;
  std::uint32_t m_nPrevLength = MIN_MATCH - 1;
  bool m_bMatchAvailable = false;
  std::uint32_t m_nIndex = 0;  // count3 of strstart's hash when strstart was inserted

  std::uint32_t m_nSymbols = 0;
  std::uint64_t m_nOptLen = 0;
  std::uint64_t m_nStaticLen = 0;
  int m_nHeapLen = 0;
  int m_nHeapMax = 0;
};

void Encoder::FillWindow() {
  do {
    std::uint32_t nMore = WINDOW_SIZE - m_nLookahead - m_nStrStart;
    if (m_nStrStart >= WSIZE + MAX_DIST) {
      std::memcpy(m_t.window, m_t.window + WSIZE, WSIZE - nMore);
      m_nMatchStart -= WSIZE;
      m_nStrStart -= WSIZE;
      m_nBlockStart -= static_cast<long>(WSIZE);
      m_nBase += WSIZE;
      nMore += WSIZE;
    }
    if (m_nRead == m_nIn) break;
    const std::uint32_t n = std::min(nMore, m_nIn - m_nRead);
    std::memcpy(m_t.window + m_nStrStart + m_nLookahead, m_pIn + m_nRead, n);
    m_nRead += n;
    m_nLookahead += n;
  } while (m_nLookahead < MIN_LOOKAHEAD && m_nRead != m_nIn);
  // zlib also clears the bytes past the data that its search may read before it writes them;
  // here the whole window starts cleared, which leaves those bytes the same.
}

std::uint32_t Encoder::Insert(std::uint32_t nPos) {
  const BYTE* p = m_t.window + nPos;
  const std::uint32_t h =
      ((std::uint32_t{p[0]} << 12) ^ (std::uint32_t{p[1]} << 6) ^ p[2]) & (HASH_SIZE - 1);
  const std::uint32_t nAbs = m_nBase + nPos;
  const std::uint32_t nHead = m_t.head3[h];
  m_t.prev3[nAbs & WMASK] = nHead;
  m_t.head3[h] = nAbs;
  m_nIndex = m_t.count3[h]++;
  m_t.index3[nAbs & WMASK] = m_nIndex;
  // A string reaching past the input is never a candidate of the six-byte search, which runs
  // only with the whole match length ahead.
  if (nAbs + FILTERED_MIN <= m_nIn) {
    const BYTE* q = m_pIn + nAbs;
    std::uint64_t v = 0;
    for (std::uint32_t i = 0; i < FILTERED_MIN; ++i) v |= std::uint64_t{q[i]} << (8 * i);
    const std::uint32_t h6 =
        static_cast<std::uint32_t>((v * 0x9E3779B97F4A7C15ull) >> (64 - HASH6_BITS));
    m_t.prev6[nAbs & WMASK] = m_t.head6[h6];
    m_t.head6[h6] = nAbs;
  }
  return nHead;
}

std::uint32_t Encoder::LongestMatch(std::uint32_t nHead) {
  // With a whole match length of data ahead, every byte the search compares is input; nearer
  // the end it compares what lies past the data in the window, as zlib does.
  if (m_nLookahead >= MAX_MATCH) return SearchSixByteChain(nHead);
  return SearchLikeZlib(nHead);
}

std::uint32_t Encoder::SearchSixByteChain(std::uint32_t nHead) {
  // zlib takes, among the chain's first nChain entries above the limit (the head may sit on
  // it), the first of the longest. A match below six bytes is dropped whatever it is, so only
  // entries sharing six bytes with strstart are walked; they share its three-byte hash, so
  // their place in zlib's chain is the difference of their insertion counts.
  const std::uint32_t nChain = m_nPrevLength >= GOOD_MATCH ? MAX_CHAIN >> 2 : MAX_CHAIN;
  const std::int64_t nLimit = m_nStrStart > MAX_DIST ? std::int64_t{m_nStrStart} - MAX_DIST : 0;
  const BYTE* pScan = m_t.window + m_nStrStart;
  std::uint32_t nBest = std::max(m_nPrevLength, FILTERED_MIN - 1);
  bool bFound = false;
  const std::uint32_t nAbs = m_nBase + m_nStrStart;
  for (std::uint32_t q = m_t.prev6[nAbs & WMASK]; q != 0; q = m_t.prev6[q & WMASK]) {
    const std::int64_t nRel = std::int64_t{q} - m_nBase;
    if (nRel <= 0 || nRel < nLimit) break;
    if (nRel == nLimit && q != nHead) continue;
    const BYTE* pMatch = m_t.window + nRel;
    if (std::memcmp(pMatch, pScan, FILTERED_MIN) != 0) continue;  // another string, same hash
    if (m_nIndex - 1 - m_t.index3[q & WMASK] >= nChain) break;
    if (pMatch[nBest] != pScan[nBest]) continue;
    const std::uint32_t nLength = CommonLength(pScan, pMatch, FILTERED_MIN);
    if (nLength > nBest) {
      nBest = nLength;
      m_nMatchStart = static_cast<std::uint32_t>(nRel);
      bFound = true;
      if (nLength >= MAX_MATCH) break;
    }
  }
  if (bFound) return nBest;
  // No better match zlib would keep: zlib returns the previous length, or a short match that
  // the filtered strategy drops.
  return m_nPrevLength >= FILTERED_MIN ? m_nPrevLength : MIN_MATCH - 1;
}

std::uint32_t Encoder::SearchLikeZlib(std::uint32_t nHead) {
  std::uint32_t nChain = m_nPrevLength >= GOOD_MATCH ? MAX_CHAIN >> 2 : MAX_CHAIN;
  const BYTE* w = m_t.window;
  const std::uint32_t s = m_nStrStart;
  std::uint32_t nBest = m_nPrevLength;
  const std::uint32_t nNice = std::min(MAX_MATCH, m_nLookahead);
  const std::uint32_t nLimit = s > MAX_DIST ? s - MAX_DIST : 0;
  BYTE nEnd1 = w[s + nBest - 1];
  BYTE nEnd = w[s + nBest];
  std::uint32_t nCur = nHead;
  do {
    const std::uint32_t m = nCur - m_nBase;
    if (w[m + nBest] != nEnd || w[m + nBest - 1] != nEnd1 || w[m] != w[s] || w[m + 1] != w[s + 1])
      continue;
    // The third byte is equal through the hash; zlib compares on from the fourth up to the
    // 258th (it reads one byte further, which cannot change the length).
    std::uint32_t nLength = 3;
    while (nLength < MAX_MATCH && w[s + nLength] == w[m + nLength]) ++nLength;
    if (nLength > nBest) {
      m_nMatchStart = m;
      nBest = nLength;
      if (nLength >= nNice) break;
      nEnd1 = w[s + nBest - 1];
      nEnd = w[s + nBest];
    }
  } while ((nCur = m_t.prev3[nCur & WMASK]) > m_nBase + nLimit && --nChain != 0);
  return nBest <= m_nLookahead ? nBest : m_nLookahead;
}

bool Encoder::TallyLiteral(BYTE c) {
  m_t.symDist[m_nSymbols] = 0;
  m_t.symLc[m_nSymbols++] = c;
  ++m_t.ltree.freq[c];
  return m_nSymbols == LIT_BUFSIZE - 1;
}

bool Encoder::TallyMatch(std::uint32_t nDist, std::uint32_t nLengthMinus3) {
  m_t.symDist[m_nSymbols] = static_cast<std::uint16_t>(nDist);
  m_t.symLc[m_nSymbols++] = static_cast<BYTE>(nLengthMinus3);
  ++m_t.ltree.freq[m_tables.lengthCode[nLengthMinus3] + LITERALS + 1];
  ++m_t.dtree.freq[m_tables.DistCode(nDist - 1)];
  return m_nSymbols == LIT_BUFSIZE - 1;
}

void Encoder::InitBlock() {
  for (int n = 0; n < L_CODES; ++n) m_t.ltree.freq[n] = 0;
  for (int n = 0; n < D_CODES; ++n) m_t.dtree.freq[n] = 0;
  for (int n = 0; n < BL_CODES; ++n) m_t.bltree.freq[n] = 0;
  m_t.ltree.freq[END_BLOCK] = 1;
  m_nOptLen = 0;
  m_nStaticLen = 0;
  m_nSymbols = 0;
}

void Encoder::PqDownHeap(const Tree& tree, int k) {
  int* heap = m_t.heap;
  const int v = heap[k];
  int j = k << 1;
  while (j <= m_nHeapLen) {
    if (j < m_nHeapLen && Smaller(tree, heap[j + 1], heap[j])) ++j;
    if (Smaller(tree, v, heap[j])) break;
    heap[k] = heap[j];
    k = j;
    j <<= 1;
  }
  heap[k] = v;
}

void Encoder::GenerateBitLengths(Tree& tree, const TreeKind& kind) {
  std::uint16_t* blCount = m_t.blCount;
  int* heap = m_t.heap;
  for (int bits = 0; bits <= MAX_BITS; ++bits) blCount[bits] = 0;
  tree.len[heap[m_nHeapMax]] = 0;  // the root
  int nOverflow = 0;
  int h = m_nHeapMax + 1;
  for (; h < HEAP_SIZE; ++h) {
    const int n = heap[h];
    int bits = tree.len[tree.dad[n]] + 1;
    if (bits > kind.nMaxLength) {
      bits = kind.nMaxLength;
      ++nOverflow;
    }
    tree.len[n] = static_cast<std::uint16_t>(bits);
    if (n > tree.nMaxCode) continue;  // an inner node
    ++blCount[bits];
    const int xbits = n >= kind.nExtraBase ? kind.pExtra[n - kind.nExtraBase] : 0;
    const std::uint64_t f = tree.freq[n];
    m_nOptLen += f * static_cast<std::uint64_t>(bits + xbits);
    if (kind.pStaticLen) m_nStaticLen += f * static_cast<std::uint64_t>(kind.pStaticLen[n] + xbits);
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
      if (m > tree.nMaxCode) continue;
      if (tree.len[m] != bits) {
        m_nOptLen += (static_cast<std::uint64_t>(bits) - tree.len[m]) * tree.freq[m];
        tree.len[m] = static_cast<std::uint16_t>(bits);
      }
      --n;
    }
  }
}

void Encoder::BuildTree(Tree& tree, const TreeKind& kind) {
  int* heap = m_t.heap;
  std::uint8_t* depth = m_t.depth;
  int nMaxCode = -1;
  m_nHeapLen = 0;
  m_nHeapMax = HEAP_SIZE;
  for (int n = 0; n < kind.nElems; ++n) {
    if (tree.freq[n] != 0) {
      heap[++m_nHeapLen] = nMaxCode = n;
      depth[n] = 0;
    } else {
      tree.len[n] = 0;
    }
  }
  // At least two codes, so that even a single one is sent with a bit.
  while (m_nHeapLen < 2) {
    const int node = heap[++m_nHeapLen] = nMaxCode < 2 ? ++nMaxCode : 0;
    tree.freq[node] = 1;
    depth[node] = 0;
    --m_nOptLen;
    if (kind.pStaticLen) m_nStaticLen -= kind.pStaticLen[node];
  }
  tree.nMaxCode = nMaxCode;
  for (int n = m_nHeapLen / 2; n >= 1; --n) PqDownHeap(tree, n);
  int node = kind.nElems;
  do {
    const int n = heap[1];
    heap[1] = heap[m_nHeapLen--];
    PqDownHeap(tree, 1);
    const int m = heap[1];
    heap[--m_nHeapMax] = n;
    heap[--m_nHeapMax] = m;
    tree.freq[node] = tree.freq[n] + tree.freq[m];
    depth[node] = static_cast<std::uint8_t>((depth[n] >= depth[m] ? depth[n] : depth[m]) + 1);
    tree.dad[n] = tree.dad[m] = static_cast<std::uint16_t>(node);
    heap[1] = node++;
    PqDownHeap(tree, 1);
  } while (m_nHeapLen >= 2);
  heap[--m_nHeapMax] = heap[1];
  GenerateBitLengths(tree, kind);
  GenerateCodes(tree.len, nMaxCode, m_t.blCount, tree.code);
}

void Encoder::ScanTree(Tree& tree, int nMaxCode) {
  std::uint32_t* blFreq = m_t.bltree.freq;
  ForEachLengthCode(tree.len, nMaxCode, [blFreq](int nCode, int, int) { ++blFreq[nCode]; });
}

void Encoder::SendTree(Tree& tree, int nMaxCode) {
  const Tree& bl = m_t.bltree;
  ForEachLengthCode(tree.len, nMaxCode, [this, &bl](int nCode, int nExtra, int nExtraBits) {
    SendCode(bl, nCode);
    if (nExtraBits != 0) m_out.Send(static_cast<std::uint32_t>(nExtra), nExtraBits);
  });
}

int Encoder::BuildBitLengthTree() {
  ScanTree(m_t.ltree, m_t.ltree.nMaxCode);
  ScanTree(m_t.dtree, m_t.dtree.nMaxCode);
  BuildTree(m_t.bltree, TreeKind{nullptr, EXTRA_BLBITS, 0, BL_CODES, MAX_BL_BITS});
  int nMaxIndex = BL_CODES - 1;
  for (; nMaxIndex >= 3; --nMaxIndex)
    if (m_t.bltree.len[BL_ORDER[nMaxIndex]] != 0) break;
  m_nOptLen += 3 * (static_cast<std::uint64_t>(nMaxIndex) + 1) + 5 + 5 + 4;
  return nMaxIndex;
}

void Encoder::SendAllTrees(int nLCodes, int nDCodes, int nBlCodes) {
  m_out.Send(static_cast<std::uint32_t>(nLCodes - 257), 5);
  m_out.Send(static_cast<std::uint32_t>(nDCodes - 1), 5);
  m_out.Send(static_cast<std::uint32_t>(nBlCodes - 4), 4);
  for (int rank = 0; rank < nBlCodes; ++rank) m_out.Send(m_t.bltree.len[BL_ORDER[rank]], 3);
  SendTree(m_t.ltree, nLCodes - 1);
  SendTree(m_t.dtree, nDCodes - 1);
}

void Encoder::CompressBlock(const std::uint16_t* pLCode, const std::uint16_t* pLLen,
                            const std::uint16_t* pDCode, const std::uint16_t* pDLen) {
  for (std::uint32_t i = 0; i < m_nSymbols; ++i) {
    std::uint32_t nDist = m_t.symDist[i];
    int lc = m_t.symLc[i];
    if (nDist == 0) {
      m_out.Send(pLCode[lc], pLLen[lc]);
      continue;
    }
    int code = m_tables.lengthCode[lc];
    m_out.Send(pLCode[code + LITERALS + 1], pLLen[code + LITERALS + 1]);
    if (EXTRA_LBITS[code] != 0)
      m_out.Send(static_cast<std::uint32_t>(lc - m_tables.baseLength[code]), EXTRA_LBITS[code]);
    --nDist;
    code = m_tables.DistCode(nDist);
    m_out.Send(pDCode[code], pDLen[code]);
    if (EXTRA_DBITS[code] != 0)
      m_out.Send(nDist - static_cast<std::uint32_t>(m_tables.baseDist[code]), EXTRA_DBITS[code]);
  }
  m_out.Send(pLCode[END_BLOCK], pLLen[END_BLOCK]);
}

void Encoder::FlushBlock(bool bLast) {
  const BYTE* pStored = m_nBlockStart >= 0 ? m_t.window + m_nBlockStart : nullptr;
  const std::uint64_t nStoredLen =
      static_cast<std::uint64_t>(static_cast<long>(m_nStrStart) - m_nBlockStart);
  BuildTree(m_t.ltree, TreeKind{m_tables.llen, EXTRA_LBITS, LITERALS + 1, L_CODES, MAX_BITS});
  BuildTree(m_t.dtree, TreeKind{m_tables.dlen, EXTRA_DBITS, 0, D_CODES, MAX_BITS});
  const int nMaxBlIndex = BuildBitLengthTree();
  std::uint64_t nOptBytes = (m_nOptLen + 3 + 7) >> 3;
  const std::uint64_t nStaticBytes = (m_nStaticLen + 3 + 7) >> 3;
  if (nStaticBytes <= nOptBytes) nOptBytes = nStaticBytes;
  const std::uint32_t nLast = bLast ? 1 : 0;
  if (nStoredLen + 4 <= nOptBytes && pStored != nullptr) {
    m_out.Send(0 + nLast, 3);
    m_out.Align();
    const std::uint16_t nLen = static_cast<std::uint16_t>(nStoredLen);
    const BYTE lengths[4] = {static_cast<BYTE>(nLen), static_cast<BYTE>(nLen >> 8),
                             static_cast<BYTE>(~nLen), static_cast<BYTE>(~nLen >> 8)};
    m_out.PutBytes(lengths, 4);
    m_out.PutBytes(pStored, static_cast<std::size_t>(nStoredLen));
  } else if (nStaticBytes == nOptBytes) {
    m_out.Send((1 << 1) + nLast, 3);
    CompressBlock(m_tables.lcode, m_tables.llen, m_tables.dcode, m_tables.dlen);
  } else {
    m_out.Send((2 << 1) + nLast, 3);
    SendAllTrees(m_t.ltree.nMaxCode + 1, m_t.dtree.nMaxCode + 1, nMaxBlIndex + 1);
    CompressBlock(m_t.ltree.code, m_t.ltree.len, m_t.dtree.code, m_t.dtree.len);
  }
  InitBlock();
  if (bLast) m_out.Align();
  m_nBlockStart = static_cast<long>(m_nStrStart);
}

void Encoder::Run() {
  std::memset(m_t.head3, 0, sizeof(m_t.head3));
  std::memset(m_t.count3, 0, sizeof(m_t.count3));
  std::memset(m_t.head6, 0, sizeof(m_t.head6));
  // Bytes of the window past the data are read as zlib reads them: 0 until input lands there.
  std::memset(m_t.window, 0, sizeof(m_t.window));
  InitBlock();
  for (;;) {
    // A stream that no longer fits is given up at once; the caller makes room and starts again.
    if (m_out.Overflowed()) return;
    if (m_nLookahead < MIN_LOOKAHEAD) {
      FillWindow();
      if (m_nLookahead == 0) break;
    }
    std::uint32_t nHead = 0;
    bool bHead = false;
    if (m_nLookahead >= MIN_MATCH) {
      nHead = Insert(m_nStrStart);
      // zlib's chains hold window positions, 0 meaning none: a string at window position 0
      // (the input's first, or the first after a slide) is never a candidate.
      bHead = nHead > m_nBase;
    }
    m_nPrevLength = m_nMatchLength;
    m_nPrevMatch = m_nMatchStart;
    m_nMatchLength = MIN_MATCH - 1;
    if (bHead && m_nPrevLength < MAX_LAZY && m_nBase + m_nStrStart - nHead <= MAX_DIST) {
      m_nMatchLength = LongestMatch(nHead);
      if (m_nMatchLength < FILTERED_MIN) m_nMatchLength = MIN_MATCH - 1;
    }
    if (m_nPrevLength >= MIN_MATCH && m_nMatchLength <= m_nPrevLength) {
      const std::uint32_t nMaxInsert = m_nStrStart + m_nLookahead - MIN_MATCH;
      const bool bFlush = TallyMatch(m_nStrStart - 1 - m_nPrevMatch, m_nPrevLength - MIN_MATCH);
      m_nLookahead -= m_nPrevLength - 1;
      m_nPrevLength -= 2;
      do {
        if (++m_nStrStart <= nMaxInsert) Insert(m_nStrStart);
      } while (--m_nPrevLength != 0);
      m_bMatchAvailable = false;
      m_nMatchLength = MIN_MATCH - 1;
      ++m_nStrStart;
      if (bFlush) FlushBlock(false);
    } else if (m_bMatchAvailable) {
      if (TallyLiteral(m_t.window[m_nStrStart - 1])) FlushBlock(false);
      ++m_nStrStart;
      --m_nLookahead;
    } else {
      m_bMatchAvailable = true;
      ++m_nStrStart;
      --m_nLookahead;
    }
  }
  if (m_bMatchAvailable) {
    (void)TallyLiteral(m_t.window[m_nStrStart - 1]);
    m_bMatchAvailable = false;
  }
  FlushBlock(true);
}

}  // namespace

DWORD CDeflate::Compress(const BYTE* pSource, DWORD nSource, BYTE* pDest, DWORD nCapacity) {
  if (m_tables.GetSize() < sizeof(SearchTables)) m_tables = CPageBuffer(sizeof(SearchTables));
  SearchTables& t = *m_tables.As<SearchTables>();
  BitWriter out(pDest, nCapacity);
  // The zlib header of a 32 KB window at the highest level, then the blocks, then Adler-32.
  out.PutByte(0x78);
  out.PutByte(0xDA);
  Encoder encoder(t, pSource, nSource, out);
  encoder.Run();
  const uLong nAdler = adler32(adler32(0L, Z_NULL, 0), pSource, nSource);
  for (int i = 3; i >= 0; --i) out.PutByte(static_cast<BYTE>(nAdler >> (8 * i)));
  if (out.Overflowed()) return 0;
  return static_cast<DWORD>(out.Used());
}
