// codec/format/CRunCode.h: the zero-run code of a .let stream whose symbols all fit six bits:
// its writer and its one parser. Each code begins with a byte whose top two bits give its kind
// (x = the low six bits, b1 and b2 the bytes after it):
//   00xxxxxx  one literal symbol x (a single zero is the literal 0)
//   01xxxxxx  x + 2 zeros (2 .. 65)
//   10xxxxxx  x + 64 b1 + 66 zeros (66 .. 16449)
//   11xxxxxx  x + 64 b1 + 16384 b2 + 16450 zeros (16450 .. 4210753)
#pragma once

#include <cstddef>

#include "platform/Types.h"

class CRunCode {
 public:
  // Longest zero run one code carries (the three-byte form, all bits set).
  static constexpr DWORD MAX_RUN = 4210753;
  // Longest code, in bytes.
  static constexpr std::size_t MAX_CODE = 3;

  // Writes the code of nSource symbols (each 0..63). Returns the bytes written, or 0 for an empty
  // source or when the code would not fit nCapacity. A code is never longer than its symbols, so
  // it may replace its source in place (pDest == pSource, nCapacity == nSource).
  static DWORD Encode(const BYTE* pSource, DWORD nSource, BYTE* pDest, DWORD nCapacity);
  // The symbols of a whole code. Returns the symbols written, or 0 for an empty source, for
  // more symbols than nCapacity, or for a code cut off by the end of its bytes.
  static DWORD Decode(const BYTE* pSource, DWORD nSource, BYTE* pDest, DWORD nCapacity);

  enum class EParse {
    END,      // every byte read, the last code complete
    CUT_OFF,  // the last code is cut off by the end of the bytes
    STOPPED,  // the visitor said no
  };
  // The one parser. Calls visit(nValue, nCount, nCode) -> bool for every code of p[0, nBytes)
  // in order: nCount symbols of value nValue (a literal: one symbol; a run: nCount zeros), the
  // code starting at byte nCode. Stops when visit returns false. *pNext (when given) receives
  // the byte after the last code visited: the start of a code cut off, so that a caller fed in
  // pieces can carry it into the next piece.
  template <typename Visit>
  static EParse Parse(const BYTE* p, std::size_t nBytes, Visit&& visit,
                      std::size_t* pNext = nullptr);

  // Parse with the symbol positions: visit(nPosition, nValue, nCount, nCode) -> bool sees the
  // codes as symbols nFirst, nFirst + 1, ... TRUE when the code ends cleanly within nLimit
  // symbols (counted as positions, so nLimit >= nFirst); *pEnd then receives the position after
  // the last symbol. FALSE for a code cut off, for more symbols than nLimit, or when visit said no.
  template <typename Visit>
  static bool Walk(const BYTE* p, std::size_t nBytes, std::size_t nFirst, std::size_t nLimit,
                   Visit&& visit, std::size_t* pEnd);
};

template <typename Visit>
CRunCode::EParse CRunCode::Parse(const BYTE* p, std::size_t nBytes, Visit&& visit,
                                 std::size_t* pNext) {
  std::size_t nIn = 0;
  EParse result = EParse::END;
  while (nIn < nBytes) {
    const BYTE bFirst = p[nIn];
    const std::size_t x = bFirst & 63;
    const std::size_t nCode = nIn;
    BYTE nValue = 0;
    std::size_t nCount = 0;
    switch (bFirst >> 6) {
      case 0:  // a literal
        nValue = static_cast<BYTE>(x);
        nCount = 1;
        nIn += 1;
        break;
      case 1:
        nCount = x + 2;
        nIn += 1;
        break;
      case 2:
        if (nBytes - nIn < 2) {
          result = EParse::CUT_OFF;
          break;
        }
        nCount = x + 64 * static_cast<std::size_t>(p[nIn + 1]) + 66;
        nIn += 2;
        break;
      default:
        if (nBytes - nIn < 3) {
          result = EParse::CUT_OFF;
          break;
        }
        nCount = x + 64 * static_cast<std::size_t>(p[nIn + 1]) +
                 16384 * static_cast<std::size_t>(p[nIn + 2]) + 16450;
        nIn += 3;
        break;
    }
    if (result == EParse::CUT_OFF) break;
    if (!visit(nValue, nCount, nCode)) {
      result = EParse::STOPPED;
      break;
    }
  }
  if (pNext) *pNext = nIn;
  return result;
}

template <typename Visit>
bool CRunCode::Walk(const BYTE* p, std::size_t nBytes, std::size_t nFirst, std::size_t nLimit,
                    Visit&& visit, std::size_t* pEnd) {
  std::size_t nPosition = nFirst;
  const EParse result = Parse(p, nBytes, [&](BYTE nValue, std::size_t nCount, std::size_t nCode) {
    if (nCount > nLimit - nPosition) return false;
    if (!visit(nPosition, nValue, nCount, nCode)) return false;
    nPosition += nCount;
    return true;
  });
  if (result != EParse::END) return false;
  *pEnd = nPosition;
  return true;
}
