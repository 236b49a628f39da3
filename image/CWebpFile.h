// image/CWebpFile.h: WebP files through libwebp.
#pragma once

#include <cstddef>

#include "image/CRaster.h"

class CWebpFile {
 public:
  // Decodes the still WebP (lossy or lossless) held in pData (nSize bytes) as libwebp does by
  // default, with its alpha when it has one. Animated files are refused. FALSE after recording
  // why.
  [[nodiscard]] static BOOL Read(const BYTE* pData, std::size_t nSize, CRaster& raster);
};
