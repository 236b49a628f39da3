// image/CPngFile.h: PNG files through libpng: read into a raster, and a CDib written as PNG.
#pragma once

#include <cstddef>
#include <functional>

#include "image/CDib.h"
#include "image/CRaster.h"
#include "platform/CFile.h"

class CPngFile {
 public:
  // Decodes the PNG held in pData (nSize bytes) as libpng does by default, with 16-bit samples
  // rounded to 8 bits, low bit depths and palettes expanded (a palette of greys only stays
  // grey) and tRNS transparency as alpha. The header's size is checked against the raster's
  // limits before libpng allocates anything. FALSE after recording why in the raster.
  [[nodiscard]] static BOOL Read(const BYTE* pData, std::size_t nSize, CRaster& raster);
  // Told the share written (0.0 to 1.0) now and then; returns false to stop the write.
  using ProgressFn = std::function<bool(double fDone)>;
  // Writes a CM_COLOR image as 8-bit RGB, a CM_GRAY image as 8-bit grey, chosen for speed: each
  // row with libpng's filter heuristic, deflated at zlib's level 2. FALSE for any other image,
  // when progress asked to stop or when the file refused the bytes; no exception escapes.
  [[nodiscard]] static BOOL Write(const CDib& dib, CFile* pFile, const ProgressFn& progress = {});
};
