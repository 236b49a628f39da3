// codec/format/CRunCode.cpp: writing the zero-run code, and reading it whole into symbols.
#include "codec/format/CRunCode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

DWORD CRunCode::Encode(const BYTE* pSource, DWORD nSource, BYTE* pDest, DWORD nCapacity) {
  // Every code is at most as long as the symbols it stands for, so writing never overtakes
  // reading and the code can replace its source in place.
  DWORD nIn = 0;
  DWORD nOut = 0;
  while (nIn < nSource) {
    if (pSource[nIn] != 0) {
      if (nOut >= nCapacity) return 0;
      pDest[nOut++] = pSource[nIn++];
      continue;
    }
    // Zero runs are long after thresholding: count them eight bytes at a time where possible.
    // The bytes read lie at or after nIn, which the output (at nOut <= nIn) has not reached.
    DWORD nRun = 0;
    while (nIn + nRun < nSource && nRun < MAX_RUN) {
      if (nSource - (nIn + nRun) >= 8 && MAX_RUN - nRun >= 8) {
        std::uint64_t nWord;
        std::memcpy(&nWord, pSource + nIn + nRun, sizeof(nWord));
        if (nWord == 0) {
          nRun += 8;
          continue;
        }
      }
      if (pSource[nIn + nRun] != 0) break;
      ++nRun;
    }
    nIn += nRun;
    BYTE code[MAX_CODE];
    DWORD nCode = 0;
    if (nRun == 1) {
      code[nCode++] = 0x00;
    } else if (nRun <= 65) {
      code[nCode++] = static_cast<BYTE>(0x40 | (nRun - 2));
    } else if (nRun <= 16449) {
      const DWORD n = nRun - 66;
      code[nCode++] = static_cast<BYTE>(0x80 | (n & 63));
      code[nCode++] = static_cast<BYTE>(n >> 6);
    } else {
      const DWORD n = nRun - 16450;
      code[nCode++] = static_cast<BYTE>(0xC0 | (n & 63));
      code[nCode++] = static_cast<BYTE>(n >> 6);
      code[nCode++] = static_cast<BYTE>(n >> 14);
    }
    if (nCapacity - nOut < nCode) return 0;
    for (DWORD i = 0; i < nCode; ++i) pDest[nOut++] = code[i];
  }
  return nOut;
}

DWORD CRunCode::Decode(const BYTE* pSource, DWORD nSource, BYTE* pDest, DWORD nCapacity) {
  std::size_t nOut = 0;
  const EParse result = Parse(pSource, nSource, [&](BYTE nValue, std::size_t nCount, std::size_t) {
    if (nCount > nCapacity - nOut) return false;
    std::fill_n(pDest + nOut, nCount, nValue);
    nOut += nCount;
    return true;
  });
  // A code cut off by the end of the stream is damage.
  return result == EParse::END ? static_cast<DWORD>(nOut) : 0;
}
