// platform/LittleEndian.h: unaligned little-endian integers and floats in byte buffers, as the
// .let and BMP files store them, whatever the host's byte order.
#pragma once

#include <cstring>

#include "platform/Types.h"

inline WORD GetLe16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

inline DWORD GetLe32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
         (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}

inline void PutLe16(BYTE* p, WORD n) {
  p[0] = static_cast<BYTE>(n);
  p[1] = static_cast<BYTE>(n >> 8);
}

inline void PutLe32(BYTE* p, DWORD n) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(n >> (8 * i));
}

// Floats travel as their IEEE 754 bit patterns.
inline float GetLeFloat(const BYTE* p) {
  const DWORD n = GetLe32(p);
  float f;
  std::memcpy(&f, &n, sizeof(f));
  return f;
}

inline void PutLeFloat(BYTE* p, float f) {
  DWORD n;
  std::memcpy(&n, &f, sizeof(n));
  PutLe32(p, n);
}
