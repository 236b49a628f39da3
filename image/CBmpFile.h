// image/CBmpFile.h: bitmap files (.bmp) to and from the CDib, which holds its image exactly as a
// bitmap file does. CDib::ReadBmp and WriteBmp come here; CImageFile reads bitmaps through it
// beside the other formats.
#pragma once

#include <cstdint>

#include "image/CDib.h"
#include "platform/CFile.h"

class CRaster;

class CBmpFile {
 public:
  // Reads one bitmap file from the file's current position (its pixel offset counts from there)
  // into *pDib. Info headers of 40, 108 and 124 bytes and top-down rows are accepted and held in
  // the one form CDib knows: a 40-byte plain-RGB header (biSize 40, biCompression 0, biHeight
  // positive), the colour table after it, rows bottom-up, exactly stride x height pixel bytes.
  // Refused: compressed pixels (BI_BITFIELDS only passes with the plain 16-bit 5-5-5 or 32-bit
  // 8-8-8 masks, whose bytes equal plain RGB), more than 256 colour entries, bit counts other
  // than 1, 4, 8, 16, 24, 32, a width or height of 0 or less, a pixel array above 4 GiB, and any
  // file too short for the headers, table and pixels it declares. Nothing is allocated beyond
  // what the file holds; no exception escapes. FALSE leaves the image empty.
  // pStatus, when given, brings a pixel limit (checked from the header, before the pixels are
  // read; the side limit of .let files is not applied) and receives the reason of a refusal.
  [[nodiscard]] static BOOL Read(CFile* pFile, CDib* pDib, CRaster* pStatus = nullptr);

  // Where the pixel array of the bitmap file at pFile's position starts (from the file's start)
  // and its length, for a file whose rows are stored bottom-up, exactly as Read holds them.
  // Reads the headers only. FALSE for anything Read refuses and for top-down rows.
  [[nodiscard]] static BOOL LocatePixels(CFile* pFile, std::uint64_t* pOffset,
                                         std::uint64_t* pSize);

  // Writes the image as a bitmap file: file header, the header block as held, the pixels.
  // FALSE when the file refused the bytes or the image is empty.
  [[nodiscard]] static BOOL Write(const CDib& dib, CFile* pFile);
};
