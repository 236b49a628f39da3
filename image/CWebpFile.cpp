// image/CWebpFile.cpp: libwebp decodes straight into the raster's memory.
#include "image/CWebpFile.h"

#include <webp/decode.h>

namespace {

EImageError ErrorOf(VP8StatusCode nStatus) {
  switch (nStatus) {
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return EImageError::truncated;
    case VP8_STATUS_OUT_OF_MEMORY:
      return EImageError::noMemory;
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return EImageError::unsupported;
    default:
      return EImageError::damaged;
  }
}

}  // namespace

BOOL CWebpFile::Read(const BYTE* pData, std::size_t nSize, CRaster& raster) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return raster.Fail(EImageError::unsupported);
  VP8StatusCode nStatus = WebPGetFeatures(pData, nSize, &config.input);
  if (nStatus != VP8_STATUS_OK) return raster.Fail(ErrorOf(nStatus));
  if (config.input.has_animation) return raster.Fail(EImageError::unsupported, "an animated WebP");
  const std::uint64_t nWidth = static_cast<std::uint64_t>(config.input.width);
  const std::uint64_t nHeight = static_cast<std::uint64_t>(config.input.height);
  const int nChannels = config.input.has_alpha ? 4 : 3;
  if (!raster.Allocate(nWidth, nHeight, nChannels)) return FALSE;

  config.output.colorspace = nChannels == 4 ? MODE_RGBA : MODE_RGB;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = raster.GetRow(0);
  config.output.u.RGBA.stride = static_cast<int>(raster.GetRowBytes());
  config.output.u.RGBA.size = raster.GetRowBytes() * raster.GetHeight();
  nStatus = WebPDecode(pData, nSize, &config);
  WebPFreeDecBuffer(&config.output);
  if (nStatus != VP8_STATUS_OK) return raster.Fail(ErrorOf(nStatus));
  return TRUE;
}
