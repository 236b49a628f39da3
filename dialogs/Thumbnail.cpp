// dialogs/Thumbnail.cpp: sampled area averaging straight from the bitmap's rows.
#include "dialogs/Thumbnail.h"

#include <algorithm>
#include <vector>

#include "platform/qt/DibDraw.h"

namespace {

constexpr int kMaxTaps = 4;  // samples per output pixel and direction

// Source positions, per output pixel, spread evenly over the span it covers.
std::vector<int> Taps(int nSource, int nOutput, int i) {
  const double fStart = static_cast<double>(i) * nSource / nOutput;
  const double fSpan = static_cast<double>(nSource) / nOutput;
  const int nTaps = std::clamp(static_cast<int>(fSpan), 1, kMaxTaps);
  std::vector<int> taps;
  for (int k = 0; k < nTaps; ++k) {
    const int n = static_cast<int>(fStart + (k + 0.5) * fSpan / nTaps);
    taps.push_back(std::clamp(n, 0, nSource - 1));
  }
  return taps;
}

}  // namespace

QImage MakeThumbnail(const CDib& dib, QSize size) {
  const CSize src = dib.GetImageSize();
  if (size.isEmpty() || src.cx <= 0 || src.cy <= 0 || !dib.GetBits()) return QImage();
  const WORD nBits = dib.GetBitCount();
  const bool bDirect =
      (nBits == 24 || (nBits == 8 && dib.GetColorTable() && dib.GetColorTableEntries() >= 256)) &&
      dib.GetInfoHeader()->biCompression == 0 &&
      static_cast<unsigned long long>(dib.GetStride()) * src.cy <= dib.GetBitsSize();
  // A small image is scaled smoothly from a full conversion, which costs little at that size
  // and interpolates where the picture is larger than the image.
  constexpr long long kSmallImage = 1000000;  // pixels
  if (!bDirect || static_cast<long long>(src.cx) * src.cy <= kSmallImage) {
    const QImage image = DibToImage(dib);
    return image.isNull() ? image
                          : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }

  QImage out(size, QImage::Format_RGB32);
  std::vector<std::vector<int>> columns(size.width());
  for (int x = 0; x < size.width(); ++x) columns[x] = Taps(src.cx, size.width(), x);
  const RGBQUAD* pTable = dib.GetColorTable();
  for (int y = 0; y < size.height(); ++y) {
    const std::vector<int> rows = Taps(src.cy, size.height(), y);
    auto* pOut = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      unsigned r = 0, g = 0, b = 0, n = 0;
      for (int sy : rows) {
        // Rows are stored bottom-up.
        const BYTE* pRow =
            dib.GetBits() + static_cast<std::size_t>(src.cy - 1 - sy) * dib.GetStride();
        for (int sx : columns[x]) {
          if (nBits == 24) {
            const BYTE* p = pRow + 3 * static_cast<std::size_t>(sx);
            b += p[0];
            g += p[1];
            r += p[2];
          } else {
            const RGBQUAD& q = pTable[pRow[sx]];
            b += q.rgbBlue;
            g += q.rgbGreen;
            r += q.rgbRed;
          }
          ++n;
        }
      }
      pOut[x] = qRgb(static_cast<int>((r + n / 2) / n), static_cast<int>((g + n / 2) / n),
                     static_cast<int>((b + n / 2) / n));
    }
  }
  return out;
}
