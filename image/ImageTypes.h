// image/ImageTypes.h: what the image-file readers share: the kinds of file they recognise, why a
// read failed, and the bounds a file must stay within before anything is allocated for it.
#pragma once

#include <cstdint>

// File kinds, recognised by their first bytes, never by the name.
enum class EImageFormat { unknown, bmp, png, jpeg, tiff, webp, pnm };

// Why an image file was refused. Every reader maps its library's failures onto these.
enum class EImageError {
  none,
  cannotRead,   // the file itself could not be read (permissions, I/O)
  unknown,      // not a kind of file Ondrel reads
  truncated,    // the data ends before the image does
  damaged,      // the data is inconsistent or corrupt
  unsupported,  // a valid file of a kind the codec cannot take (CMYK, animation, ...)
  tooLarge,     // wider or taller than a .let file holds, or more pixels than memory allows
  noMemory,     // an allocation within the limits failed
};

// Bounds checked from a file's header before any large allocation.
struct CImageLimits {
  // A .let header holds width and height in 16 bits.
  std::uint32_t nMaxSide = 0xFFFF;
  // Pixels of one image. The default (0) takes a share of the machine's physical memory, so an
  // image whose decoding alone would exhaust it is refused from its header.
  std::uint64_t nMaxPixels = 0;
  // Bytes of a whole file read into memory for decoding.
  std::uint64_t nMaxFileBytes = std::uint64_t(2) << 30;
};
