// codec/deflate/CMatchFinder.cpp: positions in the hash chains are absolute (offsets in the
// input), so the chains never slide; the 64 KB window itself is kept exactly as zlib keeps it,
// because near the end of the input zlib's search compares bytes past the data, and which bytes
// those are decides between equal candidates.
#include "codec/deflate/CMatchFinder.h"

#include <algorithm>
#include <cstring>

namespace flate {
namespace {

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

}  // namespace

CMatchFinder::CMatchFinder(Tables& t, const BYTE* pIn, std::uint32_t nIn)
    : m_t(t), m_pIn(pIn), m_nIn(nIn) {
  std::memset(m_t.head3, 0, sizeof(m_t.head3));
  std::memset(m_t.count3, 0, sizeof(m_t.count3));
  std::memset(m_t.head6, 0, sizeof(m_t.head6));
  // Bytes of the window past the data are read as zlib reads them: 0 until input lands there.
  std::memset(m_t.window, 0, sizeof(m_t.window));
}

void CMatchFinder::Fill() {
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

void CMatchFinder::SkipMatch(std::uint32_t nLength) {
  const std::uint32_t nMaxInsert = m_nStrStart + m_nLookahead - MIN_MATCH;
  m_nLookahead -= nLength - 1;
  // strstart is the match's second byte, inserted already; the rest of it but the last byte.
  for (std::uint32_t n = nLength - 2; n != 0; --n)
    if (++m_nStrStart <= nMaxInsert) Insert(m_nStrStart);
  ++m_nStrStart;
}

std::uint32_t CMatchFinder::LongestMatch(std::uint32_t nHead, std::uint32_t nPrevLength) {
  // With a whole match length of data ahead, every byte the search compares is input; nearer
  // the end it compares what lies past the data in the window, as zlib does.
  if (m_nLookahead >= MAX_MATCH) return SearchSixByteChain(nHead, nPrevLength);
  return SearchLikeZlib(nHead, nPrevLength);
}

std::uint32_t CMatchFinder::SearchSixByteChain(std::uint32_t nHead, std::uint32_t nPrevLength) {
  // zlib takes, among the chain's first nChain entries above the limit (the head may sit on
  // it), the first of the longest. A match below six bytes is dropped whatever it is, so only
  // entries sharing six bytes with strstart are walked; they share its three-byte hash, so
  // their place in zlib's chain is the difference of their insertion counts.
  const std::uint32_t nChain = nPrevLength >= GOOD_MATCH ? MAX_CHAIN >> 2 : MAX_CHAIN;
  const std::int64_t nLimit = m_nStrStart > MAX_DIST ? std::int64_t{m_nStrStart} - MAX_DIST : 0;
  const BYTE* pScan = m_t.window + m_nStrStart;
  std::uint32_t nBest = std::max(nPrevLength, FILTERED_MIN - 1);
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
  return nPrevLength >= FILTERED_MIN ? nPrevLength : MIN_MATCH - 1;
}

std::uint32_t CMatchFinder::SearchLikeZlib(std::uint32_t nHead, std::uint32_t nPrevLength) {
  std::uint32_t nChain = nPrevLength >= GOOD_MATCH ? MAX_CHAIN >> 2 : MAX_CHAIN;
  const BYTE* w = m_t.window;
  const std::uint32_t s = m_nStrStart;
  std::uint32_t nBest = nPrevLength;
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

}  // namespace flate
