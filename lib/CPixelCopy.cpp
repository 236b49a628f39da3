// lib/CPixelCopy.cpp: row turning and sample reordering between the codec and the caller.
#include "lib/CPixelCopy.h"

#include <cstring>

#include "ondrel/ondrel.h"

// Returns the file's own channel count for ONDREL_LAYOUT_AS_FILE, so colour stays 3 and grey stays
// 1; an unknown layout gives 0, which callers treat as an invalid argument.
int CPixelCopy::GetLayoutChannels(int nLayout, int nChannels) {
  switch (nLayout) {
    case ONDREL_LAYOUT_AS_FILE:
      return nChannels;
    case ONDREL_LAYOUT_RGB:
      return 3;
    case ONDREL_LAYOUT_RGBA:
      return 4;
    default:
      return 0;
  }
}

// Any bit count other than 24 is read as 8-bit grey.
void CPixelCopy::ToBuffer(const CDib& dib, int nLayout, BYTE* pOut, std::size_t nStride) {
  const CSize size = dib.GetImageSize();
  const bool bColor = dib.GetBitCount() == 24;
  const int nOut = GetLayoutChannels(nLayout, bColor ? 3 : 1);
  const std::size_t nWidth = static_cast<std::size_t>(size.cx);
  for (int y = 0; y < size.cy; ++y) {
    // The image's rows run bottom-up.
    const BYTE* pSrc = dib.GetBits() + static_cast<std::size_t>(size.cy - 1 - y) * dib.GetStride();
    BYTE* pDst = pOut + static_cast<std::size_t>(y) * nStride;
    // Grey into a one-sample layout needs no reordering, so each row is copied whole.
    if (!bColor && nOut == 1) {
      std::memcpy(pDst, pSrc, nWidth);
    } else if (!bColor) {
      for (std::size_t x = 0; x < nWidth; ++x, pDst += nOut) {
        pDst[0] = pDst[1] = pDst[2] = pSrc[x];
        if (nOut == 4) pDst[3] = 255;
      }
    } else {
      // The image stores each pixel as B, G, R, so stored bytes 10, 20, 30 come out as 30, 20, 10.
      for (std::size_t x = 0; x < nWidth; ++x, pSrc += 3, pDst += nOut) {
        pDst[0] = pSrc[2];
        pDst[1] = pSrc[1];
        pDst[2] = pSrc[0];
        if (nOut == 4) pDst[3] = 255;
      }
    }
  }
}

// dib is changed only by the final swap, so a failed allocation leaves it as it was.
BOOL CPixelCopy::FromBuffer(const BYTE* pIn, int nWidth, int nHeight, int nChannels,
                            std::size_t nStride, CDib& dib) {
  CDib image(CSize(nWidth, nHeight), nChannels == 3 ? CM_COLOR : CM_GRAY);
  if (image.GetImageSize() != CSize(nWidth, nHeight)) return FALSE;
  const std::size_t nRow = static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nChannels);
  for (int y = 0; y < nHeight; ++y) {
    const BYTE* pSrc = pIn + static_cast<std::size_t>(y) * nStride;
    // With a height of 4, the caller's row 0 lands in the image's row 3.
    BYTE* pDst = image.GetBits() + static_cast<std::size_t>(nHeight - 1 - y) * image.GetStride();
    if (nChannels == 1) {
      std::memcpy(pDst, pSrc, nRow);
      continue;
    }
    for (std::size_t i = 0; i < nRow; i += 3) {
      pDst[i] = pSrc[i + 2];
      pDst[i + 1] = pSrc[i + 1];
      pDst[i + 2] = pSrc[i];
    }
  }
  dib.Swap(image);
  return TRUE;
}
