// tests/image/CImageFileTest.cpp: every kind of image file into the CDib the codec takes:
// pixels as the reference libraries decode them, grey sources as grey, 16-bit rounding, alpha
// over white, orientation, and refusals of damaged, truncated, hostile and unsupported files.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "ImageEncoders.h"
#include "codec/util/CWorkers.h"
#include "image/CImageFile.h"
#include "image/CJpegFile.h"
#include "platform/ByteOrder.h"
#include "platform/CMemFile.h"

using namespace std::string_literals;

namespace {

// Passes the bytes straight to the EXIF parser, which starts at the block's identifier rather than
// at a JPEG marker.
int CJpegFileOrientation(const Bytes& b) {
  return CJpegFile::ParseExifOrientation(b.data(), b.size());
}

// One decode case. file builds the encoded bytes when the test runs, and expected holds the
// result's rows top to bottom.
struct DecodeCase {
  std::string strName;
  std::function<Bytes()> file;
  int nMode;
  int nWidth;
  int nHeight;
  Bytes expected;  // TopDown of the result
  // The expected value of IsTransparent: set only where some alpha or transparent colour was below
  // full opacity.
  bool bTransparent;
};

// Names the case by strName in test output instead of dumping the function and bytes.
void PrintTo(const DecodeCase& c, std::ostream* pOut) { *pOut << c.strName; }

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, GivesTheReferencePixels) {
  const DecodeCase& c = GetParam();
  const Bytes data = c.file();
  CImageFile reader;
  CDib dib;
  // Every case goes through the in-memory reader. On failure the error text shows why.
  ASSERT_TRUE(reader.ReadMemory(data.data(), data.size(), &dib)) << reader.GetErrorText();
  EXPECT_EQ(reader.GetStatus(), ONDREL_OK);
  EXPECT_EQ(dib.GetColorMode(), c.nMode);
  EXPECT_EQ(dib.GetImageSize(), CSize(c.nWidth, c.nHeight));
  EXPECT_EQ(TopDown(dib), c.expected);
  EXPECT_EQ(reader.IsTransparent(), c.bTransparent);
}

std::vector<DecodeCase> DecodeCases() {
  std::vector<DecodeCase> cases;
  // A 9 x 7 pattern shared by the PNG, TIFF and WebP cases, so they are held to one expectation.
  // Nine pixels per row leaves row padding in both colour and grey.
  const std::vector<unsigned> rgb = Pattern(9, 7, 3);
  const std::vector<unsigned> grey = Pattern(9, 7, 1);

  // Capture is by value: each lambda runs after DecodeCases has returned and rgb has gone.
  cases.push_back({"png_rgb8",
                   [=] {
                     PngLayout s;
                     s.nWidth = 9, s.nHeight = 7, s.samples = rgb;
                     return PngBytes(s);
                   },
                   CM_COLOR, 9, 7, AsBytes(rgb), false});
  cases.push_back({"png_rgb8_interlaced",
                   [=] {
                     PngLayout s;
                     s.nWidth = 9, s.nHeight = 7, s.samples = rgb, s.bInterlace = true;
                     return PngBytes(s);
                   },
                   CM_COLOR, 9, 7, AsBytes(rgb), false});
  cases.push_back({"png_grey8",
                   [=] {
                     PngLayout s;
                     s.nWidth = 9, s.nHeight = 7, s.samples = grey;
                     s.nColorType = PNG_COLOR_TYPE_GRAY;
                     return PngBytes(s);
                   },
                   CM_GRAY, 9, 7, AsBytes(grey), false});
  // 1-bit grey is stretched to the full range: 0 stays 0 and 1 becomes 255.
  cases.push_back({"png_grey1",
                   [] {
                     PngLayout s;
                     s.nWidth = 9, s.nColorType = PNG_COLOR_TYPE_GRAY, s.nBitDepth = 1;
                     s.samples = {0, 1, 1, 0, 1, 0, 0, 0, 1};
                     return PngBytes(s);
                   },
                   CM_GRAY,
                   9,
                   1,
                   {0, 255, 255, 0, 255, 0, 0, 0, 255},
                   false});
  // 4-bit samples scale by 255 / 15 = 17: 5 becomes 85 and 15 becomes 255.
  cases.push_back({"png_grey4",
                   [] {
                     PngLayout s;
                     s.nWidth = 3, s.nColorType = PNG_COLOR_TYPE_GRAY, s.nBitDepth = 4;
                     s.samples = {0, 5, 15};
                     return PngBytes(s);
                   },
                   CM_GRAY,
                   3,
                   1,
                   {0, 85, 255},
                   false});
  // Samples where rounding and cutting to the high byte differ.
  const std::vector<unsigned> deep = {0, 200, 32767, 32768, 33000, 65534, 65535, 128, 384};
  // One Round16 expectation serves the PNG, TIFF and PNM 16-bit cases, so they must all narrow to
  // 8 bits the same way.
  Bytes deepExpected;
  for (unsigned v : deep) deepExpected.push_back(Round16(v));
  // Nine 16-bit samples make 3 RGB pixels here, and 9 grey pixels in the next case.
  cases.push_back({"png_rgb16",
                   [=] {
                     PngLayout s;
                     s.nWidth = 3, s.nBitDepth = 16, s.samples = deep;
                     return PngBytes(s);
                   },
                   CM_COLOR, 3, 1, deepExpected, false});
  cases.push_back({"png_grey16",
                   [=] {
                     PngLayout s;
                     s.nWidth = 9, s.nBitDepth = 16, s.nColorType = PNG_COLOR_TYPE_GRAY;
                     s.samples = deep;
                     return PngBytes(s);
                   },
                   CM_GRAY, 9, 1, deepExpected, false});
  // Indices 2, 0 and 1 pick the third, first and second entries. A palette with unequal channels
  // gives a colour image.
  cases.push_back({"png_palette_colour",
                   [] {
                     PngLayout s;
                     s.nWidth = 3, s.nColorType = PNG_COLOR_TYPE_PALETTE, s.samples = {2, 0, 1};
                     s.palette = {{255, 0, 0}, {0, 255, 0}, {10, 20, 30}};
                     return PngBytes(s);
                   },
                   CM_COLOR,
                   3,
                   1,
                   {10, 20, 30, 255, 0, 0, 0, 255, 0},
                   false});
  // Every entry has equal red, green and blue, so the image comes out grey. Bit depth 2 holds
  // indices up to 3.
  cases.push_back({"png_palette_grey",
                   [] {
                     PngLayout s;
                     s.nWidth = 3, s.nColorType = PNG_COLOR_TYPE_PALETTE, s.samples = {2, 0, 1};
                     s.nBitDepth = 2;
                     s.palette = {{0, 0, 0}, {128, 128, 128}, {7, 7, 7}};
                     return PngBytes(s);
                   },
                   CM_GRAY,
                   3,
                   1,
                   {7, 0, 128},
                   false});
  // Entry 0 is fully transparent and comes out as pure white. Entry 1 at alpha 128 is blended over
  // white channel by channel.
  cases.push_back({"png_palette_alpha",
                   [] {
                     PngLayout s;
                     s.nWidth = 2, s.nColorType = PNG_COLOR_TYPE_PALETTE, s.samples = {0, 1};
                     s.palette = {{0, 0, 0}, {200, 100, 50}};
                     s.paletteAlpha = {0, 128};
                     return PngBytes(s);
                   },
                   CM_COLOR,
                   2,
                   1,
                   {255, 255, 255, OverWhite(200, 128), OverWhite(100, 128), OverWhite(50, 128)},
                   true});
  // An alpha channel that is 255 everywhere changes neither the pixels nor the transparency flag.
  cases.push_back({"png_rgba_opaque",
                   [=] {
                     PngLayout s;
                     s.nWidth = 9, s.nHeight = 7, s.nColorType = PNG_COLOR_TYPE_RGB_ALPHA;
                     for (std::size_t i = 0; i < rgb.size(); i += 3)
                       s.samples.insert(s.samples.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
                     return PngBytes(s);
                   },
                   CM_COLOR, 9, 7, AsBytes(rgb), false});
  // Alphas of 0, 128 and 255 give white, a half blend and the untouched colour.
  cases.push_back(
      {"png_rgba_transparent",
       [] {
         PngLayout s;
         s.nWidth = 3, s.nColorType = PNG_COLOR_TYPE_RGB_ALPHA;
         s.samples = {0, 0, 0, 0, 10, 20, 30, 128, 90, 80, 70, 255};
         return PngBytes(s);
       },
       CM_COLOR,
       3,
       1,
       {255, 255, 255, OverWhite(10, 128), OverWhite(20, 128), OverWhite(30, 128), 90, 80, 70},
       true});
  cases.push_back({"png_grey_alpha16",
                   [] {
                     PngLayout s;
                     s.nWidth = 2, s.nColorType = PNG_COLOR_TYPE_GRAY_ALPHA, s.nBitDepth = 16;
                     // The first pixel is grey 0 at full alpha. The second pixel's alpha is
                     // narrowed with Round16 before it is blended over white.
                     s.samples = {0, 65535, 0, 32896};
                     return PngBytes(s);
                   },
                   CM_GRAY,
                   2,
                   1,
                   {0, OverWhite(0, Round16(32896))},
                   true});
  // Samples equal to the transparent grey 7 become white, and 8 is kept. Any such match sets the
  // transparency flag.
  cases.push_back({"png_grey_trns_colour",
                   [] {
                     PngLayout s;
                     s.nWidth = 3, s.nColorType = PNG_COLOR_TYPE_GRAY, s.samples = {7, 8, 7};
                     s.bTrnsColor = true;
                     s.trnsColor.gray = 7;
                     return PngBytes(s);
                   },
                   CM_GRAY,
                   3,
                   1,
                   {255, 8, 255},
                   true});

  // A comment line between the magic number and the size must be skipped.
  cases.push_back({"pnm_p6",
                   [] { return Text("P6\n# made by hand\n2 1\n255\n\x01\x02\x03\xff\xfe\xfd"); },
                   CM_COLOR,
                   2,
                   1,
                   {1, 2, 3, 255, 254, 253},
                   false});
  // The s suffix keeps the string past the embedded zero sample; a plain literal would stop there.
  cases.push_back({"pnm_p5",
                   [] { return Text("P5 3 1 255 \x00\x7f\xff"s); },
                   CM_GRAY,
                   3,
                   1,
                   {0, 127, 255},
                   false});
  // With maxval above 255, each sample takes two bytes, high byte first, as the expected 200,
  // 32768 and 65534 show.
  cases.push_back({"pnm_p5_16bit",
                   [] { return Text("P5 3 1 65535\n\x00\xc8\x80\x00\xff\xfe"s); },
                   CM_GRAY,
                   3,
                   1,
                   {Round16(200), Round16(32768), Round16(65534)},
                   false});
  // Samples are rescaled to 0..255 with rounding: 500 gives (127500 + 500) / 1000 = 128.
  cases.push_back({"pnm_p2_maxval_1000",
                   [] { return Text("P2\n3 1\n1000\n0 500 1000\n"); },
                   CM_GRAY,
                   3,
                   1,
                   {0, BYTE((500 * 255 + 500) / 1000), 255},
                   false});
  // A comment inside the sample data is skipped as well.
  cases.push_back({"pnm_p3",
                   [] { return Text("P3 1 2 255\n1 2 3\n# comment\n4 5 6"); },
                   CM_COLOR,
                   1,
                   2,
                   {1, 2, 3, 4, 5, 6},
                   false});
  // In plain bitmaps a 1 is black, and digits may run together as "101".
  cases.push_back({"pnm_p1",
                   [] { return Text("P1\n3 2\n101\n0 1 0\n"); },
                   CM_GRAY,
                   3,
                   2,
                   {0, 255, 0, 255, 0, 255},
                   false});
  // Raw bitmaps pack 8 pixels per byte, with a set bit meaning black. Ten pixels take two bytes,
  // and the last six bits of the second byte are unused.
  cases.push_back({"pnm_p4",
                   [] { return Text("P4\n10 1\n\xa0\x40"s); },
                   CM_GRAY,
                   10,
                   1,
                   {0, 255, 0, 255, 255, 255, 255, 255, 255, 0},
                   false});

  cases.push_back({"tiff_rgb8",
                   [=] {
                     TiffLayout s;
                     s.nWidth = 9, s.nHeight = 7, s.samples = rgb;
                     return TiffBytes(s);
                   },
                   CM_COLOR, 9, 7, AsBytes(rgb), false});
  cases.push_back({"tiff_grey8",
                   [=] {
                     TiffLayout s;
                     s.nWidth = 9, s.nHeight = 7, s.nSamples = 1, s.samples = grey;
                     s.nPhotometric = PHOTOMETRIC_MINISBLACK;
                     return TiffBytes(s);
                   },
                   CM_GRAY, 9, 7, AsBytes(grey), false});
  // MinIsWhite inverts each sample: 100 becomes 255 - 100 = 155.
  cases.push_back({"tiff_grey8_miniswhite",
                   [] {
                     TiffLayout s;
                     s.nWidth = 3, s.nSamples = 1, s.samples = {0, 100, 255};
                     s.nPhotometric = PHOTOMETRIC_MINISWHITE;
                     return TiffBytes(s);
                   },
                   CM_GRAY,
                   3,
                   1,
                   {255, 155, 0},
                   false});
  cases.push_back({"tiff_grey16",
                   [=] {
                     TiffLayout s;
                     s.nWidth = 9, s.nSamples = 1, s.nBits = 16, s.samples = deep;
                     s.nPhotometric = PHOTOMETRIC_MINISBLACK;
                     return TiffBytes(s);
                   },
                   CM_GRAY, 9, 1, deepExpected, false});
  // Tiles must give the same pixels as strips for the same samples.
  cases.push_back({"tiff_grey16_tiled",
                   [=] {
                     TiffLayout s;
                     s.nWidth = 9, s.nSamples = 1, s.nBits = 16, s.samples = deep;
                     s.nPhotometric = PHOTOMETRIC_MINISBLACK, s.bTiled = true;
                     return TiffBytes(s);
                   },
                   CM_GRAY, 9, 1, deepExpected, false});
  cases.push_back({"tiff_rgb16_tiled",
                   [=] {
                     TiffLayout s;
                     s.nWidth = 3, s.nBits = 16, s.samples = deep, s.bTiled = true;
                     return TiffBytes(s);
                   },
                   CM_COLOR, 3, 1, deepExpected, false});
  // The colour map lists all reds, then all greens, then all blues, two entries each for 1 bit.
  // Entry 0 is (65535, 0, 0) and entry 1 is (0, 32896, 65535), which narrows to (0, 128, 255).
  // Samples 1 and 0 then give the expected bytes.
  cases.push_back({"tiff_palette_colour",
                   [] {
                     TiffLayout s;
                     s.nWidth = 2, s.nSamples = 1, s.nBits = 1, s.samples = {1, 0};
                     s.nPhotometric = PHOTOMETRIC_PALETTE;
                     s.colormap = {65535, 0, 0, 32896, 0, 65535};
                     return TiffBytes(s);
                   },
                   CM_COLOR,
                   2,
                   1,
                   {0, 128, 255, 255, 0, 0},
                   false});
  // Both entries have equal channels, black and white, so the result is grey. Samples 1 and 0 give
  // 255 and 0.
  cases.push_back({"tiff_palette_grey",
                   [] {
                     TiffLayout s;
                     s.nWidth = 2, s.nSamples = 1, s.nBits = 1, s.samples = {1, 0};
                     s.nPhotometric = PHOTOMETRIC_PALETTE;
                     s.colormap = {0, 65535, 0, 65535, 0, 65535};
                     return TiffBytes(s);
                   },
                   CM_GRAY,
                   2,
                   1,
                   {255, 0},
                   false});
  // nExtra marks the fourth sample as unassociated alpha. The second pixel's alpha of 0 turns it
  // white.
  cases.push_back({"tiff_rgba_unassociated",
                   [] {
                     TiffLayout s;
                     s.nWidth = 2, s.nSamples = 4, s.nExtra = 1;
                     s.samples = {10, 20, 30, 255, 200, 100, 0, 0};
                     return TiffBytes(s);
                   },
                   CM_COLOR,
                   2,
                   1,
                   {10, 20, 30, 255, 255, 255},
                   true});

  // Two RGBA pixels; the second has alpha 0 and must come out white.
  const Bytes rgba = {1, 2, 3, 255, 4, 5, 6, 0};
  cases.push_back({"webp_lossless_rgb", [=] { return WebpLossless(9, 7, false, AsBytes(rgb)); },
                   CM_COLOR, 9, 7, AsBytes(rgb), false});
  cases.push_back({"webp_lossless_rgba",
                   [=] { return WebpLossless(2, 1, true, rgba); },
                   CM_COLOR,
                   2,
                   1,
                   {1, 2, 3, 255, 255, 255},
                   true});
  return cases;
}

// Test names come from strName, so a failing format is named in the output.
INSTANTIATE_TEST_SUITE_P(Formats, DecodeTest, ::testing::ValuesIn(DecodeCases()),
                         [](const auto& p) { return p.param.strName; });

// --- orientation ------------------------------------------------------------------------------

// The upright picture of a 3 x 2 grey image stored in orientation n, as the EXIF and TIFF
// definitions give it: stored rows "a b c / d e f".
struct OrientCase {
  // The orientation value written into the TIFF.
  int nOrientation;
  int nWidth;
  // Orientations 5 to 8 swap the axes, so the upright picture is 2 x 3.
  int nHeight;
  // The upright rows top to bottom, one letter per pixel.
  Bytes upright;
};

void PrintTo(const OrientCase& c, std::ostream* pOut) { *pOut << "orientation " << c.nOrientation; }

class OrientationTest : public ::testing::TestWithParam<OrientCase> {};

TEST_P(OrientationTest, TiffTagGivesTheUprightPicture) {
  const OrientCase& c = GetParam();
  TiffLayout s;
  s.nWidth = 3, s.nHeight = 2, s.nSamples = 1, s.nPhotometric = PHOTOMETRIC_MINISBLACK;
  // Letters serve as grey samples so each upright picture can be spelled as text.
  s.samples = {'a', 'b', 'c', 'd', 'e', 'f'};
  s.nOrientation = c.nOrientation;
  const Bytes data = TiffBytes(s);
  CImageFile reader;
  CDib dib;
  ASSERT_TRUE(reader.ReadMemory(data.data(), data.size(), &dib)) << reader.GetErrorText();
  EXPECT_EQ(dib.GetImageSize(), CSize(c.nWidth, c.nHeight));
  EXPECT_EQ(TopDown(dib), c.upright);
}

// Each case names the upright reading of the stored rows "abc" and "def".
INSTANTIATE_TEST_SUITE_P(
    AllEight, OrientationTest,
    ::testing::Values(OrientCase{1, 3, 2, Text("abcdef")},   // as stored
                      OrientCase{2, 3, 2, Text("cbafed")},   // mirrored left to right
                      OrientCase{3, 3, 2, Text("fedcba")},   // turned half round
                      OrientCase{4, 3, 2, Text("defabc")},   // mirrored top to bottom
                      OrientCase{5, 2, 3, Text("adbecf")},   // transposed
                      OrientCase{6, 2, 3, Text("daebfc")},   // turned a quarter clockwise
                      OrientCase{7, 2, 3, Text("fcebda")},   // transversed
                      OrientCase{8, 2, 3, Text("cfbead")}),  // a quarter anticlockwise
    [](const auto& p) { return "orientation" + std::to_string(p.param.nOrientation); });

// An EXIF orientation in a JPEG turns the picture the same way: compare with the same JPEG
// data without the EXIF block, turned by the TIFF path's rule (a quarter clockwise).
TEST(JpegTest, ExifOrientationIsApplied) {
  std::vector<BYTE> rgb = AsBytes(Pattern(16, 8, 3));
  CImageFile reader;
  CDib plain, turned;
  const Bytes plainFile = JpegBytes(16, 8, 3, JCS_RGB, rgb);
  // The last argument adds an EXIF orientation of 6. Both files carry the same pixel data, so
  // their decoded pixels can be compared exactly despite lossy coding.
  const Bytes turnedFile = JpegBytes(16, 8, 3, JCS_RGB, rgb, 6);
  ASSERT_TRUE(reader.ReadMemory(plainFile.data(), plainFile.size(), &plain));
  ASSERT_TRUE(reader.ReadMemory(turnedFile.data(), turnedFile.size(), &turned));
  // The 16 x 8 picture turned a quarter is 8 wide and 16 tall.
  ASSERT_EQ(turned.GetImageSize(), CSize(8, 16));
  const Bytes a = TopDown(plain);
  const Bytes b = TopDown(turned);
  // Turned pixel (x, y) equals plain pixel (y, 7 - x). The turned top-left therefore comes from
  // the plain bottom-left, as a clockwise turn requires.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(b[(y * 8 + x) * 3 + c], a[((7 - x) * 16 + y) * 3 + c]) << x << "," << y;
}

TEST(JpegTest, GreyJpegTakesTheGreyPathAndColourTheColourPath) {
  const Bytes grey = JpegBytes(8, 8, 1, JCS_GRAYSCALE, AsBytes(Pattern(8, 8, 1)));
  const Bytes colour = JpegBytes(8, 8, 3, JCS_RGB, AsBytes(Pattern(8, 8, 3)), 0, true);
  CImageFile reader;
  CDib dib;
  ASSERT_TRUE(reader.ReadMemory(grey.data(), grey.size(), &dib));
  EXPECT_EQ(dib.GetColorMode(), CM_GRAY);
  // Grey and colour JPEGs are both recognised as JPEG; only the colour mode differs.
  EXPECT_EQ(reader.GetFormat(), EImageFormat::jpeg);
  ASSERT_TRUE(reader.ReadMemory(colour.data(), colour.size(), &dib));
  EXPECT_EQ(dib.GetColorMode(), CM_COLOR);
}

TEST(ExifTest, MalformedBlocksMeanUpright) {
  const Bytes good = {'E', 'x', 'i',  'f',  0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
                      0,   1,   0x01, 0x12, 0, 3, 0,   0,   0, 1,  0, 8, 0, 0};
  // The intact block must give its stored value, so the fall-back to 1 below is known to come from
  // each patch.
  EXPECT_EQ(CJpegFileOrientation(good), 8);
  // IFD offset past the end, wrong type, more than one value, out-of-range value.
  for (auto patch : std::vector<std::pair<int, BYTE>>{{13, 200}, {19, 4}, {23, 2}, {25, 9}}) {
    Bytes bad = good;
    bad[patch.first] = patch.second;
    EXPECT_EQ(CJpegFileOrientation(bad), 1) << patch.first;
  }
  // Every cut of the block, down to no bytes at all, must fall back to upright.
  for (std::size_t n = 0; n < good.size(); ++n)
    EXPECT_EQ(CJpegFileOrientation(Bytes(good.begin(), good.begin() + n)), 1) << n;
}

// Every prefix of a good file either fails with a reason or gives exactly the full file's
// picture: a cut file never shows made-up pixels.
struct GoodFile {
  std::string strName;
  std::function<Bytes()> file;
};

void PrintTo(const GoodFile& c, std::ostream* pOut) { *pOut << c.strName; }

class TruncationTest : public ::testing::TestWithParam<GoodFile> {};

// Every proper prefix is tried, from no bytes up to all but the last.
TEST_P(TruncationTest, EveryPrefixFailsOrGivesTheWholePicture) {
  const Bytes full = GetParam().file();
  CImageFile reader;
  CDib whole;
  ASSERT_TRUE(reader.ReadMemory(full.data(), full.size(), &whole)) << reader.GetErrorText();
  const Bytes expected = TopDown(whole);
  int nFailed = 0;
  for (std::size_t n = 0; n < full.size(); ++n) {
    CDib dib;
    if (reader.ReadMemory(full.data(), n, &dib)) {
      // A prefix that still decodes is accepted only if it gives exactly the whole picture.
      ASSERT_EQ(TopDown(dib), expected) << "prefix of " << n << " bytes";
    } else {
      // A failed read must also leave a status other than OK.
      ASSERT_NE(reader.GetStatus(), ONDREL_OK);
      ++nFailed;
    }
  }
  // Requires most prefixes to fail, so truncation is really detected and not mostly passed over.
  EXPECT_GT(nFailed, static_cast<int>(full.size()) / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, TruncationTest,
    ::testing::Values(GoodFile{"png", SmallPng}, GoodFile{"jpeg", [] { return SmallJpeg(); }},
                      GoodFile{"jpeg_progressive", [] { return SmallJpeg(true); }},
                      GoodFile{"tiff_strips", [] { return SmallTiff(); }},
                      GoodFile{"tiff_tiles", [] { return SmallTiff(true); }},
                      GoodFile{"webp",
                               [] { return WebpLossless(9, 7, true, AsBytes(Pattern(9, 7, 4))); }},
                      GoodFile{"pnm_raw", [] { return Text("P6 2 2 255\n123456789abc"); }}),
    [](const auto& p) { return p.param.strName; });

// --- recognising and writing ------------------------------------------------------------------

TEST(CImageFileTest, KindIsRecognisedByContentAlone) {
  // Near misses must stay unknown: a RIFF form other than WEBP, an unused P digit, a P followed by
  // a non-digit, and two letters that are not the bitmap signature.
  const std::vector<std::pair<Bytes, EImageFormat>> cases = {
      {SmallPng(), EImageFormat::png},
      {SmallJpeg(), EImageFormat::jpeg},
      {Text("MM\0*"s), EImageFormat::tiff},
      {Text("II*\0"s), EImageFormat::tiff},
      {Text("II+\0"s), EImageFormat::tiff},
      {Text("RIFF\x10\0\0\0WEBPVP8L"s), EImageFormat::webp},
      {Text("RIFF\x10\0\0\0WAVEfmt "s), EImageFormat::unknown},
      {Text("P6\n"), EImageFormat::pnm},
      {Text("P7\n"), EImageFormat::unknown},
      {Text("P5#"), EImageFormat::pnm},
      {Text("Pa"), EImageFormat::unknown},
      {Text("BM"), EImageFormat::bmp},
      {Text("LE"), EImageFormat::unknown},
  };
  // On failure, up to the first four bytes label the case.
  for (const auto& c : cases)
    EXPECT_EQ(CImageFile::Sniff(c.first.data(), c.first.size()), c.second)
        << std::string(c.first.begin(), c.first.begin() + std::min<std::size_t>(4, c.first.size()));
}

// Only the last extension counts, in any case. Anything else, including a bare name with no dot,
// is written as a bitmap.
TEST(CImageFileTest, WriteFormatFollowsTheExtension) {
  EXPECT_EQ(CImageFile::GetWriteFormat("a/b.png"), EImageFormat::png);
  EXPECT_EQ(CImageFile::GetWriteFormat("B.PNG"), EImageFormat::png);
  EXPECT_EQ(CImageFile::GetWriteFormat("b.bmp"), EImageFormat::bmp);
  EXPECT_EQ(CImageFile::GetWriteFormat("b.png.out"), EImageFormat::bmp);
  EXPECT_EQ(CImageFile::GetWriteFormat("png"), EImageFormat::bmp);
}

TEST(CImageFileTest, PngWrittenReadsBackToTheSamePixels) {
  for (int nMode : {CM_COLOR, CM_GRAY}) {
    CDib dib(CSize(13, 5), nMode);
    // BYTE(i * 7) wraps modulo 256, so every byte position gets a value.
    for (DWORD i = 0; i < dib.GetBitsSize(); ++i) dib.GetBits()[i] = BYTE(i * 7);
    CMemFile file;
    ASSERT_TRUE(CImageFile::Write(dib, &file, EImageFormat::png));
    CImageFile reader;
    CDib back;
    ASSERT_TRUE(reader.ReadMemory(file.GetData().data(), file.GetData().size(), &back));
    EXPECT_EQ(reader.GetFormat(), EImageFormat::png);
    EXPECT_EQ(back.GetColorMode(), nMode);
    EXPECT_EQ(TopDown(back), TopDown(dib));
  }
}

// Large images are deflated in bands of rows on the workers. Pictures several bands tall, with
// smooth runs and noise so every filter gets chosen somewhere, must read back exactly through
// libpng (which checks each chunk's CRC and the stream's Adler-32), and the file must not
// depend on how many workers wrote it.
TEST(CImageFileTest, PngInBandsReadsBackAndIsTheSameOnAnyWorkerCount) {
  // The destructor resets the worker count even when an ASSERT leaves the test early.
  struct Restore {
    ~Restore() { CWorkers::SetCount(0); }
  } restore;
  // Colour 4096 x 260 and grey 2048 x 1100: each picture spans several bands.
  for (auto [nMode, cx, cy] : {std::tuple{CM_COLOR, 4096, 260}, std::tuple{CM_GRAY, 2048, 1100}}) {
    CDib dib(CSize(cx, cy), nMode);
    std::uint32_t seed = 12345;
    for (int y = 0; y < cy; ++y) {
      BYTE* pRow = dib.GetBits() + static_cast<std::size_t>(y) * dib.GetStride();
      for (DWORD i = 0; i < dib.GetStride(); ++i) {
        // A fixed linear congruential seed makes the noise the same on every run and for every
        // worker count.
        seed = seed * 1103515245u + 12345u;
        const int nSmooth = (i / 3 + 2 * y) & 0xFF;
        // Bands 40 rows tall alternate between the smooth gradient and the gradient with its low
        // four bits flipped by noise.
        pRow[i] = BYTE((y / 40) % 2 == 0 ? nSmooth : nSmooth ^ (seed >> 24 & 0x0F));
      }
    }
    Bytes first;
    // The first worker count writes the reference file, and the others must match it byte for
    // byte.
    for (int nWorkers : {1, 2, 5}) {
      CWorkers::SetCount(nWorkers);
      CMemFile file;
      ASSERT_TRUE(CImageFile::Write(dib, &file, EImageFormat::png));
      const Bytes& bytes = file.GetData();
      if (first.empty()) {
        first = bytes;
        // The fixture must really span several bands: more than one data chunk.
        int nIdat = 0;
        // Walks the chunks after the 8-byte signature. Each chunk has a 4-byte big-endian length,
        // a 4-byte type, the data and a 4-byte CRC, so the next one starts 12 + length bytes on.
        for (std::size_t pos = 8; pos + 8 <= bytes.size(); pos += 12 + GetBe32(&bytes[pos]))
          nIdat += std::memcmp(&bytes[pos + 4], "IDAT", 4) == 0;
        EXPECT_GT(nIdat, 1);
        CImageFile reader;
        CDib back;
        ASSERT_TRUE(reader.ReadMemory(bytes.data(), bytes.size(), &back));
        EXPECT_EQ(back.GetColorMode(), nMode);
        EXPECT_TRUE(TopDown(back) == TopDown(dib));
      } else {
        EXPECT_TRUE(bytes == first) << nWorkers << " workers";
      }
    }
  }
}

// A file that refuses bytes the way CFile does: by raising CFileException.
class CRefusingFile : public CMemFile {
 public:
  // Every write throws, so Write must catch the exception and report failure.
  void Write(const void*, UINT) override {
    throw CFileException(CFileException::diskFull, 28, "full.png");
  }
};

TEST(CImageFileTest, PngWriteFailsCleanly) {
  CDib colour(CSize(4, 4), CM_COLOR);
  CRefusingFile full;
  EXPECT_FALSE(CImageFile::Write(colour, &full, EImageFormat::png));
  // An 8-bit image with a colour palette has no PNG form here, nor has an empty image.
  CDib palette(CSize(4, 4), CM_GRAY);
  // A non-grey entry in the colour table turns the image into CM_NONE, as the next line checks.
  const_cast<RGBQUAD*>(palette.GetColorTable())[3].rgbRed = 200;
  ASSERT_EQ(palette.GetColorMode(), CM_NONE);
  CMemFile file;
  EXPECT_FALSE(CImageFile::Write(palette, &file, EImageFormat::png));
  EXPECT_FALSE(CImageFile::Write(CDib(), &file, EImageFormat::png));
  // JPEG is not a format Write accepts.
  EXPECT_FALSE(CImageFile::Write(colour, &file, EImageFormat::jpeg));
}

TEST(CImageFileTest, ReadsFromAFileAtItsPosition) {
  // The file's bytes after a prefix: an archive or a caller may have read part of it.
  Bytes data = Text("xyz");
  const Bytes png = SmallPng();
  data.insert(data.end(), png.begin(), png.end());
  CMemFile file(data.data(), data.size());
  BYTE skip[3];
  // The read moves the file position past the three bytes, and the image starts there.
  ASSERT_EQ(file.Read(skip, 3), 3u);
  CImageFile reader;
  CDib dib;
  // Read takes the image from the current position, not from the start of the file.
  ASSERT_TRUE(reader.Read(&file, &dib)) << reader.GetErrorText();
  EXPECT_EQ(dib.GetImageSize(), CSize(9, 7));

  CDib none;
  // A path that does not exist gives the read status, and the error text carries the system's
  // message.
  EXPECT_FALSE(reader.Read(std::string("/nonexistent/folder/x.png"), &none));
  EXPECT_EQ(reader.GetStatus(), ONDREL_ERR_READ);
  EXPECT_NE(reader.GetErrorText().find("No such file"), std::string::npos);
}

// A pipe cannot seek: the reader takes it through once (a bitmap as well as the other kinds).
TEST(CImageFileTest, ReadsFromAPipe) {
  // 19 pixels of 3 bytes make 57 bytes a row, so the bitmap has row padding.
  CDib colour(CSize(19, 11), CM_COLOR);
  for (DWORD i = 0; i < colour.GetBitsSize(); ++i) colour.GetBits()[i] = BYTE(i * 13);
  CMemFile bmp;
  ASSERT_TRUE(colour.WriteBmp(&bmp));
  for (const Bytes& bytes : {SmallPng(), SmallJpeg(), bmp.GetData()}) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // A second thread writes while the reader reads. Otherwise a file larger than the pipe's
    // buffer would block the writer forever. Closing the write end gives the reader its end of
    // file.
    std::thread writer([&bytes, fd = fds[1]] {
      std::size_t nDone = 0;
      while (nDone < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + nDone, bytes.size() - nDone);
        if (n <= 0) break;
        nDone += static_cast<std::size_t>(n);
      }
      ::close(fd);
    });
    CImageFile reader;
    CDib fromPipe;
    // The read end of the pipe is opened by its path under /proc/self/fd, so the reader gets a
    // stream it cannot seek.
    const BOOL bOk = reader.Read("/proc/self/fd/" + std::to_string(fds[0]), &fromPipe);
    // Joined only after the read, since the writer may be waiting for the reader to drain the
    // pipe.
    writer.join();
    ::close(fds[0]);
    ASSERT_TRUE(bOk) << reader.GetErrorText();
    CDib fromMemory;
    // The same bytes read from memory give the reference for the pipe result.
    ASSERT_TRUE(reader.ReadMemory(bytes.data(), bytes.size(), &fromMemory));
    EXPECT_EQ(TopDown(fromPipe), TopDown(fromMemory));
  }
}

}  // namespace
