// The encoder through the C interface: targets, optimise, strides, progress with cancel, and the
// options it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "LibTestUtil.h"

namespace {

struct Photo {
  std::vector<BYTE> pixels;
  int width = 0, height = 0, channels = 0;
};

// Reads the BMP and turns it into top-down rows; the channel count is bits per pixel over 8, so a
// 24-bit file gives 3 and an 8-bit file gives 1.
Photo LoadPhoto(const char* pName) {
  CDib dib;
  EXPECT_TRUE(LoadBmp(TestDataPath(pName), dib));
  Photo p;
  p.pixels = TopDownPixels(dib);
  p.width = dib.GetImageSize().cx;
  p.height = dib.GetImageSize().cy;
  p.channels = dib.GetBitCount() / 8;
  return p;
}

// Each test starts from the options that ondrel_encode_options_init fills, so only the fields a
// test sets differ from the library's defaults.
ondrel_encode_options Defaults() {
  ondrel_encode_options o;
  ondrel_encode_options_init(&o);
  return o;
}

// Decodes the file and compares it byte by byte, over the decoded buffer's length, with the
// original pixels, giving 10·log10(255²·N / sum of squared errors); for example N = 1000 with a
// total squared error of 1000 gives about 48.1 dB.
double PsnrOf(const Photo& photo, const std::vector<BYTE>& file) {
  const Decoded d = DecodeLet(file);
  EXPECT_EQ(d.status, ONDREL_OK);
  double fSum = 0.0;
  for (std::size_t i = 0; i < d.pixels.size(); ++i) {
    const double f = static_cast<double>(d.pixels[i]) - photo.pixels[i];
    fSum += f * f;
  }
  return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(d.pixels.size()) / fSum);
}

// Three passes: a size target that is met, a PSNR target with optimise on, and a size target no
// file can reach.
TEST(LibEncode, TargetsAreMetOrRefusedWithTheNearest) {
  const Photo photo = LoadPhoto("crop_101x67.bmp");
  ondrel_encode_options o = Defaults();
  o.target_size = 1500;
  Encoded e = EncodePixels(photo.pixels, photo.width, photo.height, 3, &o);
  ASSERT_EQ(e.status, ONDREL_OK);
  EXPECT_LE(e.file.size(), 1500u);
  // The reported PSNR counts the rows' padding bytes, as the tool's does.
  EXPECT_NEAR(PsnrOf(photo, e.file), e.report.psnr, 0.05);

  // The options are reset between passes because a size and a PSNR target set together are
  // refused.
  o = Defaults();
  o.target_psnr = 35;
  o.optimize = 1;
  e = EncodePixels(photo.pixels, photo.width, photo.height, 3, &o);
  ASSERT_EQ(e.status, ONDREL_OK);
  EXPECT_GE(PsnrOf(photo, e.file), 35.0);

  o = Defaults();
  o.target_size = 100;  // smaller than the header and tables alone
  e = EncodePixels(photo.pixels, photo.width, photo.height, 3, &o);
  EXPECT_EQ(e.status, ONDREL_ERR_UNREACHABLE);
  EXPECT_TRUE(e.file.empty());
  // When refused, the report still carries the nearest value the encoder could reach, which is
  // above the 100 asked for.
  EXPECT_GT(e.report.nearest, 100.0);
}

// Without a target, optimise keeps the default file's size and does not lower its PSNR.
TEST(LibEncode, OptimizeKeepsTheSizeAndRaisesThePsnr) {
  const Photo photo = LoadPhoto("crop_gray_129x130.bmp");
  const ondrel_encode_options plain = Defaults();
  const Encoded given = EncodePixels(photo.pixels, photo.width, photo.height, 1, &plain);
  ondrel_encode_options o = Defaults();
  o.optimize = 1;
  const Encoded best = EncodePixels(photo.pixels, photo.width, photo.height, 1, &o);
  ASSERT_EQ(best.status, ONDREL_OK);
  EXPECT_LE(best.file.size(), given.file.size());
  EXPECT_GE(best.report.psnr, given.report.psnr);
}

// Each 303-byte row (101 pixels × 3) sits in a 316-byte stride whose 13 padding bytes are 0xEE;
// the file must still match the stored default vector byte for byte, so any padding read into the
// image would show.
TEST(LibEncode, RowsAreReadAtTheirStride) {
  const Photo photo = LoadPhoto("crop_101x67.bmp");
  const std::size_t nRow = static_cast<std::size_t>(photo.width) * 3;
  const std::size_t nStride = nRow + 13;
  std::vector<BYTE> padded(nStride * photo.height, 0xEE);
  for (int y = 0; y < photo.height; ++y)
    std::copy_n(photo.pixels.data() + y * nRow, nRow, padded.data() + y * nStride);
  uint8_t* pOut = nullptr;
  size_t nSize = 0;
  ASSERT_EQ(ondrel_encode(padded.data(), photo.width, photo.height, 3, nStride, nullptr, &pOut,
                          &nSize, nullptr),
            ONDREL_OK);
  const std::vector<BYTE> file(pOut, pOut + nSize);
  // The library allocates the output, so it is copied first and then released with ondrel_free.
  ondrel_free(pOut);
  EXPECT_EQ(file, ReadWholeFile(VectorPath("c1-default.let")));
}

// The progress function sees the work advance and can stop it; a stopped encoding hands out
// nothing.
TEST(LibEncode, ProgressCanCancel) {
  const Photo photo = LoadPhoto("crop_101x67.bmp");
  // Records every progress value and holds how many calls may go on before the callback asks to
  // stop.
  struct Seen {
    std::vector<double> done;
    int stopAt;
  };
  // A stopAt of 0 stops at the very first call; 1000 is more calls than this encoding makes, so it
  // runs to the end.
  for (int nStopAt : {0, 1, 2, 1000}) {
    Seen seen{{}, nStopAt};
    ondrel_encode_options o = Defaults();
    o.progress = [](void* user, double done) {
      auto* s = static_cast<Seen*>(user);
      s->done.push_back(done);
      // Returns 1 to continue while the call count is at most stopAt: with stopAt 2, calls 1 and 2
      // return 1 and call 3 returns 0, leaving 3 values, which is stopAt + 1.
      return static_cast<int>(s->done.size()) <= s->stopAt ? 1 : 0;
    };
    o.progress_user = &seen;
    const Encoded e = EncodePixels(photo.pixels, photo.width, photo.height, 3, &o);
    if (nStopAt == 1000) {
      EXPECT_EQ(e.status, ONDREL_OK);
      EXPECT_GT(seen.done.size(), 2u);
    } else {
      EXPECT_EQ(e.status, ONDREL_ERR_CANCELLED);
      EXPECT_TRUE(e.file.empty());
      EXPECT_EQ(seen.done.size(), static_cast<std::size_t>(nStopAt) + 1);
    }
    // Whether stopped or finished, the reported progress never goes backwards.
    for (std::size_t i = 1; i < seen.done.size(); ++i) EXPECT_GE(seen.done[i], seen.done[i - 1]);
  }
}

// Every case changes a single field from the defaults, and each must be refused as an invalid
// argument.
TEST(LibEncode, RefusesOptionsAndArgumentsOutOfRange) {
  const Photo photo = LoadPhoto("crop_5x3.bmp");
  const std::vector<std::pair<const char*, std::function<void(ondrel_encode_options&)>>> kCases = {
      {"sample 3", [](ondrel_encode_options& o) { o.sample_mode = 3; }},
      {"block 2", [](ondrel_encode_options& o) { o.block_size = 2; }},
      {"block 48", [](ondrel_encode_options& o) { o.block_size = 48; }},
      {"block 4096", [](ondrel_encode_options& o) { o.block_size = 4096; }},
      {"wavelet 5", [](ondrel_encode_options& o) { o.wavelet = 5; }},
      {"schema -2", [](ondrel_encode_options& o) { o.schema = -2; }},
      {"keep 101", [](ondrel_encode_options& o) { o.keep[1] = 101; }},
      {"keep -1", [](ondrel_encode_options& o) { o.keep[0] = -1; }},
      {"bits 9", [](ondrel_encode_options& o) { o.bits[1] = 9; }},
      {"both targets",
       [](ondrel_encode_options& o) {
         o.target_size = 1000;
         o.target_psnr = 30;
       }},
      {"negative size", [](ondrel_encode_options& o) { o.target_size = -5; }},
      {"PSNR not a number", [](ondrel_encode_options& o) { o.target_psnr = std::nan(""); }},
  };
  for (const auto& [pWhat, apply] : kCases) {
    ondrel_encode_options o = Defaults();
    apply(o);
    EXPECT_EQ(EncodePixels(photo.pixels, photo.width, photo.height, 3, &o).status,
              ONDREL_ERR_INVALID_ARGUMENT)
        << pWhat;
  }
  uint8_t* pOut = nullptr;
  size_t nSize = 0;
  const BYTE* p = photo.pixels.data();
  // Two channels, a stride of 14 below the 15-byte row of 5 × 3, and a width of 0 are invalid; a
  // 65536-wide image is refused as too large instead.
  EXPECT_EQ(ondrel_encode(p, 5, 3, 2, 15, nullptr, &pOut, &nSize, nullptr),
            ONDREL_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(ondrel_encode(p, 5, 3, 3, 14, nullptr, &pOut, &nSize, nullptr),
            ONDREL_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(ondrel_encode(p, 0, 3, 3, 15, nullptr, &pOut, &nSize, nullptr),
            ONDREL_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(ondrel_encode(p, 65536, 1, 1, 65536, nullptr, &pOut, &nSize, nullptr),
            ONDREL_ERR_TOO_LARGE);
  // After each refused call the output pointer and size are still null and zero.
  EXPECT_EQ(pOut, nullptr);
  EXPECT_EQ(nSize, 0u);
}

}  // namespace
