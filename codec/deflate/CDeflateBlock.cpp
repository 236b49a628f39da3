// codec/deflate/CDeflateBlock.cpp: a block's end as zlib's _tr_flush_block writes it; the
// sizes compared include the three header bits and round up to whole bytes as zlib rounds them,
// because a different rounding flips the choice of block type on some blocks.
#include "codec/deflate/CDeflateBlock.h"

namespace flate {

// The tables may hold the previous block's counts, so the constructor starts the block cleared
// through Init.
CDeflateBlock::CDeflateBlock(Tables& t, CBitWriter& out)
    : m_t(t), m_out(out), m_codes(CFixedCodes::Get()) {
  Init();
}

void CDeflateBlock::Init() {
  for (int n = 0; n < L_CODES; ++n) m_t.ltree.freq[n] = 0;
  for (int n = 0; n < D_CODES; ++n) m_t.dtree.freq[n] = 0;
  for (int n = 0; n < BL_CODES; ++n) m_t.bltree.freq[n] = 0;
  // Every block ends with exactly one end-of-block code, so its count starts at 1 and the trees
  // always give it a length.
  m_t.ltree.freq[END_BLOCK] = 1;
  // The cost sums restart per block; the tree builds and BuildBitLengthTree add into them.
  m_cost = CHuffmanTree::Cost{};
  m_nSymbols = 0;
}

void CDeflateBlock::SendTree(CHuffmanTree& tree, int nMaxCode) {
  const CHuffmanTree& bl = m_t.bltree;
  tree.ForEachLengthCode(nMaxCode, [this, &bl](int nCode, int nExtra, int nExtraBits) {
    SendCode(bl, nCode);
    if (nExtraBits != 0) m_out.Send(static_cast<std::uint32_t>(nExtra), nExtraBits);
  });
}

int CDeflateBlock::BuildBitLengthTree() {
  std::uint32_t* blFreq = m_t.bltree.freq;
  const auto count = [blFreq](int nCode, int, int) { ++blFreq[nCode]; };
  // Only the run-length codes are counted here; their extra bits are sent but do not shape this
  // tree.
  m_t.ltree.ForEachLengthCode(m_t.ltree.nMaxCode, count);
  m_t.dtree.ForEachLengthCode(m_t.dtree.nMaxCode, count);
  m_t.bltree.Build(CHuffmanTree::Kind{nullptr, EXTRA_BLBITS, 0, BL_CODES, MAX_BL_BITS}, m_t.scratch,
                   m_cost);
  // At least four code lengths are sent, however many of the last are 0.
  int nMaxIndex = BL_CODES - 1;
  for (; nMaxIndex >= 3; --nMaxIndex)
    if (m_t.bltree.len[BL_ORDER[nMaxIndex]] != 0) break;
  // Adds the header bits to the dynamic cost: 3 per code length sent, plus 5+5+4 for the three
  // counts; for example, nMaxIndex 15 adds 48 + 14 = 62 bits.
  m_cost.nOpt += 3 * (static_cast<std::uint64_t>(nMaxIndex) + 1) + 5 + 5 + 4;
  return nMaxIndex;
}

void CDeflateBlock::SendAllTrees(int nLCodes, int nDCodes, int nBlCodes) {
  m_out.Send(static_cast<std::uint32_t>(nLCodes - 257), 5);
  m_out.Send(static_cast<std::uint32_t>(nDCodes - 1), 5);
  m_out.Send(static_cast<std::uint32_t>(nBlCodes - 4), 4);
  // The code lengths are sent in BL_ORDER's order, so the trailing zeros dropped by
  // BuildBitLengthTree are the ones least likely to be used.
  for (int rank = 0; rank < nBlCodes; ++rank) m_out.Send(m_t.bltree.len[BL_ORDER[rank]], 3);
  SendTree(m_t.ltree, nLCodes - 1);
  SendTree(m_t.dtree, nDCodes - 1);
}

void CDeflateBlock::CompressBlock(const std::uint16_t* pLCode, const std::uint16_t* pLLen,
                                  const std::uint16_t* pDCode, const std::uint16_t* pDLen) {
  for (std::uint32_t i = 0; i < m_nSymbols; ++i) {
    std::uint32_t nDist = m_t.symDist[i];
    int lc = m_t.symLc[i];
    // A distance of 0 marks a literal, whose byte indexes the literal/length code directly.
    if (nDist == 0) {
      m_out.Send(pLCode[lc], pLLen[lc]);
      continue;
    }
    int code = m_codes.lengthCode[lc];
    // Length codes follow the 256 literals and the end-of-block code, hence the offset of LITERALS
    // + 1.
    m_out.Send(pLCode[code + LITERALS + 1], pLLen[code + LITERALS + 1]);
    if (EXTRA_LBITS[code] != 0)
      m_out.Send(static_cast<std::uint32_t>(lc - m_codes.baseLength[code]), EXTRA_LBITS[code]);
    // Distances are tallied from 1, but the distance codes and bases count from 0.
    --nDist;
    code = m_codes.DistCode(nDist);
    m_out.Send(pDCode[code], pDLen[code]);
    if (EXTRA_DBITS[code] != 0)
      m_out.Send(nDist - static_cast<std::uint32_t>(m_codes.baseDist[code]), EXTRA_DBITS[code]);
  }
  m_out.Send(pLCode[END_BLOCK], pLLen[END_BLOCK]);
}

void CDeflateBlock::Flush(const BYTE* pStored, std::uint64_t nStoredLen, bool bLast) {
  m_t.ltree.Build(CHuffmanTree::Kind{m_codes.llen, EXTRA_LBITS, LITERALS + 1, L_CODES, MAX_BITS},
                  m_t.scratch, m_cost);
  m_t.dtree.Build(CHuffmanTree::Kind{m_codes.dlen, EXTRA_DBITS, 0, D_CODES, MAX_BITS}, m_t.scratch,
                  m_cost);
  const int nMaxBlIndex = BuildBitLengthTree();
  // Adds the three header bits and rounds up to bytes; for example, nOpt of 100 bits gives (100 +
  // 10) >> 3 = 13 bytes.
  std::uint64_t nOptBytes = (m_cost.nOpt + 3 + 7) >> 3;
  const std::uint64_t nStaticBytes = (m_cost.nStatic + 3 + 7) >> 3;
  // On a tie the fixed codes win, and the test further on then picks type 1.
  if (nStaticBytes <= nOptBytes) nOptBytes = nStaticBytes;
  const std::uint32_t nLast = bLast ? 1 : 0;
  // A stored block costs its bytes plus the 4 bytes of length and complemented length.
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
    CompressBlock(m_codes.lcode, m_codes.llen, m_codes.dcode, m_codes.dlen);
  } else {
    m_out.Send((2 << 1) + nLast, 3);
    SendAllTrees(m_t.ltree.nMaxCode + 1, m_t.dtree.nMaxCode + 1, nMaxBlIndex + 1);
    CompressBlock(m_t.ltree.code, m_t.ltree.len, m_t.dtree.code, m_t.dtree.len);
  }
  Init();
  // The last block is byte-aligned so that the Adler-32 trailer written next starts on a whole
  // byte.
  if (bLast) m_out.Align();
}

}  // namespace flate
