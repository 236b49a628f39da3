// codec/CCompr.h: one-shot deflate of a memory buffer into a memory buffer (zlib format), with a
// fixed capacity rule and a text for every failure.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

#include "codec/deflate/CDeflate.h"
#include "platform/Types.h"

class CCompr {
 public:
  CCompr();
  virtual ~CCompr();

  void Reset();
  // Strategy 0..2 (default, filtered, Huffman only) and level 0..9; FALSE stores nothing.
  BOOL SetParameters(int nStrategy, int nLevel);
  // trunc(n x 1.001 + 12 + 1): the capacity CompressBuffer insists on.
  // Saturates at 0xFFFFFFFF. Not a true bound: the filtered strategy at memory level 9 can need
  // a little more for long incompressible input, and then fails for lack of room.
  static DWORD GetBound(DWORD nSource);
  // The most one CompressBuffer can write for nSource bytes with any strategy and level, zlib
  // wrapper included (every literal in a fixed code of up to 9 bits, plus block overhead);
  // never below GetBound. The size to budget when running out of room must not happen.
  static std::uint64_t GetWorstCase(DWORD nSource);
  // Returns the compressed length, or 0 with the reason in GetMessage().
  DWORD CompressBuffer(DWORD nSource, const BYTE* pSource, DWORD nCapacity, BYTE* pDest);
  std::string GetMessage() const { return m_strMessage; }

 private:
  z_stream m_stream;
  CDeflate m_deflate;  // the entropy coder's own setting, the same bytes faster
  int m_nLevel = 9;
  int m_nStrategy = 0;
  std::string m_strMessage;
};
