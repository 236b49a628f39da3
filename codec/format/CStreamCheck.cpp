// codec/format/CStreamCheck.cpp: each zlib stream inflated through a small window, its zero-run
// code counted as it comes.
#include "codec/format/CStreamCheck.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/format/CRunCode.h"
#include "codec/format/CStreamLayout.h"

namespace {

// Inflates one zlib stream of nSize bytes into a small window, stopping as soon as it gives
// more than nExpected bytes. TRUE when it ends exactly at its last byte and, run-decoded where it
// is run-coded, stands for exactly nExpected symbols.
BOOL CheckOneStream(const BYTE* pData, DWORD nSize, DWORD nExpected, BOOL bRunCoded) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return FALSE;
  zs.next_in = const_cast<Bytef*>(pData);
  zs.avail_in = nSize;
  // The window starts with the bytes of a code cut off at the end of the previous round.
  BYTE window[1 << 16];
  std::size_t nCarry = 0;
  std::uint64_t nOut = 0;
  std::uint64_t nSymbols = 0;
  bool bCutOff = false;
  int nResult = Z_OK;
  while (nResult == Z_OK) {
    zs.next_out = window + nCarry;
    zs.avail_out = static_cast<uInt>(sizeof(window) - nCarry);
    nResult = inflate(&zs, Z_NO_FLUSH);
    const std::size_t nGot = sizeof(window) - nCarry - zs.avail_out;
    nOut += nGot;
    if (bRunCoded) {
      std::size_t nNext = 0;
      const CRunCode::EParse parse = CRunCode::Parse(
          window, nCarry + nGot,
          [&nSymbols](BYTE, std::size_t nCount, std::size_t) {
            nSymbols += nCount;
            return true;
          },
          &nNext);
      bCutOff = parse == CRunCode::EParse::CUT_OFF;
      nCarry = nCarry + nGot - nNext;
      std::memmove(window, window + nNext, nCarry);
    }
    // The decoder gives a stream exactly nExpected bytes of room, run-coded or not.
    if (nOut > nExpected || nSymbols > nExpected) break;
    // With fresh output room every round, Z_BUF_ERROR means the input ended inside the stream.
  }
  const bool bAllRead = zs.avail_in == 0;
  inflateEnd(&zs);
  if (nResult != Z_STREAM_END || !bAllRead || nOut > nExpected) return FALSE;
  if (!bRunCoded) return nOut == nExpected ? TRUE : FALSE;
  return !bCutOff && nSymbols == nExpected ? TRUE : FALSE;
}

}  // namespace

BOOL CStreamCheck::Check(const CWavImg& settings, const BYTE* pIn, DWORD nLength) {
  const std::vector<LETSTREAM> streams = CStreamLayout::Cut(settings);
  if (streams.empty()) return FALSE;
  if (!CStreamLayout::SizesAddUp(pIn, nLength, streams.size())) return FALSE;
  const BYTE* pData = pIn + CStreamLayout::GetTableSize(streams.size());
  for (std::size_t i = 0; i < streams.size(); ++i) {
    const DWORD nSize = CStreamLayout::GetStreamSize(pIn, i);
    if (!CheckOneStream(pData, nSize, streams[i].nCount, streams[i].bRunCoded)) return FALSE;
    pData += nSize;
  }
  return TRUE;
}
