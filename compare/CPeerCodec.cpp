// compare/CPeerCodec.cpp: the formats' table and the pixel rows every peer reads and writes.
#include "compare/CPeerCodec.h"

#include <cstring>

#include "compare/CJp2Peer.h"
#include "compare/CJpegPeer.h"
#include "compare/CWebpPeer.h"

// Maps each format to its codec and each command-line key back to its format, tells which images
// the peers accept, and converts between an image's stored rows and the top-down RGB or grey rows
// the libraries take. Make builds a new codec on every call, and FromKey builds one for each
// listed format just to read its key. The row functions count y from the top and turn it into the
// image's bottom-up storage, so y = 0 reaches the last stored row.
std::unique_ptr<CPeerCodec> CPeerCodec::Make(EPeerFormat nFormat) {
  switch (nFormat) {
    case EPeerFormat::jpeg:
      return std::make_unique<CJpegPeer>();
    case EPeerFormat::webp:
      return std::make_unique<CWebpPeer>();
    case EPeerFormat::jp2:
      return std::make_unique<CJp2Peer>();
  }
  // Reached only for a value outside the enum's three formats.
  return nullptr;
}

const std::vector<EPeerFormat>& CPeerCodec::GetFormats() {
  static const std::vector<EPeerFormat> formats = {EPeerFormat::jpeg, EPeerFormat::webp,
                                                   EPeerFormat::jp2};
  return formats;
}

BOOL CPeerCodec::FromKey(const std::string& strKey, EPeerFormat* pFormat) {
  for (EPeerFormat nFormat : GetFormats()) {
    // A temporary codec is built for each format to read its key; on no match *pFormat is left as
    // it was.
    if (strKey == Make(nFormat)->GetKey()) {
      *pFormat = nFormat;
      return TRUE;
    }
  }
  return FALSE;
}

bool CPeerCodec::IsEncodable(const CDib& image) {
  const CSize size = image.GetImageSize();
  return size.cx > 0 && size.cy > 0 &&
         (image.GetBitCount() == 24 ||
          (image.GetBitCount() == 8 && image.GetColorMode() == CM_GRAY));
}

void CPeerCodec::ReadRgbRow(const CDib& image, int y, BYTE* pOut) {
  const CSize size = image.GetImageSize();
  // Rows are stored bottom-up, pixels as blue, green, red.
  const BYTE* pRow =
      image.GetBits() + static_cast<std::size_t>(size.cy - 1 - y) * image.GetStride();
  if (image.GetBitCount() == 8) {
    // A grey image read as colour repeats each byte three times, so grey 40 becomes 40, 40, 40.
    for (int x = 0; x < size.cx; ++x) pOut[3 * x] = pOut[3 * x + 1] = pOut[3 * x + 2] = pRow[x];
    return;
  }
  for (int x = 0; x < size.cx; ++x) {
    // Stored pixels are blue, green, red, so bytes 0 and 2 trade places and green stays.
    pOut[3 * x] = pRow[3 * x + 2];
    pOut[3 * x + 1] = pRow[3 * x + 1];
    pOut[3 * x + 2] = pRow[3 * x];
  }
}

void CPeerCodec::ReadGreyRow(const CDib& image, int y, BYTE* pOut) {
  const CSize size = image.GetImageSize();
  const BYTE* pRow =
      image.GetBits() + static_cast<std::size_t>(size.cy - 1 - y) * image.GetStride();
  // Copies exactly width bytes, one per pixel, so the image must be 8-bit.
  std::memcpy(pOut, pRow, static_cast<std::size_t>(size.cx));
}

void CPeerCodec::WriteRgbRow(CDib& out, int y, const BYTE* pRgb) {
  const CSize size = out.GetImageSize();
  BYTE* pRow = out.GetBits() + static_cast<std::size_t>(size.cy - 1 - y) * out.GetStride();
  if (out.GetBitCount() == 8) {
    for (int x = 0; x < size.cx; ++x) {
      // For R 255, G 0, B 0 this gives 76.245, stored as 76; the weights sum to 1.0, so 255, 255,
      // 255 gives 255.5 before truncation and stays within a byte.
      const double fLuma = 0.299 * pRgb[3 * x] + 0.587 * pRgb[3 * x + 1] + 0.114 * pRgb[3 * x + 2];
      pRow[x] = static_cast<BYTE>(fLuma + 0.5);
    }
    return;
  }
  for (int x = 0; x < size.cx; ++x) {
    pRow[3 * x] = pRgb[3 * x + 2];
    pRow[3 * x + 1] = pRgb[3 * x + 1];
    pRow[3 * x + 2] = pRgb[3 * x];
  }
}
