// image/CTiffFile.h: TIFF files through libtiff.
#pragma once

#include <cstddef>

#include "image/CRaster.h"

class CTiffFile {
 public:
  // Decodes the first image of the TIFF held in pData (nSize bytes) through libtiff's RGBA
  // interface (any compression, bit depth, strips or tiles libtiff handles), except 16-bit
  // greyscale, whose samples are rounded to 8 bits here rather than cut to their high byte.
  // Grey and grey-palette images stay grey; associated or unassociated alpha is composited
  // over white. CMYK, CIE L*a*b* and other colour spaces are refused. The orientation tag is
  // left in the raster. FALSE after recording why.
  [[nodiscard]] static BOOL Read(const BYTE* pData, std::size_t nSize, CRaster& raster);
};
