// codec/deflate/CMatchFinder.h: zlib's sliding window over the input, its three-byte hash
// chains, and the search for the longest earlier match of the current position (strstart), with
// the six-byte chains that let the search skip the candidates the filtered strategy drops.
#pragma once

#include <cstdint>

#include "codec/deflate/DeflateFormat.h"
#include "platform/Types.h"

namespace flate {

class CMatchFinder {
 public:
  // The finder's memory, part of the coder's tables; the constructor clears what must start
  // cleared.
  struct Tables {
    std::uint32_t head3[HASH_SIZE];   // the most recent position of each three-byte hash
    std::uint32_t count3[HASH_SIZE];  // positions inserted under each three-byte hash so far
    std::uint32_t head6[1u << HASH6_BITS];
    std::uint32_t prev3[WSIZE];   // by position: the previous one with its three-byte hash
    std::uint32_t index3[WSIZE];  // by position: its count3 when inserted
    std::uint32_t prev6[WSIZE];
    BYTE window[WINDOW_SIZE + 8];  // 8 more for the word-wide compare at the window's end
  };

  // Over the nIn bytes at pIn, which stay the caller's and unchanged while the finder lives.
  CMatchFinder(Tables& t, const BYTE* pIn, std::uint32_t nIn);
  CMatchFinder(const CMatchFinder&) = delete;
  CMatchFinder& operator=(const CMatchFinder&) = delete;

  // Tops the lookahead up from the input, sliding the window by half when strstart nears its
  // end (window positions, the match start and the block start move with it).
  void Fill();
  // Inserts the string at strstart; returns the previous head of its chain, absolute, with no
  // earlier string when it is not above Base().
  std::uint32_t InsertCurrent() { return Insert(m_nStrStart); }
  // The longest match for strstart given the chain head, as zlib's longest_match returns it
  // with prev_length nPrevLength; a longer one found moves MatchStart().
  std::uint32_t LongestMatch(std::uint32_t nHead, std::uint32_t nPrevLength);
  // Steps past the byte at strstart, which became a literal or the start of nothing yet.
  void Step() {
    ++m_nStrStart;
    --m_nLookahead;
  }
  // Steps past a match of nLength bytes that started one byte before strstart, inserting the
  // strings it covers that lie wholly in the lookahead.
  void SkipMatch(std::uint32_t nLength);
  // The block that starts at strstart: its bytes are the window's from here to the next end.
  void StartBlock() { m_nBlockStart = static_cast<long>(m_nStrStart); }
  // The current block's input bytes, or nullptr once its start has left the window.
  const BYTE* BlockBytes() const {
    return m_nBlockStart >= 0 ? m_t.window + m_nBlockStart : nullptr;
  }
  std::uint64_t BlockLength() const {
    return static_cast<std::uint64_t>(static_cast<long>(m_nStrStart) - m_nBlockStart);
  }

  std::uint32_t StrStart() const { return m_nStrStart; }
  std::uint32_t Lookahead() const { return m_nLookahead; }
  std::uint32_t MatchStart() const { return m_nMatchStart; }
  // The absolute position (offset in the input) of window[0].
  std::uint32_t Base() const { return m_nBase; }
  BYTE At(std::uint32_t nPos) const { return m_t.window[nPos]; }

 private:
  // Inserts the string at window position nPos; returns the previous head of its chain.
  std::uint32_t Insert(std::uint32_t nPos) {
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
    if (nAbs + FILTERED_MIN <= m_nIn) InsertSix(nAbs);
    return nHead;
  }
  void InsertSix(std::uint32_t nAbs) {
    const BYTE* q = m_pIn + nAbs;
    std::uint64_t v = 0;
    for (std::uint32_t i = 0; i < FILTERED_MIN; ++i) v |= std::uint64_t{q[i]} << (8 * i);
    const std::uint32_t h6 =
        static_cast<std::uint32_t>((v * 0x9E3779B97F4A7C15ull) >> (64 - HASH6_BITS));
    m_t.prev6[nAbs & WMASK] = m_t.head6[h6];
    m_t.head6[h6] = nAbs;
  }
  std::uint32_t SearchSixByteChain(std::uint32_t nHead, std::uint32_t nPrevLength);
  std::uint32_t SearchLikeZlib(std::uint32_t nHead, std::uint32_t nPrevLength);

  Tables& m_t;
  const BYTE* m_pIn;
  std::uint32_t m_nIn;
  std::uint32_t m_nRead = 0;  // input bytes copied into the window
  // zlib's state, in window coordinates where zlib keeps them.
  std::uint32_t m_nBase = 0;
  std::uint32_t m_nStrStart = 0;
  std::uint32_t m_nLookahead = 0;
  long m_nBlockStart = 0;
  std::uint32_t m_nMatchStart = 0;
  std::uint32_t m_nIndex = 0;  // count3 of the last string's hash when it was inserted
};

}  // namespace flate
