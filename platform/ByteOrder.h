// platform/ByteOrder.h: integers of either byte order read from (and big-endian ones written
// to) bytes in memory, whatever the host's order: PNG is big-endian, TIFF and EXIF say which in
// their first bytes. The little-endian basics (Ondrel's own files and bitmaps) are
// LittleEndian.h's.
#pragma once

#include <cstdint>

#include "platform/LittleEndian.h"
#include "platform/Types.h"

inline std::uint64_t GetLe64(const BYTE* p) {
  return GetLe32(p) | (static_cast<std::uint64_t>(GetLe32(p + 4)) << 32);
}

inline std::uint16_t GetBe16(const BYTE* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

inline std::uint32_t GetBe32(const BYTE* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

inline std::uint64_t GetBe64(const BYTE* p) {
  return (static_cast<std::uint64_t>(GetBe32(p)) << 32) | GetBe32(p + 4);
}

inline void PutBe32(BYTE* p, std::uint32_t n) {
  p[0] = static_cast<BYTE>(n >> 24);
  p[1] = static_cast<BYTE>(n >> 16);
  p[2] = static_cast<BYTE>(n >> 8);
  p[3] = static_cast<BYTE>(n);
}

// For formats whose files say their own order.
inline std::uint16_t Get16(const BYTE* p, bool bLittle) {
  return bLittle ? GetLe16(p) : GetBe16(p);
}
inline std::uint32_t Get32(const BYTE* p, bool bLittle) {
  return bLittle ? GetLe32(p) : GetBe32(p);
}
inline std::uint64_t Get64(const BYTE* p, bool bLittle) {
  return bLittle ? GetLe64(p) : GetBe64(p);
}
