// image/CRaster.cpp: limits, orientation and alpha for every image-file reader.
#include "image/CRaster.h"

#include <algorithm>
#include <new>

namespace {

// A CDib keeps its pixel array's size in 32 bits; 3 bytes a pixel plus row padding.
constexpr std::uint64_t MAX_DIB_PIXELS = 0xFFFFFFFFull / 3 - 0xFFFF;

// Composites one sample over white: c * a + 255 * (1 - a), rounded to nearest.
inline BYTE OverWhite(BYTE c, BYTE a) {
  // Adding 127 before dividing by 255 rounds to nearest. Opaque alpha (a = 255) returns c
  // unchanged, and a = 0 gives white. For example, c = 0 and a = 128 gives (0 + 255 * 127 + 127) /
  // 255 = 32512 / 255, which is 127.
  return static_cast<BYTE>((c * a + 255 * (255 - a) + 127) / 255);
}

}  // namespace

// m_nMaxPixels is the smaller of the caller's limit and what a CDib can hold, so CheckPixels
// enforces both with one comparison.
CRaster::CRaster(const CImageLimits& limits)
    : m_limits(limits), m_nMaxPixels(std::min(limits.nMaxPixels, MAX_DIB_PIXELS)) {}

// Later failures still return FALSE but leave the recorded status and detail alone, so a reader
// that fails again while unwinding does not hide the first cause.
BOOL CRaster::Fail(ondrel_status nStatus, const std::string& strDetail) {
  if (m_nStatus == ONDREL_OK) {
    m_nStatus = nStatus;
    m_strDetail = strDetail;
  }
  return FALSE;
}

BOOL CRaster::CheckSize(std::uint64_t nWidth, std::uint64_t nHeight) {
  // A zero side is reported as damage rather than as a size limit, and it is checked before
  // anything else.
  if (nWidth == 0 || nHeight == 0) return Fail(ONDREL_ERR_DAMAGED, "an image of no pixels");
  const std::string strSize = std::to_string(nWidth) + " x " + std::to_string(nHeight) + " pixels";
  if (nWidth > m_limits.nMaxSide || nHeight > m_limits.nMaxSide)
    return Fail(ONDREL_ERR_TOO_LARGE, strSize + ", more than the " +
                                          std::to_string(m_limits.nMaxSide) +
                                          " a side a .let file holds");
  return CheckPixels(nWidth, nHeight);
}

BOOL CRaster::CheckPixels(std::uint64_t nWidth, std::uint64_t nHeight) {
  // Both are below 2^32 wherever this is called, so the product fits.
  if (nWidth * nHeight > m_nMaxPixels)
    return Fail(ONDREL_ERR_TOO_LARGE, OverLimitText(nWidth, nHeight, m_limits));
  return TRUE;
}

std::string CRaster::OverLimitText(std::uint64_t nWidth, std::uint64_t nHeight,
                                   const CImageLimits& limits) {
  std::string str = std::to_string(nWidth) + " x " + std::to_string(nHeight) + " pixels (" +
                    std::to_string(nWidth * nHeight) + "), more than the limit of " +
                    std::to_string(std::min(limits.nMaxPixels, MAX_DIB_PIXELS)) + " pixels";
  // When the caller's limit is already above what memory allows, raising the setting could not
  // help, so the message names the memory bound and leaves out strRaise.
  if (limits.nMaxPixels > MAX_DIB_PIXELS) return str + " an image in memory can have";
  // strRaise is appended after "; " only when it has text.
  return limits.strRaise.empty() ? str : str + "; " + limits.strRaise;
}

BOOL CRaster::CheckContent(std::uint64_t nBytes, std::uint64_t nRawBytes, std::uint64_t nMaxRatio) {
  // A ratio of 0 turns the check off. Dividing avoids the overflow a product could cause. With a
  // ratio of 100, a claim of 1000 bytes needs at least 10 bytes of data, and 1099 also needs only
  // 10 because the division rounds down.
  if (nMaxRatio == 0 || nRawBytes / nMaxRatio <= nBytes) return TRUE;
  return Fail(ONDREL_ERR_TRUNCATED, std::to_string(nBytes) + " bytes of data cannot hold " +
                                        std::to_string(nRawBytes) + " bytes of pixels");
}

BOOL CRaster::Allocate(std::uint64_t nWidth, std::uint64_t nHeight, int nChannels) {
  if (!CheckSize(nWidth, nHeight)) return FALSE;
  try {
    // The byte count is worked out in 64 bits after CheckSize has bounded the pixel count.
    m_pixels = CPageBuffer(static_cast<std::size_t>(nWidth * nHeight * nChannels), true);
  } catch (const std::exception&) {
    return Fail(ONDREL_ERR_OUT_OF_MEMORY);
  }
  m_nWidth = static_cast<int>(nWidth);
  m_nHeight = static_cast<int>(nHeight);
  m_nChannels = nChannels;
  return TRUE;
}

void CRaster::CollapseGrey() {
  if (m_nChannels != 3 && m_nChannels != 4) return;
  // With 4 channels, pixel i's RGBA at bytes 4i to 4i+3 becomes grey at 2i and alpha at 2i+1.
  const int nOut = m_nChannels - 2;
  const std::size_t nPixels = static_cast<std::size_t>(m_nWidth) * m_nHeight;
  BYTE* p = m_pixels.As<BYTE>();
  // In place, front to back: the write position never passes the read position. The bytes past
  // the new end stay allocated until the raster goes.
  for (std::size_t i = 0; i < nPixels; ++i) {
    p[i * nOut] = p[i * m_nChannels];
    if (nOut == 2) p[i * 2 + 1] = p[i * m_nChannels + 3];
  }
  m_nChannels = nOut;
}

BOOL CRaster::ToDib(CDib* pDib, bool* pbTransparent) {
  // The target is freed first, so every early return leaves it empty.
  pDib->FreeImage();
  *pbTransparent = m_bTransparent;
  const bool bGrey = m_nChannels <= 2;
  const bool bAlpha = m_nChannels == 2 || m_nChannels == 4;
  const BYTE* const pPixels = m_pixels.As<BYTE>();
  const std::size_t nBytes = static_cast<std::size_t>(m_nWidth) * m_nHeight * m_nChannels;
  if (bAlpha) {
    // Only the alpha bytes are visited, starting at the last channel and stepping a pixel at a
    // time. The scan stops at the first non-opaque pixel, or never starts when a reader has
    // already called SetTransparent.
    for (std::size_t i = m_nChannels - 1; i < nBytes && !*pbTransparent; i += m_nChannels)
      *pbTransparent = pPixels[i] != 255;
  }
  // Orientations 5 to 8 swap the axes.
  const int nOrient = m_nOrientation >= 1 && m_nOrientation <= 8 ? m_nOrientation : 1;
  const bool bSwap = nOrient >= 5;
  const int nOutW = bSwap ? m_nHeight : m_nWidth;
  const int nOutH = bSwap ? m_nWidth : m_nHeight;
  CDib dib(CSize(nOutW, nOutH), bGrey ? CM_GRAY : CM_COLOR);
  // A CDib whose size differs from the one requested is taken to mean its pixels could not be
  // allocated.
  if (dib.GetImageSize() != CSize(nOutW, nOutH)) return Fail(ONDREL_ERR_OUT_OF_MEMORY);

  const int W = m_nWidth;
  const int H = m_nHeight;
  const std::size_t nStride = dib.GetStride();
  for (int y = 0; y < nOutH; ++y) {
    // CDib rows are stored bottom-up, so upright row y is written at nOutH - 1 - y.
    BYTE* pOut = dib.GetBits() + static_cast<std::size_t>(nOutH - 1 - y) * nStride;
    for (int x = 0; x < nOutW; ++x) {
      // Where the output pixel (x, y) of the upright picture lies in the stored rows.
      int sx = x;
      int sy = y;
      // For orientation 6 with W = 4 and H = 3, the output is 3 wide and 4 tall, and output (0, 0)
      // reads the stored pixel (0, 2).
      switch (nOrient) {
        case 2:
          sx = W - 1 - x;
          break;
        case 3:
          sx = W - 1 - x;
          sy = H - 1 - y;
          break;
        case 4:
          sy = H - 1 - y;
          break;
        case 5:
          sx = y;
          sy = x;
          break;
        case 6:
          sx = y;
          sy = H - 1 - x;
          break;
        case 7:
          sx = W - 1 - y;
          sy = H - 1 - x;
          break;
        case 8:
          sx = W - 1 - y;
          sy = x;
          break;
        default:
          break;
      }
      const BYTE* p =
          pPixels + (static_cast<std::size_t>(sy) * W + static_cast<std::size_t>(sx)) * m_nChannels;
      // Colour is written blue, green, red, the reverse of the raster's order. Alpha is composited
      // over white because the CDib has no alpha.
      if (bGrey) {
        *pOut++ = bAlpha ? OverWhite(p[0], p[1]) : p[0];
      } else if (bAlpha) {
        *pOut++ = OverWhite(p[2], p[3]);
        *pOut++ = OverWhite(p[1], p[3]);
        *pOut++ = OverWhite(p[0], p[3]);
      } else {
        *pOut++ = p[2];
        *pOut++ = p[1];
        *pOut++ = p[0];
      }
    }
  }
  // The raster is no longer needed; give its memory back before the caller goes on.
  m_pixels.Reset();
  // The finished image reaches pDib only here, after every check has passed.
  pDib->Swap(dib);
  return TRUE;
}
