// image/CRaster.h: the pixels a format reader decodes, before they become the CDib the codec
// takes: top-down rows of 8-bit samples, 1 (grey), 2 (grey, alpha), 3 (red, green, blue) or 4
// (red, green, blue, alpha) to a pixel. It also carries the limits the reader must respect and
// the first failure the reader met, so that every reader reports the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/CDib.h"
#include "image/ImageTypes.h"
#include "platform/CPageBuffer.h"
#include "platform/Types.h"

class CRaster {
 public:
  explicit CRaster(const CImageLimits& limits);

  // FALSE, after recording the failure, when a width x height image breaks the limits (or is
  // empty). Readers call it with the header's numbers before their library allocates anything.
  [[nodiscard]] BOOL CheckSize(std::uint64_t nWidth, std::uint64_t nHeight);
  // The pixel count alone (both sides below 2^32); FALSE after recording the failure.
  [[nodiscard]] BOOL CheckPixels(std::uint64_t nWidth, std::uint64_t nHeight);
  // FALSE, after recording a truncation, when nBytes of data cannot hold the nRawBytes a header
  // claims even at the format's best ratio nMaxRatio (raw bytes per stored byte): a stream far
  // shorter than its claim is refused before any buffer is filled for it.
  [[nodiscard]] BOOL CheckContent(std::uint64_t nBytes, std::uint64_t nRawBytes,
                                  std::uint64_t nMaxRatio);
  // CheckSize, then makes room for the pixels. They read as 0, but memory is taken only as the
  // reader writes rows, so a file whose data ends early costs what it held, not what it claimed.
  // FALSE after recording the failure.
  [[nodiscard]] BOOL Allocate(std::uint64_t nWidth, std::uint64_t nHeight, int nChannels);
  // Records the failure (the first one counts) and returns FALSE, so readers can
  // `return raster.Fail(...)`.
  BOOL Fail(ondrel_status nStatus, const std::string& strDetail = std::string());

  // Keeps only the first colour sample of each pixel (and its alpha): 3 channels become 1, 4
  // become 2. For palettes whose every entry is a grey.
  void CollapseGrey();

  // For readers that composite alpha themselves: some pixel was less than opaque.
  void SetTransparent() { m_bTransparent = true; }

  // The EXIF / TIFF orientation (1 to 8) the stored rows are in; anything else counts as 1.
  void SetOrientation(int nOrientation) { m_nOrientation = nOrientation; }
  int GetOrientation() const { return m_nOrientation; }

  int GetWidth() const { return m_nWidth; }
  int GetHeight() const { return m_nHeight; }
  int GetChannels() const { return m_nChannels; }
  std::size_t GetRowBytes() const { return static_cast<std::size_t>(m_nWidth) * m_nChannels; }
  BYTE* GetRow(int y) { return m_pixels.As<BYTE>() + static_cast<std::size_t>(y) * GetRowBytes(); }
  const CImageLimits& GetLimits() const { return m_limits; }
  std::uint64_t GetMaxPixels() const { return m_nMaxPixels; }
  ondrel_status GetStatus() const { return m_nStatus; }
  const std::string& GetDetail() const { return m_strDetail; }

  // The upright picture as a CDib: 8-bit grey with the grey ramp for 1 and 2 channels, 24-bit
  // colour for 3 and 4. Alpha is composited over white; *pbTransparent tells whether any pixel
  // was less than opaque (fully opaque alpha changes nothing). FALSE after recording the
  // failure (memory); the image is then empty.
  [[nodiscard]] BOOL ToDib(CDib* pDib, bool* pbTransparent);

  // Why a width x height image is refused under the limits' pixel count, and how to raise it.
  static std::string OverLimitText(std::uint64_t nWidth, std::uint64_t nHeight,
                                   const CImageLimits& limits);

  // 16-bit sample to 8 bits, rounded to nearest.
  static BYTE To8(std::uint32_t v) { return static_cast<BYTE>((v * 255 + 32767) / 65535); }

 private:
  CImageLimits m_limits;
  std::uint64_t m_nMaxPixels;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nChannels = 0;
  int m_nOrientation = 1;
  bool m_bTransparent = false;
  CPageBuffer m_pixels;
  ondrel_status m_nStatus = ONDREL_OK;
  std::string m_strDetail;
};
