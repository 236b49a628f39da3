// platform/qt/DibDraw.cpp: CDib pixels to QImage, and drawing them.
#include "platform/qt/DibDraw.h"

#include <QPainter>
#include <cstdint>
#include <cstring>

#include "image/CReducer.h"

namespace {

// The colour table as Qt colours, padded with black to 256 entries so that an index beyond a
// short table draws black rather than whatever follows.
QVector<QRgb> ColorTable(const CDib& dib) {
  // Indexed8 pixels range over 0 to 255, so the table always has 256 entries.
  QVector<QRgb> table(256, qRgb(0, 0, 0));
  const std::vector<std::uint32_t>& palette = dib.GetPalette();
  // A palette from GetPalette takes precedence over the header's table, and its values are copied
  // in as they are; entries past 256 are ignored.
  if (!palette.empty()) {
    for (std::size_t i = 0; i < palette.size() && i < 256; ++i)
      table[static_cast<int>(i)] = palette[i];
  } else if (const RGBQUAD* pTable = dib.GetColorTable()) {
    int nEntries = dib.GetColorTableEntries();
    for (int i = 0; i < nEntries && i < 256; ++i)
      table[i] = qRgb(pTable[i].rgbRed, pTable[i].rgbGreen, pTable[i].rgbBlue);
  }
  return table;
}

}  // namespace

QImage DibToImage(const CDib& dib) {
  const BITMAPINFOHEADER* pInfo = dib.GetInfoHeader();
  // Only uncompressed bitmaps (biCompression 0) are converted.
  if (!pInfo || !dib.GetBits() || pInfo->biCompression != 0) return {};
  const int nWidth = pInfo->biWidth;
  const int nHeight = pInfo->biHeight;
  const int nBits = pInfo->biBitCount;
  // A negative height, as a top-down bitmap gives, is refused along with zero sizes.
  if (nWidth <= 0 || nHeight <= 0) return {};
  // Each row is padded to a multiple of 4 bytes: 13 pixels at 24 bits are 312 bits, (312 + 31) /
  // 32 = 10 words, so 40 bytes.
  const std::uint64_t nStride = (static_cast<std::uint64_t>(nWidth) * nBits + 31) / 32 * 4;
  // The 64-bit product keeps a huge width times height from wrapping before it is compared with
  // the buffer.
  if (nStride * static_cast<std::uint64_t>(nHeight) > dib.GetBitsSize()) return {};

  QImage::Format format;
  // 1- and 4-bit pixels are widened to one byte each below, so they share the 8-bit indexed
  // format.
  switch (nBits) {
    case 1:
    case 4:
    case 8:
      format = QImage::Format_Indexed8;
      break;
    case 16:
      format = QImage::Format_RGB555;
      break;
    case 24:
      format = QImage::Format_BGR888;
      break;
    case 32:
      format = QImage::Format_RGB32;
      break;
    default:
      return {};
  }
  QImage image(nWidth, nHeight, format);
  // A null image here means Qt could not allocate the pixels.
  if (image.isNull()) return {};
  if (format == QImage::Format_Indexed8) image.setColorTable(ColorTable(dib));

  for (int y = 0; y < nHeight; ++y) {
    // Rows are stored bottom-up, so output row y comes from source row nHeight - 1 - y.
    const BYTE* pSrc = dib.GetBits() + static_cast<std::uint64_t>(nHeight - 1 - y) * nStride;
    uchar* pDst = image.scanLine(y);
    switch (nBits) {
      case 1:
        // The most significant bit is the leftmost pixel: x = 10 reads byte 1, shifted right by 7
        // - 2 = 5.
        for (int x = 0; x < nWidth; ++x) pDst[x] = (pSrc[x >> 3] >> (7 - (x & 7))) & 1;
        break;
      case 4:
        // The high nibble comes first: x = 3 reads the low nibble of byte 1.
        for (int x = 0; x < nWidth; ++x) pDst[x] = (pSrc[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
        break;
      case 16:
        // 5-5-5 words, little-endian as Qt's format on this platform; the top bit is unused.
        for (int x = 0; x < nWidth; ++x) {
          // Assembled byte by byte, so the source row needs no 2-byte alignment.
          quint16 w = static_cast<quint16>(pSrc[2 * x] | (pSrc[2 * x + 1] << 8));
          reinterpret_cast<quint16*>(pDst)[x] = w & 0x7FFF;
        }
        break;
      case 32:
        for (int x = 0; x < nWidth; ++x) {
          const BYTE* p = pSrc + 4 * x;
          // Bytes are blue, green, red, then one ignored; qRgb makes the pixel fully opaque.
          reinterpret_cast<QRgb*>(pDst)[x] = qRgb(p[2], p[1], p[0]);
        }
        break;
      default:  // 8 and 24 bits: the row's bytes are already in Qt's order
        // Only the pixel bytes are copied, not the source padding; the QImage row has its own
        // stride.
        std::memcpy(pDst, pSrc,
                    static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nBits / 8));
        break;
    }
  }
  return image;
}

BOOL DrawDib(QPainter& painter, const CDib& dib, CPoint ptOrigin, CSize size) {
  QImage image = DibToImage(dib);
  if (image.isNull()) return FALSE;
  const QRect target(ptOrigin.x, ptOrigin.y, size.cx, size.cy);
  // save and restore keep the render hint from leaking into the caller's later drawing.
  painter.save();
  // Smoothing is turned on only when the target size differs from the image's, so a natural-size
  // drawing keeps its pixels sharp.
  const bool bStretch = size != dib.GetImageSize();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, bStretch);
  painter.drawImage(target, image);
  painter.restore();
  return TRUE;
}

CPoint CenteredOrigin(const CDib& dib, const CRect& rect) {
  CSize size = dib.GetImageSize();
  CPoint centre = rect.CenterPoint();
  return {centre.x - size.cx / 2, centre.y - size.cy / 2};
}

BOOL DrawDibCentered(QPainter& painter, const CDib& dib, const CRect& rect) {
  // Passing the image's own size keeps DrawDib from smoothing.
  return DrawDib(painter, dib, CenteredOrigin(dib, rect), dib.GetImageSize());
}

QImage StretchDib(const CDib& dib, QSize size) {
  const CSize src = dib.GetImageSize();
  if (size.isEmpty() || src.cx <= 0 || src.cy <= 0 || !dib.GetBits()) return QImage();
  constexpr long long kSmallImage = 1000000;  // pixels
  // A 1000 x 1000 image is exactly 1,000,000 pixels and still takes this whole-conversion path.
  if (!CReducer::CanRead(dib) || static_cast<long long>(src.cx) * src.cy <= kSmallImage) {
    const QImage image = DibToImage(dib);
    return image.isNull() ? image
                          : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  // MeanRows writes one 32-bit word per pixel, which is why the output is RGB32 and its stride is
  // passed as bytesPerLine / 4.
  QImage out(size, QImage::Format_RGB32);
  if (out.isNull()) return out;
  constexpr int kMaxTaps = 4;  // samples per output pixel and direction
  // The reducer is built from the source and output sizes with the cap on samples per direction.
  const CReducer reducer(src, CSize(size.width(), size.height()), kMaxTaps);
  reducer.MeanRows(dib, 0, size.height(), reinterpret_cast<std::uint32_t*>(out.bits()),
                   static_cast<std::size_t>(out.bytesPerLine()) / 4);
  return out;
}
