// image/CJpegFile.h: JPEG files through libjpeg(-turbo).
#pragma once

#include <cstddef>

#include "image/CRaster.h"

class CJpegFile {
 public:
  // Decodes the JPEG held in pData (nSize bytes) with libjpeg's default settings (the islow
  // DCT, fancy upsampling), the pixels djpeg writes: greyscale files as grey, YCbCr and RGB
  // files as colour. CMYK and other colour spaces are refused, as are truncated or corrupt
  // entropy-coded data. The EXIF orientation is left in the raster. FALSE after recording why.
  [[nodiscard]] static BOOL Read(const BYTE* pData, std::size_t nSize, CRaster& raster);

  // The orientation (1 to 8) in an APP1 EXIF payload (from "Exif\0\0" on), 1 when it holds
  // none or the payload is malformed.
  static int ParseExifOrientation(const BYTE* pData, std::size_t nSize);
};
