// image/BmpTypes.h: the little-endian records of a bitmap file, as they lie in memory.
#pragma once

#include <cstdint>

#include "platform/Types.h"

// The 40-byte info header; the colour table follows it directly in a CDib's header block.
struct BITMAPINFOHEADER {
  DWORD biSize;
  std::int32_t biWidth;
  std::int32_t biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  std::int32_t biXPelsPerMeter;
  std::int32_t biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "info header must be packed as in the file");

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4, "colour entries are 4 bytes");

constexpr DWORD BMP_FILE_HEADER_SIZE = 14;
constexpr DWORD BMP_INFO_HEADER_SIZE = 40;
constexpr WORD BMP_SIGNATURE = 0x4D42;  // "BM" read as a little-endian word
