// codec/CCompr.h: one-shot deflate of a memory buffer into a memory buffer (zlib format), with a
// fixed capacity rule and a text for every failure.
#pragma once

#include <zlib.h>

#include <string>

#include "platform/Types.h"

class CCompr {
 public:
  CCompr();
  virtual ~CCompr();

  void Reset();
  // Strategy 0..2 (default, filtered, Huffman only) and level 0..9; FALSE stores nothing.
  BOOL SetParameters(int nStrategy, int nLevel);
  // trunc(n x 1.001 + 12 + 1): the capacity CompressBuffer insists on.
  static DWORD GetBound(DWORD nSource);
  // Returns the compressed length, or 0 with the reason in GetMessage().
  DWORD CompressBuffer(DWORD nSource, const BYTE* pSource, DWORD nCapacity, BYTE* pDest);
  std::string GetMessage() const { return m_strMessage; }

 private:
  z_stream m_stream;
  int m_nLevel = 9;
  int m_nStrategy = 0;
  std::string m_strMessage;
};
