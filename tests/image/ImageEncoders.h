// tests/image/ImageEncoders.h: small image files made in code with the formats' own libraries,
// so each test holds exactly the file it needs (bit depth, palette, alpha, orientation, colour
// space) and the pixels it expects. Encoding errors abort: they are faults of the test.
#pragma once

// clang-format off
// First: its TRUE and FALSE must be defined before libjpeg defines its own, and jpeglib.h
// needs FILE.
#include "platform/Types.h"
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TestPaths.h"
#include "image/CDib.h"

using Bytes = std::vector<BYTE>;

// --- PNG --------------------------------------------------------------------------------------

struct PngLayout {
  int nWidth = 1;
  int nHeight = 1;
  int nColorType = PNG_COLOR_TYPE_RGB;
  int nBitDepth = 8;
  bool bInterlace = false;
  std::vector<unsigned> samples;   // row-major, samples per pixel as the colour type says
  std::vector<png_color> palette;  // PNG_COLOR_TYPE_PALETTE
  std::vector<BYTE> paletteAlpha;  // tRNS for a palette
  bool bTrnsColor = false;         // tRNS for grey or RGB: this colour is transparent
  png_color_16 trnsColor{};
};

// libpng's error callback must not return; aborting here stops the test binary with the message,
// and because it never returns, PngBytes needs no setjmp recovery point.
inline void PngAbort(png_structp, png_const_charp pszMessage) {
  std::fprintf(stderr, "test PNG encoder: %s\n", pszMessage);
  std::abort();
}

// The io pointer is the Bytes vector that PngBytes registers, and each chunk libpng emits is
// appended in order, so the vector ends holding the whole file.
inline void PngAppend(png_structp png, png_bytep p, png_size_t n) {
  auto* pOut = static_cast<Bytes*>(png_get_io_ptr(png));
  pOut->insert(pOut->end(), p, p + n);
}

// Nothing to flush, since every byte already sits in the vector.
inline void PngNoFlush(png_structp) {}

inline Bytes PngBytes(const PngLayout& layout) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngAbort, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, PngAppend, PngNoFlush);
  // Without this, libpng would reject palette indices beyond the PLTE size, and those damaged
  // files could not be written.
  png_set_check_for_invalid_index(png, 0);  // the refusal tests write damaged palette images
  // The header, PLTE and tRNS are only queued on info until png_write_info writes them, which must
  // happen before any image row.
  png_set_IHDR(png, info, layout.nWidth, layout.nHeight, layout.nBitDepth, layout.nColorType,
               layout.bInterlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!layout.palette.empty())
    png_set_PLTE(png, info, layout.palette.data(), static_cast<int>(layout.palette.size()));
  if (!layout.paletteAlpha.empty())
    png_set_tRNS(png, info, layout.paletteAlpha.data(),
                 static_cast<int>(layout.paletteAlpha.size()), nullptr);
  if (layout.bTrnsColor) {
    png_color_16 c = layout.trnsColor;
    png_set_tRNS(png, info, nullptr, 0, &c);
  }
  png_write_info(png, info);
  // Grey and palette types keep one sample a pixel: a grey level or a palette index.
  int nChannels = 1;
  switch (layout.nColorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      nChannels = 2;
      break;
    case PNG_COLOR_TYPE_RGB:
      nChannels = 3;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      nChannels = 4;
      break;
    default:
      break;
  }
  // Packs the samples into rows of the bit depth, big-endian as PNG stores them.
  const std::size_t nRowBytes = (std::size_t(layout.nWidth) * nChannels * layout.nBitDepth + 7) / 8;
  // Rows start zeroed because depths below 8 OR their samples into shared bytes.
  std::vector<Bytes> rows(layout.nHeight, Bytes(nRowBytes, 0));
  for (int y = 0; y < layout.nHeight; ++y) {
    for (int i = 0; i < layout.nWidth * nChannels; ++i) {
      // Samples are read with at(), so a vector shorter than width times height times channels
      // throws instead of reading past its end.
      const unsigned v = layout.samples.at(std::size_t(y) * layout.nWidth * nChannels + i);
      if (layout.nBitDepth == 16) {
        // Sixteen-bit samples go high byte first, so 0x1234 becomes 0x12 then 0x34.
        rows[y][2 * i] = BYTE(v >> 8);
        rows[y][2 * i + 1] = BYTE(v);
      } else if (layout.nBitDepth == 8) {
        rows[y][i] = BYTE(v);
      } else {
        const int nBit = i * layout.nBitDepth;
        // The first sample takes the high bits: at depth 2, sample 5 has nBit 10 and lands in byte
        // 1 shifted by 4, after sample 4 at shift 6. Each value must fit in nBitDepth bits.
        rows[y][nBit / 8] |= BYTE(v << (8 - layout.nBitDepth - nBit % 8));
      }
    }
  }
  std::vector<png_bytep> pointers;
  for (Bytes& row : rows) pointers.push_back(row.data());
  // png_write_image takes the whole image as row pointers, so an interlaced layout is written
  // without the caller handling passes.
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// --- JPEG -------------------------------------------------------------------------------------

// samples: row-major, nComponents a pixel, in colour space inSpace (JCS_GRAYSCALE, JCS_RGB or
// JCS_CMYK). nOrientation 0 writes no EXIF block. pScans, when given, is the scan script.
inline Bytes JpegBytes(int nWidth, int nHeight, int nComponents, J_COLOR_SPACE inSpace,
                       const std::vector<BYTE>& samples, int nOrientation = 0,
                       bool bProgressive = false,
                       const std::vector<jpeg_scan_info>* pScans = nullptr) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  // The standard error manager ends the process on a fatal error, which matches the abort-on-fault
  // rule of these helpers.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* pOut = nullptr;
  unsigned long nOut = 0;
  // libjpeg allocates the output buffer and sets pOut and nOut when compression finishes; it is
  // copied and then released with free below.
  jpeg_mem_dest(&cinfo, &pOut, &nOut);
  cinfo.image_width = nWidth;
  cinfo.image_height = nHeight;
  cinfo.input_components = nComponents;
  cinfo.in_color_space = inSpace;
  // Defaults must follow in_color_space, because jpeg_set_defaults chooses the stored colour space
  // from it; quality must come after the defaults, or they would reset it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  if (bProgressive) jpeg_simple_progression(&cinfo);
  // A given script replaces the simple progression; the caller's vector must stay alive until
  // jpeg_finish_compress.
  if (pScans) {
    cinfo.scan_info = pScans->data();
    cinfo.num_scans = static_cast<int>(pScans->size());
  }
  jpeg_start_compress(&cinfo, TRUE);
  if (nOrientation != 0) {
    // A minimal little-endian EXIF block: IFD0 with the orientation tag alone.
    const BYTE exif[] = {'E', 'x',  'i',  'f', 0,
                         0,   'I',  'I',  42,  0,
                         8,   0,    0,    0,   1,
                         0,   0x12, 0x01, 3,   0,
                         1,   0,    0,    0,   BYTE(nOrientation),
                         0,   0,    0,    0,   0,
                         0,   0};
    // Markers may only be written after jpeg_start_compress and before the first scanline.
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, sizeof(exif));
  }
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg only reads the row, so casting away const is needed just to match JSAMPROW; samples
    // must hold nWidth * nHeight * nComponents bytes.
    JSAMPROW row =
        const_cast<BYTE*>(samples.data()) + std::size_t(cinfo.next_scanline) * nWidth * nComponents;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes bytes(pOut, pOut + nOut);
  std::free(pOut);
  return bytes;
}

// --- TIFF -------------------------------------------------------------------------------------

struct TiffLayout {
  int nWidth = 1;
  int nHeight = 1;
  int nSamples = 3;
  int nBits = 8;
  int nPhotometric = PHOTOMETRIC_RGB;
  int nOrientation = ORIENTATION_TOPLEFT;
  int nExtra = 0;  // extra samples (alpha), of kind nExtraKind
  int nExtraKind = EXTRASAMPLE_UNASSALPHA;
  bool bTiled = false;                  // 16 x 16 tiles
  int nCompression = COMPRESSION_NONE;  // of the strips (one row each) or tiles
  std::vector<unsigned> samples;        // row-major, nSamples a pixel (palette indices for PALETTE)
  std::vector<std::uint16_t> colormap;  // red, green, blue runs of 1 << nBits entries each
};

inline Bytes TiffBytes(const TiffLayout& layout) {
  // libtiff opens by path here, so the image is written to a file in a temporary directory and
  // read back whole.
  TempDir dir;
  const std::string strPath = dir.File("t.tif");
  TIFF* tif = TIFFOpen(strPath.c_str(), "w");
  if (!tif) std::abort();
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, layout.nWidth);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, layout.nHeight);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.nSamples);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout.nBits);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.nPhotometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, layout.nOrientation);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, layout.nCompression);
  // The ink set marks four separated samples as CMYK.
  if (layout.nPhotometric == PHOTOMETRIC_SEPARATED) TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
  // Whatever nExtra's value, one extra sample is declared, and nSamples must already count it.
  if (layout.nExtra) {
    std::uint16_t kinds[1] = {std::uint16_t(layout.nExtraKind)};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, kinds);
  }
  if (!layout.colormap.empty()) {
    // The colormap must hold 3 << nBits entries: with nBits 4, 16 reds, then 16 greens, then 16
    // blues. It is copied because TIFFSetField takes non-const pointers.
    const std::size_t n = std::size_t(1) << layout.nBits;
    std::vector<std::uint16_t> map = layout.colormap;
    TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
  }
  const int nPerRow = layout.nWidth * layout.nSamples;
  // Packs nCount pixels of row y starting at column x0, using the same high-bits-first rule as the
  // PNG packer; it ORs bits in, so pOut must be zeroed first.
  auto pack = [&](int y, int x0, int nCount, BYTE* pOut) {
    for (int i = 0; i < nCount * layout.nSamples; ++i) {
      const unsigned v = layout.samples.at(std::size_t(y) * nPerRow + x0 * layout.nSamples + i);
      if (layout.nBits == 16) {
        const std::uint16_t w = std::uint16_t(v);
        std::memcpy(pOut + 2 * i, &w, 2);  // native order, as libtiff expects
      } else if (layout.nBits == 8) {
        pOut[i] = BYTE(v);
      } else {
        const int nBit = i * layout.nBits;
        pOut[nBit / 8] |= BYTE(v << (8 - layout.nBits - nBit % 8));
      }
    }
  };
  if (layout.bTiled) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
    // Bytes in one tile row: 3 samples of 8 bits give 48 bytes, so a tile holds 768 bytes.
    const std::size_t nTileRow = std::size_t(16) * layout.nSamples * layout.nBits / 8;
    Bytes tile(nTileRow * 16, 0);
    for (int ty = 0; ty < layout.nHeight; ty += 16)
      for (int tx = 0; tx < layout.nWidth; tx += 16) {
        // Edge tiles cover only part of the image and pack ORs bits in, so the buffer is cleared
        // before each tile.
        std::fill(tile.begin(), tile.end(), 0);
        for (int r = 0; r < 16 && ty + r < layout.nHeight; ++r)
          pack(ty + r, tx, std::min(16, layout.nWidth - tx), tile.data() + r * nTileRow);
        TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, tx, ty, 0, 0), tile.data(),
                             static_cast<tmsize_t>(tile.size()));
      }
  } else {
    // One row per strip lets each TIFFWriteScanline call fill and compress its own strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
    // Row bytes round up, so 9 one-bit samples take 2 bytes.
    Bytes row((std::size_t(nPerRow) * layout.nBits + 7) / 8);
    for (int y = 0; y < layout.nHeight; ++y) {
      std::fill(row.begin(), row.end(), 0);
      pack(y, 0, layout.nWidth, row.data());
      TIFFWriteScanline(tif, row.data(), y, 0);
    }
  }
  // Closing writes the directory and flushes the file; ReadAll must come after it.
  TIFFClose(tif);
  const std::string strData = ReadAll(strPath);
  return Bytes(strData.begin(), strData.end());
}

// --- WebP -------------------------------------------------------------------------------------

// Lossless, so the pixels come back exactly; samples are RGB or RGBA rows.
inline Bytes WebpLossless(int nWidth, int nHeight, bool bAlpha, const std::vector<BYTE>& samples) {
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  // exact keeps the RGB values under fully transparent pixels, so alpha tests get back the colours
  // they wrote.
  config.exact = 1;
  WebPPicture picture;
  WebPPictureInit(&picture);
  picture.use_argb = 1;
  picture.width = nWidth;
  picture.height = nHeight;
  // Input rows are packed with no padding, 3 or 4 bytes a pixel.
  const int nStride = nWidth * (bAlpha ? 4 : 3);
  if (!(bAlpha ? WebPPictureImportRGBA(&picture, samples.data(), nStride)
               : WebPPictureImportRGB(&picture, samples.data(), nStride)))
    std::abort();
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  // The memory writer collects the encoded bytes; they are copied out before WebPMemoryWriterClear
  // frees them.
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  if (!WebPEncode(&config, &picture)) std::abort();
  Bytes bytes(writer.mem, writer.mem + writer.size);
  WebPMemoryWriterClear(&writer);
  WebPPictureFree(&picture);
  return bytes;
}

// --- samples ---------------------------------------------------------------------------------

// The picture top-down without padding: red, green, blue for colour, one byte for grey.
inline Bytes TopDown(const CDib& dib) {
  Bytes out;
  const CSize size = dib.GetImageSize();
  const bool bColor = dib.GetColorMode() == CM_COLOR;
  for (int y = 0; y < size.cy; ++y) {
    // CDib rows are stored bottom-up in blue, green, red order, so the last stored row is read
    // first and each pixel is reversed.
    const BYTE* pRow = dib.GetBits() + std::size_t(size.cy - 1 - y) * dib.GetStride();
    for (int x = 0; x < size.cx; ++x) {
      if (bColor) {
        out.push_back(pRow[3 * x + 2]);
        out.push_back(pRow[3 * x + 1]);
        out.push_back(pRow[3 * x]);
      } else {
        out.push_back(pRow[x]);
      }
    }
  }
  return out;
}

// Scales a 16-bit sample to 8 bits with rounding: 257 gives 1 and 65535 gives 255.
inline BYTE Round16(unsigned v) { return BYTE((v * 255 + 32767) / 65535); }
// Blends a channel over white at alpha a, rounded: c 0 with a 128 gives 127.
inline BYTE OverWhite(unsigned c, unsigned a) {
  return BYTE((c * a + 255 * (255 - a) + 127) / 255);
}

inline Bytes Text(const std::string& str) { return Bytes(str.begin(), str.end()); }

// A 9 x 7 colour pattern, row-major RGB.
inline std::vector<unsigned> Pattern(int nWidth, int nHeight, int nChannels) {
  std::vector<unsigned> v;
  for (int y = 0; y < nHeight; ++y)
    for (int x = 0; x < nWidth; ++x)
      for (int c = 0; c < nChannels; ++c) v.push_back((x * 37 + y * 91 + c * 53) % 256);
  return v;
}

// Each value is narrowed to a byte, which is exact for Pattern's values below 256.
inline Bytes AsBytes(const std::vector<unsigned>& v) { return Bytes(v.begin(), v.end()); }

inline Bytes Cut(Bytes b, std::size_t n) {
  // Keeps the first n bytes; an n past the end returns the whole input.
  b.resize(std::min(n, b.size()));
  return b;
}

inline Bytes SmallPng() {
  PngLayout s;
  // A 9 x 7, 8-bit RGB image, non-interlaced, with no palette or transparency.
  s.nWidth = 9, s.nHeight = 7, s.samples = Pattern(9, 7, 3);
  return PngBytes(s);
}

inline Bytes SmallJpeg(bool bProgressive = false) {
  // A 16 x 16 RGB JPEG at quality 90 with no EXIF block, baseline unless progressive is asked for.
  return JpegBytes(16, 16, 3, JCS_RGB, AsBytes(Pattern(16, 16, 3)), 0, bProgressive);
}

inline Bytes SmallTiff(bool bTiled = false) {
  TiffLayout s;
  // 20 x 18 crosses the 16-pixel tile size both ways, so the tiled form has four tiles, three of
  // them partly filled.
  s.nWidth = 20, s.nHeight = 18, s.samples = Pattern(20, 18, 3), s.bTiled = bTiled;
  return TiffBytes(s);
}
