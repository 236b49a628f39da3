// compare/CWebpPeer.cpp: libwebp's advanced interface, so that every setting is the library's
// default and written down here; decoding goes through the program's own WebP reader.
#include "compare/CWebpPeer.h"

#include <webp/encode.h>

#include <limits>

#include "image/CImageFile.h"

// Encodes lossy WebP through libwebp's config and picture objects, with only the quality changed
// from the defaults, and decodes through the program's own image reader. Encode rejects wrong
// images, wrong steps and sides over WEBP_MAX_DIMENSION, then builds a top-down RGB copy, imports
// it, and collects the file through a memory writer. Decode accepts only a 24-bit result of the
// original's size, and hands grey originals back as luma computed row by row.
int CWebpPeer::GuessKnob(const CDib&, double) const { return 50; }

BOOL CWebpPeer::Encode(const CDib& image, int nKnob, std::vector<BYTE>& out,
                       std::string* pstrError) const {
  out.clear();
  const CSize size = image.GetImageSize();
  if (!IsEncodable(image) || nKnob < GetMinKnob() || nKnob > GetMaxKnob() ||
      size.cx > WEBP_MAX_DIMENSION || size.cy > WEBP_MAX_DIMENSION) {
    if (pstrError)
      *pstrError =
          "WebP takes a 24-bit colour or 8-bit grey image of at most 16383 pixels a "
          "side, quality 0 to 100";
    return FALSE;
  }
  WebPConfig config;
  // An init failure returns FALSE without setting *pstrError.
  if (!WebPConfigInit(&config)) return FALSE;
  config.quality = static_cast<float>(nKnob);
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return FALSE;
  picture.width = size.cx;
  picture.height = size.cy;

  // The whole image as top-down RGB rows, which the picture converts to its own planes.
  std::vector<BYTE> rgb(static_cast<std::size_t>(size.cx) * 3 * static_cast<std::size_t>(size.cy));
  const std::size_t nStride = static_cast<std::size_t>(size.cx) * 3;
  // Grey images expand to three equal bytes per pixel here, since the picture is imported as RGB.
  for (int y = 0; y < size.cy; ++y) ReadRgbRow(image, y, rgb.data() + y * nStride);
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  bool bOk = WebPPictureImportRGB(&picture, rgb.data(), static_cast<int>(nStride)) != 0;
  rgb.clear();
  // The copy is released before WebPEncode, so it and the encoder's buffers are not held at once.
  rgb.shrink_to_fit();
  bOk = bOk && WebPEncode(&config, &picture) != 0;
  if (bOk) out.assign(writer.mem, writer.mem + writer.size);
  if (!bOk && pstrError)
    *pstrError = "libwebp could not encode the image (error " +
                 std::to_string(static_cast<int>(picture.error_code)) + ")";
  // The picture and writer are freed on every path that gets here, success or not.
  WebPPictureFree(&picture);
  WebPMemoryWriterClear(&writer);
  return bOk ? TRUE : FALSE;
}

BOOL CWebpPeer::Decode(const BYTE* pData, std::size_t nSize, const CDib& like, CDib& out) const {
  CDib decoded;
  CImageFile reader;
  if (!reader.ReadMemory(pData, nSize, &decoded)) return FALSE;
  const CSize size = like.GetImageSize();
  // Any decode that is not 24-bit or not like's size is refused, even for a grey original.
  if (decoded.GetImageSize() != size || decoded.GetBitCount() != 24) return FALSE;
  if (like.GetBitCount() == 24) {
    out.Swap(decoded);
    return TRUE;
  }
  CDib grey(size, CM_GRAY);
  // Catches a grey image that could not be allocated at the requested size.
  if (grey.GetImageSize() != size) return FALSE;
  std::vector<BYTE> row(static_cast<std::size_t>(size.cx) * 3);
  for (int y = 0; y < size.cy; ++y) {
    // Each decoded RGB row passes to WriteRgbRow, which stores its 0.299/0.587/0.114 luma in the
    // grey image.
    ReadRgbRow(decoded, y, row.data());
    WriteRgbRow(grey, y, row.data());
  }
  out.Swap(grey);
  return TRUE;
}
