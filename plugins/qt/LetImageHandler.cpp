// plugins/qt/LetImageHandler.cpp: QImage to and from libondrel's calls.
#include "LetImageHandler.h"

#include <QIODevice>
#include <QImage>
#include <QVariant>

#include "ondrel/ondrel.h"

namespace {

// The header as far as the device has it, without consuming it.
QByteArray PeekHeader(QIODevice* pDevice) { return pDevice->peek(ONDREL_HEADER_SIZE); }

}  // namespace

// peek leaves the bytes in the device, so a later read still sees the whole file; a null device or
// one with fewer than 3 bytes available gives false.
bool LetImageHandler::canRead(QIODevice* pDevice) {
  if (!pDevice) return false;
  const QByteArray header = PeekHeader(pDevice);
  return header.size() >= 3 && header.startsWith("LE") &&
         (header.at(2) == '\0' || header.at(2) == '\1');
}

bool LetImageHandler::canRead() const {
  if (!canRead(device())) return false;
  setFormat("let");
  return true;
}

// Quality 50 gives 25 + 10 = 35 dB; 150 is held to 100, giving 45 dB; any negative quality, the
// default -1 included, gives 0.0.
double LetImageHandler::QualityToPsnr(int nQuality) {
  // 0 to 100 spread over 25 to 45 dB: from a rough picture to one hard to tell from the original.
  if (nQuality < 0) return 0.0;
  return 25.0 + 0.2 * (nQuality > 100 ? 100 : nQuality);
}

bool LetImageHandler::read(QImage* pImage) {
  // The whole rest of the device is read, since every libondrel call here takes one complete
  // buffer.
  const QByteArray data = device()->readAll();
  const auto* pData = reinterpret_cast<const uint8_t*>(data.constData());
  const size_t nSize = static_cast<size_t>(data.size());
  ondrel_info info;
  if (ondrel_get_info(pData, nSize, &info) != ONDREL_OK) return false;
  ondrel_decode_options options;
  ondrel_decode_options_init(&options);
  // An invalid or empty scaled size is ignored and the image is decoded at full size.
  if (m_scaledSize.isValid() && !m_scaledSize.isEmpty())
    options.scale_denom =
        ondrel_scale_for_size(info.width, info.height, m_scaledSize.width(), m_scaledSize.height());
  // Asking again with the options fills info with the reduced decode's size, which the QImage must
  // match.
  if (ondrel_get_output_info(pData, nSize, &options, &info) != ONDREL_OK) return false;
  // Three channels decode as RGB888, anything else as 8-bit grey; the decode writes straight into
  // the image's bits, using its bytesPerLine as row stride and sizeInBytes as the bound.
  QImage image(info.width, info.height,
               info.channels == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
  if (image.isNull()) return false;
  if (ondrel_decode_into(pData, nSize, &options, image.bits(),
                         static_cast<size_t>(image.bytesPerLine()),
                         static_cast<size_t>(image.sizeInBytes()), nullptr) != ONDREL_OK)
    return false;
  // The reduced decode covers the size asked for; the last step is Qt's own smooth scaling.
  if (m_scaledSize.isValid() && !m_scaledSize.isEmpty() && image.size() != m_scaledSize)
    image = image.scaled(m_scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  *pImage = image;
  return true;
}

bool LetImageHandler::write(const QImage& source) {
  // Grey images stay grey; everything else is written as colour (alpha is dropped).
  const bool bGrey = source.isGrayscale() && !source.hasAlphaChannel();
  const QImage image =
      source.convertToFormat(bGrey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
  if (image.isNull()) return false;
  ondrel_encode_options options;
  ondrel_encode_options_init(&options);
  // The default quality of -1 gives a target of 0.0.
  options.target_psnr = QualityToPsnr(m_nQuality);
  uint8_t* pOut = nullptr;
  size_t nSize = 0;
  ondrel_encode_report report;
  int nStatus =
      ondrel_encode(image.constBits(), image.width(), image.height(), bGrey ? 1 : 3,
                    static_cast<size_t>(image.bytesPerLine()), &options, &pOut, &nSize, &report);
  // A quality beyond what the image can reach gets the best it can.
  if (nStatus == ONDREL_ERR_UNREACHABLE && report.nearest > 0.0) {
    options.target_psnr = report.nearest - 0.005;
    nStatus =
        ondrel_encode(image.constBits(), image.width(), image.height(), bGrey ? 1 : 3,
                      static_cast<size_t>(image.bytesPerLine()), &options, &pOut, &nSize, nullptr);
  }
  // On failure nothing is written to the device.
  if (nStatus != ONDREL_OK) return false;
  const qint64 nWritten =
      device()->write(reinterpret_cast<const char*>(pOut), static_cast<qint64>(nSize));
  // The encoded buffer is freed whether or not the write succeeded.
  ondrel_free(pOut);
  // A short write counts as a failure.
  return nWritten == static_cast<qint64>(nSize);
}

QVariant LetImageHandler::option(ImageOption option) const {
  // Both answers come from the peeked header, so asking them does not consume the device.
  if (option == Size || option == ImageFormat) {
    const QByteArray header = PeekHeader(device());
    ondrel_info info;
    if (ondrel_get_info(reinterpret_cast<const uint8_t*>(header.constData()),
                        static_cast<size_t>(header.size()), &info) != ONDREL_OK)
      return {};
    if (option == Size) return QSize(info.width, info.height);
    return info.channels == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8;
  }
  // An invalid QSize until ScaledSize is set; the quality stays -1 until Quality is set.
  if (option == ScaledSize) return m_scaledSize;
  if (option == Quality) return m_nQuality;
  return {};
}

void LetImageHandler::setOption(ImageOption option, const QVariant& value) {
  // Other options are ignored; Size and ImageFormat come only from the file.
  if (option == ScaledSize) m_scaledSize = value.toSize();
  if (option == Quality) m_nQuality = value.toInt();
}

bool LetImageHandler::supportsOption(ImageOption option) const {
  return option == Size || option == ScaledSize || option == Quality || option == ImageFormat;
}
