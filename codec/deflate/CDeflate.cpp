// codec/deflate/CDeflate.cpp: zlib's deflate at level 9 with the filtered strategy, decision for
// decision: the lazy evaluation of deflate_slow over the match finder, feeding the block coder.
#include "codec/deflate/CDeflate.h"

#include <zlib.h>

#include "codec/deflate/CBitWriter.h"
#include "codec/deflate/CDeflateBlock.h"
#include "codec/deflate/CMatchFinder.h"

namespace {

using namespace flate;

// The coder's memory, in one block that stays with it from stream to stream.
struct DeflateTables {
  CMatchFinder::Tables match;
  CDeflateBlock::Tables block;
};

// Each position is first a candidate: its match is emitted only when the next position's is no
// longer, else the position becomes a literal and the next one the candidate.
void DeflateSlow(DeflateTables& t, const BYTE* pIn, std::uint32_t nIn, CBitWriter& out) {
  CMatchFinder finder(t.match, pIn, nIn);
  CDeflateBlock block(t.block, out);
  std::uint32_t nMatchLength = MIN_MATCH - 1;
  std::uint32_t nPrevLength = MIN_MATCH - 1;
  std::uint32_t nPrevMatch = 0;
  bool bMatchAvailable = false;
  const auto flush = [&](bool bLast) {
    block.Flush(finder.BlockBytes(), finder.BlockLength(), bLast);
    finder.StartBlock();
  };
  for (;;) {
    // A stream that no longer fits is given up at once; the caller makes room and starts again.
    if (out.Overflowed()) return;
    if (finder.Lookahead() < MIN_LOOKAHEAD) {
      finder.Fill();
      if (finder.Lookahead() == 0) break;
    }
    std::uint32_t nHead = 0;
    bool bHead = false;
    if (finder.Lookahead() >= MIN_MATCH) {
      nHead = finder.InsertCurrent();
      // zlib's chains hold window positions, 0 meaning none: a string at window position 0
      // (the input's first, or the first after a slide) is never a candidate.
      bHead = nHead > finder.Base();
    }
    nPrevLength = nMatchLength;
    nPrevMatch = finder.MatchStart();
    nMatchLength = MIN_MATCH - 1;
    if (bHead && nPrevLength < MAX_LAZY && finder.Base() + finder.StrStart() - nHead <= MAX_DIST) {
      nMatchLength = finder.LongestMatch(nHead, nPrevLength);
      if (nMatchLength < FILTERED_MIN) nMatchLength = MIN_MATCH - 1;
    }
    if (nPrevLength >= MIN_MATCH && nMatchLength <= nPrevLength) {
      const bool bFlush =
          block.TallyMatch(finder.StrStart() - 1 - nPrevMatch, nPrevLength - MIN_MATCH);
      finder.SkipMatch(nPrevLength);
      bMatchAvailable = false;
      nMatchLength = MIN_MATCH - 1;
      if (bFlush) flush(false);
    } else if (bMatchAvailable) {
      const bool bFlush = block.TallyLiteral(finder.At(finder.StrStart() - 1));
      if (bFlush) flush(false);
      finder.Step();
    } else {
      bMatchAvailable = true;
      finder.Step();
    }
  }
  if (bMatchAvailable) (void)block.TallyLiteral(finder.At(finder.StrStart() - 1));
  flush(true);
}

}  // namespace

DWORD CDeflate::Compress(const BYTE* pSource, DWORD nSource, BYTE* pDest, DWORD nCapacity) {
  if (m_tables.GetSize() < sizeof(DeflateTables)) m_tables = CPageBuffer(sizeof(DeflateTables));
  CBitWriter out(pDest, nCapacity);
  // The zlib header of a 32 KB window at the highest level, then the blocks, then Adler-32.
  out.PutByte(0x78);
  out.PutByte(0xDA);
  DeflateSlow(*m_tables.As<DeflateTables>(), pSource, nSource, out);
  const uLong nAdler = adler32(adler32(0L, Z_NULL, 0), pSource, nSource);
  for (int i = 3; i >= 0; --i) out.PutByte(static_cast<BYTE>(nAdler >> (8 * i)));
  if (out.Overflowed()) return 0;
  return static_cast<DWORD>(out.Used());
}
