// image/ImageTypes.h: what the image-file readers share: the kinds of file they recognise, the
// bounds a file must stay within before anything is allocated for it, and (through the one
// status vocabulary) why a read failed.
#pragma once

#include <cstdint>
#include <string>

#include "ondrel/ondrel_status.h"

// File kinds, recognised by their first bytes, never by the name.
enum class EImageFormat { unknown, bmp, png, jpeg, tiff, webp, pnm };

// The readers fail with these statuses of ondrel_status:
//   ONDREL_ERR_READ          the file itself could not be read (permissions, I/O, a device)
//   ONDREL_ERR_UNSUPPORTED   not a kind of file Ondrel reads, or a valid file of a kind the codec
//                            cannot take (CMYK, animation, more work than allowed)
//   ONDREL_ERR_TRUNCATED     the data ends before the image does, or holds too few bytes for the
//                            pixels its header claims
//   ONDREL_ERR_DAMAGED       the data is inconsistent or corrupt (the library said so)
//   ONDREL_ERR_TOO_LARGE     wider or taller than a .let file holds, or over the pixel limit
//   ONDREL_ERR_OUT_OF_MEMORY an allocation within the limits failed

// Bounds checked from a file's header before any large allocation or any decoding.
struct CImageLimits {
  // About 256 megapixels, whatever memory the machine has: every picture a camera takes fits,
  // while a small file claiming a huge size is refused before it costs anything. 16000 x 16000
  // is just inside.
  static constexpr std::uint64_t DEFAULT_MAX_PIXELS = 256000000;

  // A .let header holds width and height in 16 bits.
  std::uint32_t nMaxSide = 0xFFFF;
  // Pixels of one image.
  std::uint64_t nMaxPixels = DEFAULT_MAX_PIXELS;
  // How the user raises nMaxPixels, told with a refusal over it ("use --max-pixels N ...");
  // empty: nothing is said.
  std::string strRaise;

  // Bytes of a whole file read into memory for decoding: what the largest image allowed takes
  // uncompressed at 16 bits a sample with alpha, and room for the rest of the file.
  std::uint64_t GetMaxFileBytes() const {
    const std::uint64_t nPixels = nMaxPixels < (std::uint64_t(1) << 40) ? nMaxPixels : 1ull << 40;
    return nPixels * 8 + (std::uint64_t(64) << 20);
  }
};
