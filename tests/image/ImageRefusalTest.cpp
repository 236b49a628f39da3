// tests/image/ImageRefusalTest.cpp: damaged and hostile files of every kind, made at test time
// with the formats' own libraries and patched where a tool would not write them: each is refused
// with its status and its reason (the library's own words where it has them), bombs at their
// header, and nothing of them is kept. Valid files at the edges of the checks are read.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "AddressSanitizer.h"
#include "ImageEncoders.h"
#include "image/CImageFile.h"
#include "platform/ByteOrder.h"

using namespace std::string_literals;

namespace {

// --- makers -------------------------------------------------------------------------------------

// A PNG that is a header alone, claiming the given size (the chunk's CRC is right).
Bytes PngHeaderOnly(std::uint32_t nWidth, std::uint32_t nHeight, BYTE nDepth = 8,
                    BYTE nColourType = 2) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (std::uint32_t v : {nWidth, nHeight})
    for (int s = 24; s >= 0; s -= 8) b.push_back(BYTE(v >> s));
  b.insert(b.end(), {nDepth, nColourType, 0, 0, 0});
  const uLong crc = crc32(0, b.data() + 12, 17);
  for (int s = 24; s >= 0; s -= 8) b.push_back(BYTE(crc >> s));
  return b;
}

Bytes Flipped(Bytes b, std::size_t nAt, std::size_t nCount = 1) {
  for (std::size_t i = 0; i < nCount; ++i) b.at(nAt + i) ^= 0x5A;
  return b;
}

// Where the first marker of that kind starts in a JPEG (its 0xFF byte).
std::size_t JpegMarker(const Bytes& b, BYTE nMarker) {
  for (std::size_t i = 2; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == nMarker) return i;
  std::abort();
}

// The JPEG with its frame header claiming another size.
Bytes JpegClaiming(Bytes b, std::uint16_t nWidth, std::uint16_t nHeight) {
  std::size_t nSof = JpegMarker(b, 0xC0);
  b[nSof + 5] = BYTE(nHeight >> 8), b[nSof + 6] = BYTE(nHeight);
  b[nSof + 7] = BYTE(nWidth >> 8), b[nSof + 8] = BYTE(nWidth);
  return b;
}

// A valid progressive grey JPEG of 64 x 64 with one scan for the DC and one for each AC
// coefficient (64 scans), each split into a first and a refining pass when bRefine (128 scans).
Bytes JpegOfManyScans(bool bRefine) {
  std::vector<jpeg_scan_info> scans;
  const int nAl = bRefine ? 1 : 0;
  for (int k = 0; k < 64; ++k) scans.push_back({1, {0, 0, 0, 0}, k, k, 0, nAl});
  if (bRefine)
    for (int k = 0; k < 64; ++k) scans.push_back({1, {0, 0, 0, 0}, k, k, 1, 0});
  return JpegBytes(64, 64, 1, JCS_GRAYSCALE, AsBytes(Pattern(64, 64, 1)), 0, false, &scans);
}

// The values of a tag in the first directory of the little-endian TIFF the test writer makes.
struct TiffValues {
  std::size_t nAt;
  int nSize;  // 2 or 4 bytes a value
  std::uint32_t nCount;
};

TiffValues FindTiffTag(const Bytes& b, std::uint16_t nTag) {
  const std::uint32_t nIfd = GetLe32(&b[4]);
  for (std::uint32_t i = 0; i < GetLe16(&b[nIfd]); ++i) {
    const BYTE* p = &b[nIfd + 2 + 12 * i];
    if (GetLe16(p) != nTag) continue;
    const int nSize = GetLe16(p + 2) == 3 ? 2 : 4;
    const std::uint32_t nCount = GetLe32(p + 4);
    const std::size_t nAt = nCount * nSize <= 4 ? nIfd + 2 + 12 * i + 8 : GetLe32(p + 8);
    return {nAt, nSize, nCount};
  }
  std::abort();
}

std::uint32_t TiffValue(const Bytes& b, const TiffValues& v, std::uint32_t i) {
  return v.nSize == 2 ? GetLe16(&b[v.nAt + 2 * i]) : GetLe32(&b[v.nAt + 4 * i]);
}

void SetTiffValue(Bytes& b, const TiffValues& v, std::uint32_t i, std::uint32_t nValue) {
  if (v.nSize == 2)
    PutLe16(&b[v.nAt + 2 * i], std::uint16_t(nValue));
  else
    PutLe32(&b[v.nAt + 4 * i], nValue);
}

Bytes CompressedTiff(int nCompression, int nWidth = 64, int nHeight = 48, int nSamples = 3) {
  TiffLayout s;
  s.nWidth = nWidth, s.nHeight = nHeight, s.nSamples = nSamples;
  s.nPhotometric = nSamples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
  s.samples = Pattern(nWidth, nHeight, nSamples), s.nCompression = nCompression;
  return TiffBytes(s);
}

// Every byte of every strip replaced by noise, the same noise every run.
Bytes TiffWithNoiseStrips(Bytes b) {
  const TiffValues offsets = FindTiffTag(b, TIFFTAG_STRIPOFFSETS);
  const TiffValues counts = FindTiffTag(b, TIFFTAG_STRIPBYTECOUNTS);
  std::mt19937 noise(7);
  for (std::uint32_t i = 0; i < offsets.nCount; ++i)
    for (std::uint32_t n = 0; n < TiffValue(b, counts, i); ++n)
      b[TiffValue(b, offsets, i) + n] = BYTE(noise());
  return b;
}

// A few bytes flipped in the middle of the middle strip.
Bytes TiffWithFlippedStrip(Bytes b) {
  const TiffValues offsets = FindTiffTag(b, TIFFTAG_STRIPOFFSETS);
  const TiffValues counts = FindTiffTag(b, TIFFTAG_STRIPBYTECOUNTS);
  const std::uint32_t nStrip = offsets.nCount / 2;
  return Flipped(b, TiffValue(b, offsets, nStrip) + TiffValue(b, counts, nStrip) / 2, 4);
}

// Every strip pointing at the first one's bytes: a file of one strip's data claiming the
// whole image (a constant picture, so that the one strip is a few bytes).
Bytes TiffSharingOneStrip() {
  TiffLayout s;
  s.nWidth = 2000, s.nHeight = 2000, s.nSamples = 1, s.nPhotometric = PHOTOMETRIC_MINISBLACK;
  s.samples.assign(std::size_t(2000) * 2000, 90), s.nCompression = COMPRESSION_ADOBE_DEFLATE;
  Bytes b = TiffBytes(s);
  const TiffValues offsets = FindTiffTag(b, TIFFTAG_STRIPOFFSETS);
  const TiffValues counts = FindTiffTag(b, TIFFTAG_STRIPBYTECOUNTS);
  for (std::uint32_t i = 1; i < offsets.nCount; ++i) {
    SetTiffValue(b, offsets, i, TiffValue(b, offsets, 0));
    SetTiffValue(b, counts, i, TiffValue(b, counts, 0));
  }
  return b;
}

Bytes TiffWithTag(Bytes b, std::uint16_t nTag, std::uint32_t nValue) {
  const TiffValues v = FindTiffTag(b, nTag);
  for (std::uint32_t i = 0; i < v.nCount; ++i) SetTiffValue(b, v, i, nValue);
  return b;
}

// A lossy WebP of 64 x 48, its frame header patched to claim another size.
Bytes LossyWebp(std::uint16_t nWidth = 0, std::uint16_t nHeight = 0) {
  const Bytes rgb = AsBytes(Pattern(64, 48, 3));
  std::uint8_t* pOut = nullptr;
  const std::size_t nOut = WebPEncodeRGB(rgb.data(), 64, 48, 64 * 3, 50.0f, &pOut);
  Bytes b(pOut, pOut + nOut);
  WebPFree(pOut);
  // RIFF, WEBP, "VP8 " and its size, the frame tag and start code; then width and height.
  if (nWidth) PutLe16(&b[26], nWidth), PutLe16(&b[28], nHeight);
  return b;
}

// A still-image header of an animated WebP (VP8X with the animation flag) and its ANIM chunk.
Bytes AnimatedWebpHeader() {
  Bytes b = Text("RIFF");
  b.insert(b.end(), {30, 0, 0, 0});
  for (const char* p = "WEBPVP8X"; *p; ++p) b.push_back(BYTE(*p));
  b.insert(b.end(), {10, 0, 0, 0, 0x02, 0, 0, 0, 1, 0, 0, 1, 0, 0});
  for (const char* p = "ANIM"; *p; ++p) b.push_back(BYTE(*p));
  b.insert(b.end(), {6, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  return b;
}

// --- the table ----------------------------------------------------------------------------------

struct RefusalCase {
  std::string strName;
  std::function<Bytes()> file;
  ondrel_status nStatus;
  std::string strReason;     // part of the error text
  std::uint64_t nMaxPixels;  // 0: the default limit
};

void PrintTo(const RefusalCase& c, std::ostream* pOut) { *pOut << c.strName; }

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, IsRefusedWithItsReason) {
  const RefusalCase& c = GetParam();
  const Bytes data = c.file();
  CImageLimits limits;
  if (c.nMaxPixels != 0) limits.nMaxPixels = c.nMaxPixels;
  CImageFile reader(limits);
  CDib dib(CSize(3, 3), CM_COLOR);  // what a failed read must not leave behind
  EXPECT_FALSE(reader.ReadMemory(data.data(), data.size(), &dib));
  EXPECT_EQ(reader.GetStatus(), c.nStatus) << reader.GetErrorText();
  EXPECT_NE(reader.GetErrorText().find(c.strReason), std::string::npos) << reader.GetErrorText();
  EXPECT_EQ(dib.GetBits(), nullptr);
}

const char kOverLimit[] = "more than the limit of 256000000 pixels";

std::vector<RefusalCase> RefusalCases() {
  const std::uint64_t kRaised = std::uint64_t(1) << 30;
  return {
      {"empty", [] { return Bytes(); }, ONDREL_ERR_UNSUPPORTED, "not an image file Ondrel reads",
       0},
      {"text", [] { return Text("hello, world"); }, ONDREL_ERR_UNSUPPORTED, "not an image file", 0},
      {"bmp_garbage", [] { return Text("BM is not a bitmap"); }, ONDREL_ERR_TRUNCATED,
       "truncated BMP file: its pixels would start at byte", 0},
      {"bmp_bomb_at_header",
       [] {
         Bytes b = Text("BM"s + std::string(52, '\0'));
         PutLe32(&b[10], 54), PutLe32(&b[14], 40), PutLe32(&b[18], 20000), PutLe32(&b[22], 20000);
         PutLe16(&b[26], 1), PutLe16(&b[28], 24);
         return b;
       },
       ONDREL_ERR_TOO_LARGE, kOverLimit, 0},

      {"png_100000_square_header", [] { return PngHeaderOnly(100000, 100000); },
       ONDREL_ERR_TOO_LARGE, "more than the 65535 a side", 0},
      {"png_wider_than_let", [] { return PngHeaderOnly(65536, 1); }, ONDREL_ERR_TOO_LARGE,
       "65536 x 1 pixels", 0},
      // 109 KB of one-bit rows would hold it at deflate's best; refused before any of it is read.
      {"png_bomb_at_header", [] { return PngHeaderOnly(30000, 30000, 1, 0); }, ONDREL_ERR_TOO_LARGE,
       "30000 x 30000 pixels (900000000), "s + kOverLimit, 0},
      {"png_more_pixels_than_allowed", [] { return SmallPng(); }, ONDREL_ERR_TOO_LARGE,
       "more than the limit of 62 pixels", 62},
      {"png_zero_width", [] { return PngHeaderOnly(0, 5); }, ONDREL_ERR_DAMAGED, "no pixels", 0},
      {"png_header_only", [] { return PngHeaderOnly(5, 5); }, ONDREL_ERR_TRUNCATED,
       "the file ends early", 0},
      // Within a raised limit, but no deflate stream makes its rows from so few bytes.
      {"png_too_short_for_its_size", [] { return PngHeaderOnly(30000, 30000); },
       ONDREL_ERR_TRUNCATED, "cannot hold 30000 x 30000 pixels", kRaised},
      {"png_cut_in_data", [] { return Cut(SmallPng(), SmallPng().size() - 30); },
       ONDREL_ERR_TRUNCATED, "the file ends early", 0},
      {"png_damaged_data", [] { return Flipped(SmallPng(), SmallPng().size() - 20); },
       ONDREL_ERR_DAMAGED, "IDAT", 0},
      // The header's height lowered: the data holds rows past it, which libpng only warns of.
      {"png_data_for_more_rows",
       [] {
         Bytes b = SmallPng();
         PutBe32(&b[20], 4);
         PutBe32(&b[29], std::uint32_t(crc32(0, b.data() + 12, 17)));
         return b;
       },
       ONDREL_ERR_DAMAGED, "IDAT: Too much image data", 0},
      // Expanding the palette, libpng turns an index past its end to black without a word; left
      // as indices, it reports one only when it is at least two past the last entry, so an index
      // just past the end is caught by the reader itself.
      {"png_palette_index_past_the_palette",
       [] {
         PngLayout s;
         s.nWidth = 9, s.nHeight = 7, s.nColorType = PNG_COLOR_TYPE_PALETTE;
         s.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};
         s.samples.assign(9 * 7, 1);
         s.samples[40] = 200;
         return PngBytes(s);
       },
       ONDREL_ERR_DAMAGED, "IDAT: Read palette index exceeding num_palette", 0},
      {"png_interlaced_4_bit_palette_index_past_the_palette",
       [] {
         PngLayout s;
         s.nWidth = 9, s.nHeight = 7, s.nColorType = PNG_COLOR_TYPE_PALETTE, s.nBitDepth = 4;
         s.bInterlace = true;
         s.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
         s.paletteAlpha = {0, 128};
         s.samples.assign(9 * 7, 2);
         s.samples[62] = 3;
         return PngBytes(s);
       },
       ONDREL_ERR_DAMAGED, "palette index past the palette's 3 colours", 0},
      {"png_damaged_end_chunk", [] { return Flipped(SmallPng(), SmallPng().size() - 2); },
       ONDREL_ERR_DAMAGED, "IEND: CRC error", 0},

      {"jpeg_cmyk", [] { return JpegBytes(8, 8, 4, JCS_CMYK, AsBytes(Pattern(8, 8, 4))); },
       ONDREL_ERR_UNSUPPORTED, "a CMYK JPEG", 0},
      {"jpeg_cut", [] { return Cut(SmallJpeg(), SmallJpeg().size() / 2); }, ONDREL_ERR_TRUNCATED,
       "Premature end of JPEG file", 0},
      {"jpeg_progressive_cut", [] { return Cut(SmallJpeg(true), SmallJpeg(true).size() * 3 / 4); },
       ONDREL_ERR_TRUNCATED, "Premature end of JPEG file", 0},
      {"jpeg_more_pixels_than_allowed", [] { return SmallJpeg(); }, ONDREL_ERR_TOO_LARGE,
       "more than the limit of 255 pixels", 255},
      {"jpeg_no_header", [] { return Text("\xff\xd8\xff\xd9"); }, ONDREL_ERR_DAMAGED,
       "JPEG datastream contains no image", 0},
      // The data ends (an EOI marker) long before the raised height: libjpeg would fill grey.
      {"jpeg_height_raised", [] { return JpegClaiming(SmallJpeg(), 16, 2000); }, ONDREL_ERR_DAMAGED,
       "Corrupt JPEG data: premature end of data segment", 0},
      {"jpeg_marker_inside_scan",
       [] {
         Bytes b = SmallJpeg();
         const std::size_t nScan = JpegMarker(b, 0xDA) + 14;
         b[nScan + 40] = 0xFF, b[nScan + 41] = 0xD9;
         return b;
       },
       ONDREL_ERR_DAMAGED, "Corrupt JPEG data", 0},
      // Bytes after the last block's data, unused by the decoder: seen only when the file is
      // read on to its end marker, after the last row is out.
      {"jpeg_bytes_left_before_the_end",
       [] {
         Bytes b = SmallJpeg();
         b.insert(b.end() - 2, 100, 0);
         return b;
       },
       ONDREL_ERR_DAMAGED, "extraneous bytes before marker 0xd9", 0},
      {"jpeg_bomb_at_header", [] { return JpegClaiming(SmallJpeg(), 30000, 30000); },
       ONDREL_ERR_TOO_LARGE, kOverLimit, 0},
      {"jpeg_too_short_for_its_size", [] { return JpegClaiming(SmallJpeg(), 15000, 15000); },
       ONDREL_ERR_TRUNCATED, "cannot hold 15000 x 15000 pixels", 0},
      // A valid file, but past the limit on decoding work: said so, not called damaged.
      {"jpeg_128_scans", [] { return JpegOfManyScans(true); }, ONDREL_ERR_UNSUPPORTED,
       "a JPEG of more than 100 scans, more decoding work than Ondrel takes on", 0},

      {"tiff_cmyk",
       [] {
         TiffLayout s;
         s.nSamples = 4, s.nPhotometric = PHOTOMETRIC_SEPARATED;
         s.samples = {1, 2, 3, 4};
         return TiffBytes(s);
       },
       ONDREL_ERR_UNSUPPORTED, "a CMYK TIFF", 0},
      {"tiff_wider_than_let",
       [] {
         TiffLayout s;
         s.nWidth = 70000, s.nSamples = 1, s.nPhotometric = PHOTOMETRIC_MINISBLACK;
         s.samples.assign(70000, 0);
         return TiffBytes(s);
       },
       ONDREL_ERR_TOO_LARGE, "70000 x 1 pixels", 0},
      {"tiff_bomb_at_header",
       [] {
         return TiffWithTag(TiffWithTag(SmallTiff(), TIFFTAG_IMAGEWIDTH, 20000),
                            TIFFTAG_IMAGELENGTH, 20000);
       },
       ONDREL_ERR_TOO_LARGE, kOverLimit, 0},
      {"tiff_cut", [] { return Cut(SmallTiff(), 600); }, ONDREL_ERR_TRUNCATED, "", 0},
      {"tiff_header_only", [] { return Text("II*\0"s); }, ONDREL_ERR_TRUNCATED, "", 0},
      {"tiff_lzw_strips_of_noise",
       [] { return TiffWithNoiseStrips(CompressedTiff(COMPRESSION_LZW)); }, ONDREL_ERR_DAMAGED,
       "Using code not yet in table", 0},
      {"tiff_lzw_strip_cut_short",
       [] {
         Bytes b = CompressedTiff(COMPRESSION_LZW);
         const TiffValues counts = FindTiffTag(b, TIFFTAG_STRIPBYTECOUNTS);
         SetTiffValue(b, counts, 20, TiffValue(b, counts, 20) / 2);
         return b;
       },
       ONDREL_ERR_DAMAGED, "LZWDecode", 0},
      {"tiff_deflate_strip_flipped",
       [] { return TiffWithFlippedStrip(CompressedTiff(COMPRESSION_ADOBE_DEFLATE)); },
       ONDREL_ERR_DAMAGED, "strip 24: incorrect data check", 0},
      // Half the width: every strip's stream gives twice its rows, which libtiff takes for an
      // odd writer's habit and cuts, showing a sheared picture.
      {"tiff_deflate_strips_giving_too_much",
       [] {
         return TiffWithTag(CompressedTiff(COMPRESSION_ADOBE_DEFLATE), TIFFTAG_IMAGEWIDTH, 32);
       },
       ONDREL_ERR_DAMAGED, "strip 0: its deflate data gives more than its rows", 0},
      {"tiff_lzw_strips_giving_too_much",
       [] { return TiffWithTag(CompressedTiff(COMPRESSION_LZW), TIFFTAG_IMAGEWIDTH, 32); },
       ONDREL_ERR_DAMAGED, "strip 0: its LZW data gives more than its rows", 0},
      {"tiff_packbits_strips_giving_too_much",
       [] { return TiffWithTag(CompressedTiff(COMPRESSION_PACKBITS), TIFFTAG_IMAGEWIDTH, 32); },
       ONDREL_ERR_DAMAGED, "strip 0: its PackBits data gives more than its rows", 0},
      // libjpeg's complaint comes to libtiff as a warning, and libtiff fills the tile with grey.
      {"tiff_jpeg_tile_ending_early",
       [] {
         TiffLayout s;
         s.nWidth = 64, s.nHeight = 48, s.bTiled = true, s.nCompression = COMPRESSION_JPEG;
         s.samples = Pattern(64, 48, 3);
         Bytes b = TiffBytes(s);
         const TiffValues offsets = FindTiffTag(b, TIFFTAG_TILEOFFSETS);
         const TiffValues counts = FindTiffTag(b, TIFFTAG_TILEBYTECOUNTS);
         // An end marker halfway through the last tile's data, before the rows it holds.
         const std::uint32_t nLast = offsets.nCount - 1;
         const std::size_t nAt = TiffValue(b, offsets, nLast) + TiffValue(b, counts, nLast) / 2;
         b.at(nAt) = 0xFF, b.at(nAt + 1) = 0xD9;
         return b;
       },
       ONDREL_ERR_DAMAGED, "JPEGLib: Corrupt JPEG data", 0},
      {"tiff_palette_without_colour_map",
       [] {
         return TiffWithTag(CompressedTiff(COMPRESSION_NONE, 8, 8, 1), TIFFTAG_PHOTOMETRIC,
                            PHOTOMETRIC_PALETTE);
       },
       ONDREL_ERR_DAMAGED, "a palette image without a colour map", 0},
      {"tiff_strips_share_one_blob", [] { return TiffSharingOneStrip(); }, ONDREL_ERR_TRUNCATED,
       "cannot hold 4000000 bytes of pixels", 0},
      {"tiff_strips_of_no_bytes",
       [] { return TiffWithTag(CompressedTiff(COMPRESSION_NONE), TIFFTAG_STRIPBYTECOUNTS, 0); },
       ONDREL_ERR_TRUNCATED, "0 bytes of data cannot hold 9216 bytes of pixels", 0},
      {"tiff_strip_offsets_zeroed",
       [] { return TiffWithTag(CompressedTiff(COMPRESSION_NONE), TIFFTAG_STRIPOFFSETS, 0); },
       ONDREL_ERR_DAMAGED, "a strip or tile that starts inside the file's header", 0},
      // One strip would be read from the file's own header: bytes, but not pixels.
      {"tiff_one_strip_offset_zeroed",
       [] {
         Bytes b = CompressedTiff(COMPRESSION_NONE);
         SetTiffValue(b, FindTiffTag(b, TIFFTAG_STRIPOFFSETS), 5, 0);
         return b;
       },
       ONDREL_ERR_DAMAGED, "a strip or tile that starts inside the file's header", 0},
      {"tiff_strips_too_short",
       [] { return TiffWithTag(CompressedTiff(COMPRESSION_NONE), TIFFTAG_STRIPBYTECOUNTS, 100); },
       ONDREL_ERR_TRUNCATED, "4800 bytes of data cannot hold 9216 bytes of pixels", 0},

      {"webp_animated", [] { return AnimatedWebpHeader(); }, ONDREL_ERR_UNSUPPORTED,
       "an animated WebP", 0},
      {"webp_cut",
       [] {
         Bytes b = WebpLossless(9, 7, false, AsBytes(Pattern(9, 7, 3)));
         return Cut(b, b.size() - 10);
       },
       ONDREL_ERR_TRUNCATED, "where its header announces", 0},
      {"webp_bomb_at_header", [] { return LossyWebp(16383, 16383); }, ONDREL_ERR_TOO_LARGE,
       kOverLimit, 0},
      // A flat 16383 x 16383 lossless image takes about 40 bytes: the header alone is judged.
      {"webp_lossless_bomb_at_header",
       [] {
         Bytes b = WebpLossless(9, 7, false, AsBytes(Pattern(9, 7, 3)));
         // After "VP8L", its size and the signature byte: 14 bits each of width and height, less
         // one.
         const std::uint32_t nBits = GetLe32(&b[21]);
         PutLe32(&b[21], (nBits & ~0x0FFFFFFFu) | 16382u | (16382u << 14));
         return b;
       },
       ONDREL_ERR_TOO_LARGE, "16383 x 16383 pixels (268402689), "s + kOverLimit, 0},
      // Within a raised limit the 1.7 KB of data end long before 16383 x 16383 pixels do.
      {"webp_lossy_claiming_far_more", [] { return LossyWebp(16383, 16383); }, ONDREL_ERR_TRUNCATED,
       "the image data ends early", kRaised},

      {"pnm_bomb_at_header", [] { return Text("P5 20000 20000 255\n" + std::string(16, 'x')); },
       ONDREL_ERR_TOO_LARGE, kOverLimit, 0},
      {"pnm_cut", [] { return Text("P6 4 4 255\nabcdef"); }, ONDREL_ERR_TRUNCATED,
       "6 bytes of pixels where 48 are needed", 0},
      {"pnm_maxval_0", [] { return Text("P5 1 1 0\n\0"s); }, ONDREL_ERR_DAMAGED,
       "a maximum value outside 1 to 65535", 0},
      {"pnm_sample_above_maxval", [] { return Text("P2 2 1 10\n5 11\n"); }, ONDREL_ERR_DAMAGED,
       "a malformed or out-of-range sample", 0},
      // A run of digits is one number, however long: not 2 x 2.
      {"pnm_long_digit_run", [] { return Text("P5 00000000020000000002 255\nabcd"); },
       ONDREL_ERR_TOO_LARGE, "a width of 20000000002", 0},
      {"pnm_width_past_64_bits", [] { return Text("P5 18446744073709551617 3 255\n"); },
       ONDREL_ERR_TOO_LARGE, "a width of 18446744073709551617", 0},
      {"pnm_huge_maxval", [] { return Text("P5 1 1 99999999999\n\0"s); }, ONDREL_ERR_DAMAGED,
       "a maximum value of 99999999999", 0},
  };
}

INSTANTIATE_TEST_SUITE_P(Files, RefusalTest, ::testing::ValuesIn(RefusalCases()),
                         [](const auto& p) { return p.param.strName; });

// --- valid files at the edges
// ---------------------------------------------------------------------

// A PNG that stops after its last data chunk, lacking only IEND, gives its whole picture, as
// libpng reads it.
TEST(EdgeFiles, PngWithoutItsEndChunkIsRead) {
  const Bytes whole = SmallPng();
  ASSERT_EQ(std::string(whole.end() - 8, whole.end() - 4), "IEND");
  const Bytes noEnd = Cut(whole, whole.size() - 12);
  CImageFile reader;
  CDib a, b;
  ASSERT_TRUE(reader.ReadMemory(whole.data(), whole.size(), &a));
  ASSERT_TRUE(reader.ReadMemory(noEnd.data(), noEnd.size(), &b)) << reader.GetErrorText();
  EXPECT_EQ(TopDown(a), TopDown(b));
}

// libpng allocates and clears a text chunk's whole stated length before reading it. A chunk
// claiming more than the file holds is refused before that: with little memory to spare the
// refusal is the same, the file's own end, never a matter of the machine's memory.
TEST(EdgeFiles, PngChunkLongerThanTheFileIsRefusedBeforeMemoryIsTaken) {
#ifdef ONDREL_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit leaves";
#endif
  Bytes b = SmallPng();
  // After the signature and IHDR: a tEXt chunk claiming 900 MB, of which 4 bytes follow.
  const Bytes text = {0x35, 0xA4, 0xE9, 0x00, 't', 'E', 'X', 't', 'a', 0, 'b', 'c'};
  b.insert(b.begin() + 33, text.begin(), text.end());
  std::uint64_t nPages = 0;
  std::ifstream("/proc/self/statm") >> nPages;
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
  struct rlimit limit = old;
  limit.rlim_cur = nPages * std::uint64_t(sysconf(_SC_PAGESIZE)) + (64u << 20);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
  CImageFile reader;
  CDib dib;
  const BOOL bRead = reader.ReadMemory(b.data(), b.size(), &dib);
  setrlimit(RLIMIT_AS, &old);
  EXPECT_FALSE(bRead);
  EXPECT_EQ(reader.GetStatus(), ONDREL_ERR_TRUNCATED);
  EXPECT_EQ(reader.GetErrorText(), "truncated PNG file: the file ends early");
}

// Many scans are not damage: 64 (one a coefficient) are read.
TEST(EdgeFiles, JpegOfSixtyFourScansIsRead) {
  const Bytes b = JpegOfManyScans(false);
  CImageFile reader;
  CDib dib;
  ASSERT_TRUE(reader.ReadMemory(b.data(), b.size(), &dib)) << reader.GetErrorText();
  EXPECT_EQ(dib.GetImageSize(), CSize(64, 64));
}

// Raising the limit reads an image the default refuses; the limit is the only thing in the way.
TEST(EdgeFiles, RaisedLimitReadsWhatTheDefaultRefuses) {
  const Bytes b = Text("P5 20 20 255\n" + std::string(400, 'x'));
  CImageLimits limits;
  limits.nMaxPixels = 399;
  limits.strRaise = "use --max-pixels N to raise it";
  CImageFile refusing(limits);
  CDib dib;
  EXPECT_FALSE(refusing.ReadMemory(b.data(), b.size(), &dib));
  EXPECT_EQ(refusing.GetErrorText(),
            "image too large: 20 x 20 pixels (400), more than the limit of 399 pixels; use "
            "--max-pixels N to raise it");
  limits.nMaxPixels = 400;
  CImageFile reading(limits);
  EXPECT_TRUE(reading.ReadMemory(b.data(), b.size(), &dib));
}

}  // namespace
