// image/CWebpFile.cpp: libwebp decodes straight into the raster's memory.
#include "image/CWebpFile.h"

#include <webp/decode.h>

#include <string>

#include "platform/LittleEndian.h"

namespace {

// libwebp's simple interface gives a status without words; these are its meanings.
BOOL Refuse(CRaster& raster, VP8StatusCode nStatus) {
  switch (nStatus) {
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return raster.Fail(ONDREL_ERR_TRUNCATED, "the image data ends early");
    case VP8_STATUS_OUT_OF_MEMORY:
      return raster.Fail(ONDREL_ERR_OUT_OF_MEMORY);
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return raster.Fail(ONDREL_ERR_UNSUPPORTED, "a WebP feature libwebp does not decode");
    case VP8_STATUS_INVALID_PARAM:
    case VP8_STATUS_BITSTREAM_ERROR:
    default:
      return raster.Fail(ONDREL_ERR_DAMAGED, "libwebp finds the bitstream invalid");
  }
}

}  // namespace

BOOL CWebpFile::Read(const BYTE* pData, std::size_t nSize, CRaster& raster) {
  // The RIFF header states the file's length. libwebp decodes what there is of a shorter file
  // (it is built to decode while a file arrives); here it is cut off and refused before a row
  // is decoded.
  if (nSize < 12) return raster.Fail(ONDREL_ERR_TRUNCATED, "shorter than a WebP header");
  const std::uint64_t nDeclared = std::uint64_t(GetLe32(pData + 4)) + 8;
  if (nDeclared > nSize)
    return raster.Fail(ONDREL_ERR_TRUNCATED, std::to_string(nSize) +
                                                 " bytes where its header "
                                                 "announces " +
                                                 std::to_string(nDeclared));
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return raster.Fail(ONDREL_ERR_UNSUPPORTED);
  VP8StatusCode nStatus = WebPGetFeatures(pData, nSize, &config.input);
  if (nStatus != VP8_STATUS_OK) return Refuse(raster, nStatus);
  if (config.input.has_animation) return raster.Fail(ONDREL_ERR_UNSUPPORTED, "an animated WebP");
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
  if (nStatus != VP8_STATUS_OK) return Refuse(raster, nStatus);
  return TRUE;
}
