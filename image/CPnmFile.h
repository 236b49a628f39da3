// image/CPnmFile.h: the Netpbm formats: PBM, PGM and PPM, plain (P1, P2, P3) and raw (P4, P5,
// P6).
#pragma once

#include <cstddef>

#include "image/CRaster.h"

class CPnmFile {
 public:
  // Decodes the PBM (as grey, 1 = black), PGM (grey) or PPM (colour) held in pData (nSize
  // bytes). Samples of a maximum value other than 255 are scaled to 8 bits, rounded to nearest:
  // (v * 255 + maxval / 2) / maxval, which for 16-bit files is (v * 255 + 32767) / 65535.
  // Only the first image of a file is read. FALSE after recording why.
  [[nodiscard]] static BOOL Read(const BYTE* pData, std::size_t nSize, CRaster& raster);
};
