// codec/CUncompr.h: one-shot inflate of a zlib-format memory buffer into a memory buffer.
#pragma once

#include <zlib.h>

#include <functional>
#include <string>

#include "platform/Types.h"

class CUncompr {
 public:
  CUncompr();
  ~CUncompr();

  void Reset();
  // Returns the bytes produced (never more than nDest), or 0 with the reason in GetMessage().
  DWORD UncompressBuffer(DWORD nSource, const BYTE* pSource, DWORD nDest, BYTE* pDest);
  // The same bytes, inflated a megabyte at a time with proceed(source bytes read so far) asked
  // after each piece, so that a long stream can be stopped part-way: false stops it, and 0 is
  // returned.
  DWORD UncompressBuffer(DWORD nSource, const BYTE* pSource, DWORD nDest, BYTE* pDest,
                         const std::function<bool(DWORD nRead)>& proceed);
  std::string GetMessage() const { return m_strMessage; }
  // After a successful UncompressBuffer: the source bytes after the end of the zlib stream
  // (its Adler-32 trailer). A .let stream must end exactly where its size says: 0.
  DWORD GetInputLeft() const { return m_stream.avail_in; }

 private:
  z_stream m_stream;
  std::string m_strMessage;
};
