// image/CTiffStrips.h: what a TIFF file's strips or tiles hold, checked where libtiff does not
// look: whether they lie within the file, how many bytes they really store, and whether their
// compressed data gives exactly their rows. GUI-free; used by CTiffFile.
#pragma once

#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Types.h"

class CTiffStrips {
 public:
  // Whether some strip or tile lies (partly) past the end of the nSize bytes.
  static bool DataIsMissing(TIFF* tif, std::size_t nSize);
  // The most raw bytes one stored byte can give under a compression; 0 where there is no
  // useful bound.
  static std::uint64_t MaxRatio(std::uint16_t nCompression);
  // The bytes the strips or tiles really hold, each byte counted once however many of them
  // point at it. FALSE when one starts inside the file's header.
  static bool StoredBytes(TIFF* tif, std::size_t nSize, std::uint64_t* pnBytes);
  // Whether every strip or tile of a deflate-compressed image is one whole zlib stream giving
  // no more than its rows; *pstrWhy says what is wrong otherwise.
  static bool DeflateIsWhole(TIFF* tif, const BYTE* pData, std::size_t nSize, std::string* pstrWhy);
  // Whether no LZW or PackBits strip or tile gives more than its rows or hides damage past
  // them (TRUE for other compressions); *pstrWhy says what is wrong otherwise.
  static bool EndWithTheirRows(TIFF* tif, std::uint16_t nCompression, const BYTE* pData,
                               std::size_t nSize, std::string* pstrWhy);
};
