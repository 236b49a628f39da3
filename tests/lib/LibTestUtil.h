// tests/lib/LibTestUtil.h: what the library's tests share: images as a caller holds them
// (top-down rows of R, G, B or grey, turned here independently of the library's own copy), and
// .let files in memory.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "TestImages.h"
#include "TestPaths.h"
#include "image/CDib.h"
#include "ondrel/ondrel.h"

// The pixels of an 8-bit grey or 24-bit colour image, top-down and packed.
inline std::vector<BYTE> TopDownPixels(const CDib& dib) {
  const CSize size = dib.GetImageSize();
  const int nChannels = dib.GetBitCount() / 8;
  std::vector<BYTE> out;
  for (int y = size.cy - 1; y >= 0; --y) {
    const BYTE* pRow = dib.GetBits() + static_cast<std::size_t>(y) * dib.GetStride();
    for (int x = 0; x < size.cx; ++x) {
      // Colour rows hold blue, green, red.
      for (int c = nChannels - 1; c >= 0; --c) out.push_back(pRow[x * nChannels + c]);
    }
  }
  return out;
}

// A .let file decoded at a scale with ondrel_decode: the pixels (empty on failure), the status.
struct Decoded {
  int status = -1;
  ondrel_info info{};
  std::vector<BYTE> pixels;
};

inline Decoded DecodeLet(const std::vector<BYTE>& file, int nScale = 1) {
  Decoded d;
  uint8_t* pPixels = nullptr;
  d.status = ondrel_decode(file.data(), file.size(), nScale, &pPixels, &d.info);
  if (pPixels) {
    d.pixels.assign(pPixels, pPixels + static_cast<std::size_t>(d.info.width) * d.info.height *
                                           d.info.channels);
    ondrel_free(pPixels);
  }
  return d;
}

// ondrel_encode of top-down packed pixels: the file (empty on failure) and the status.
struct Encoded {
  int status = -1;
  std::vector<BYTE> file;
  ondrel_encode_report report{};
};

inline Encoded EncodePixels(const std::vector<BYTE>& pixels, int nWidth, int nHeight, int nChannels,
                            const ondrel_encode_options* pOptions) {
  Encoded e;
  uint8_t* pOut = nullptr;
  size_t nSize = 0;
  e.status =
      ondrel_encode(pixels.data(), nWidth, nHeight, nChannels,
                    static_cast<size_t>(nWidth) * nChannels, pOptions, &pOut, &nSize, &e.report);
  if (pOut) {
    e.file.assign(pOut, pOut + nSize);
    ondrel_free(pOut);
  }
  return e;
}
