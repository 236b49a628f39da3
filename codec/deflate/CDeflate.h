// codec/deflate/CDeflate.h: the deflate of the entropy coder's streams, byte for byte what zlib
// makes of them, found faster.
//
// zlib at level 9 looks for the longest earlier match of every position among up to 4096
// earlier positions that share its first three bytes. The symbol streams use a handful of byte
// values, so nearly every position has thousands of such candidates, and that search is almost
// all of the deflate's time. The filtered strategy keeps no match shorter than six bytes, so
// only candidates sharing six bytes can change the stream: this coder walks those alone, and
// still takes the one zlib takes (the most recent of the longest, among the same 4096). Every
// other decision (the lazy evaluation, the block ends, the Huffman trees, the choice of stored,
// fixed or dynamic blocks) is zlib's own, so the output is the same bytes.
#pragma once

#include <cstdint>

#include "platform/CPageBuffer.h"
#include "platform/Types.h"

class CDeflate {
 public:
  CDeflate() = default;
  CDeflate(const CDeflate&) = delete;
  CDeflate& operator=(const CDeflate&) = delete;

  // nSource bytes as one zlib stream in pDest: the bytes zlib's deflate() writes at level 9
  // with the filtered strategy, window bits 15 and memory level 9, given all the input and
  // Z_FINISH in one call. Returns the stream's length, or 0 when it does not fit nCapacity
  // bytes. The tables stay with the object for its next stream. Raises std::bad_alloc.
  DWORD Compress(const BYTE* pSource, DWORD nSource, BYTE* pDest, DWORD nCapacity);

 private:
  CPageBuffer m_tables;
};
