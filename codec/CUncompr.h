// codec/CUncompr.h: one-shot inflate of a zlib-format memory buffer into a memory buffer.
#pragma once

#include <zlib.h>

#include <string>

#include "platform/Types.h"

class CUncompr {
 public:
  CUncompr();
  ~CUncompr();

  void Reset();
  // Returns the bytes produced (never more than nDest), or 0 with the reason in GetMessage().
  DWORD UncompressBuffer(DWORD nSource, const BYTE* pSource, DWORD nDest, BYTE* pDest);
  std::string GetMessage() const { return m_strMessage; }

 private:
  z_stream m_stream;
  std::string m_strMessage;
};
