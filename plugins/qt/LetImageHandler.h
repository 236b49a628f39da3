// plugins/qt/LetImageHandler.h: reads one .let image from a device (whole, or reduced for a
// scaled size through libondrel's reduced-size decoding) and writes one (the writer's quality
// as a target PSNR).
#pragma once

#include <QImageIOHandler>
#include <QSize>

class LetImageHandler : public QImageIOHandler {
 public:
  bool canRead() const override;
  bool read(QImage* pImage) override;
  bool write(const QImage& image) override;
  QVariant option(ImageOption option) const override;
  void setOption(ImageOption option, const QVariant& value) override;
  bool supportsOption(ImageOption option) const override;

  // TRUE when the device's next bytes start a .let file: "LE", then colour mode 0 or 1.
  static bool canRead(QIODevice* pDevice);
  // The target PSNR in dB a writer's quality (0 to 100) stands for; 0 for the default, which
  // writes what ondrel-cli writes without options.
  static double QualityToPsnr(int nQuality);

 private:
  QSize m_scaledSize;
  int m_nQuality = -1;
};
