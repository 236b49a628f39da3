// codec/deflate/CDeflateBlock.h: the symbols of the current deflate block (literals and
// matches as the match finder chose them) and, when the block ends, its bits: stored, with the
// fixed codes or with its own trees, whichever zlib would choose.
#pragma once

#include <cstdint>

#include "codec/deflate/CBitWriter.h"
#include "codec/deflate/CFixedCodes.h"
#include "codec/deflate/CHuffmanTree.h"
#include "codec/deflate/DeflateFormat.h"
#include "platform/Types.h"

namespace flate {

class CDeflateBlock {
 public:
  // The block's memory, part of the coder's tables; nothing in it needs to start cleared.
  struct Tables {
    std::uint16_t symDist[LIT_BUFSIZE];  // 0 for a literal, else the match distance
    BYTE symLc[LIT_BUFSIZE];             // the literal, or the match length less three
    CHuffmanTree ltree;
    CHuffmanTree dtree;
    CHuffmanTree bltree;
    CHuffmanTree::Scratch scratch;
  };

  CDeflateBlock(Tables& t, CBitWriter& out);
  CDeflateBlock(const CDeflateBlock&) = delete;
  CDeflateBlock& operator=(const CDeflateBlock&) = delete;

  // Each returns true when the symbol buffer is full and the block must end here.
  bool TallyLiteral(BYTE c) {
    m_t.symDist[m_nSymbols] = 0;
    m_t.symLc[m_nSymbols++] = c;
    ++m_t.ltree.freq[c];
    return m_nSymbols == LIT_BUFSIZE - 1;
  }
  bool TallyMatch(std::uint32_t nDist, std::uint32_t nLengthMinus3) {
    m_t.symDist[m_nSymbols] = static_cast<std::uint16_t>(nDist);
    m_t.symLc[m_nSymbols++] = static_cast<BYTE>(nLengthMinus3);
    ++m_t.ltree.freq[m_codes.lengthCode[nLengthMinus3] + LITERALS + 1];
    ++m_t.dtree.freq[m_codes.DistCode(nDist - 1)];
    return m_nSymbols == LIT_BUFSIZE - 1;
  }

  // Writes the block and starts the next. pStored holds the block's nStoredLen input bytes, or
  // is nullptr where they have left the window (a stored block is then not an option); the
  // last block ends on a whole byte.
  void Flush(const BYTE* pStored, std::uint64_t nStoredLen, bool bLast);

 private:
  void Init();
  // The tree of the code lengths; returns the index in BL_ORDER of the last length sent.
  int BuildBitLengthTree();
  void SendTree(CHuffmanTree& tree, int nMaxCode);
  void SendAllTrees(int nLCodes, int nDCodes, int nBlCodes);
  void CompressBlock(const std::uint16_t* pLCode, const std::uint16_t* pLLen,
                     const std::uint16_t* pDCode, const std::uint16_t* pDLen);
  void SendCode(const CHuffmanTree& tree, int c) { m_out.Send(tree.code[c], tree.len[c]); }

  Tables& m_t;
  CBitWriter& m_out;
  const CFixedCodes& m_codes;
  std::uint32_t m_nSymbols = 0;
  CHuffmanTree::Cost m_cost{};
};

}  // namespace flate
