// Reduced-size decoding through the library: for every wavelet, schema and sampling, and every
// scale, the small picture is the full decode reduced by area averaging, within a PSNR that only a
// faithful picture reaches (a misplaced subband, a wrong gain or a shifted block falls far
// below); and a file damaged in the part it reads is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "LibTestUtil.h"

namespace {

// The full decode's pixels averaged over scale x scale areas (clipped at the image's edges).
std::vector<BYTE> AreaAverage(const Decoded& full, int nScale) {
  const int w = full.info.width, h = full.info.height, c = full.info.channels;
  const int ow = (w + nScale - 1) / nScale, oh = (h + nScale - 1) / nScale;
  std::vector<BYTE> out;
  for (int y = 0; y < oh; ++y)
    for (int x = 0; x < ow; ++x)
      for (int k = 0; k < c; ++k) {
        double fSum = 0.0;
        int n = 0;
        for (int v = y * nScale; v < std::min(h, (y + 1) * nScale); ++v)
          for (int u = x * nScale; u < std::min(w, (x + 1) * nScale); ++u, ++n)
            fSum += full.pixels[(static_cast<size_t>(v) * w + u) * c + k];
        out.push_back(static_cast<BYTE>(fSum / n + 0.5));
      }
  return out;
}

double Psnr(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
  double fSum = 0.0;
  for (size_t i = 0; i < a.size(); ++i) fSum += (a[i] - b[i]) * double(a[i] - b[i]);
  return fSum == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * a.size() / fSum);
}

struct Case {
  const char* name;
  int wavelet, block, schema, sample;
  // The long Daubechies filter's low pass is smoother than an area average, and wraps around
  // within each block: its small pictures stay a little further from the area averages.
  double minPsnr;
};

class ReducedDecode : public testing::TestWithParam<Case> {};

TEST_P(ReducedDecode, IsTheFullDecodeAveragedOverAreas) {
  const Case& c = GetParam();
  for (const char* pInput : {"kodim03.bmp", "kodim04_gray.bmp", "crop_101x67.bmp"}) {
    CDib original;
    ASSERT_TRUE(LoadBmp(TestDataPath(pInput), original));
    const int nChannels = original.GetBitCount() / 8;
    ondrel_encode_options o;
    ondrel_encode_options_init(&o);
    o.wavelet = c.wavelet;
    o.block_size = c.block;
    o.schema = c.schema;
    o.sample_mode = c.sample;
    const Encoded e = EncodePixels(TopDownPixels(original), original.GetImageSize().cx,
                                   original.GetImageSize().cy, nChannels, &o);
    ASSERT_EQ(e.status, ONDREL_OK);
    const Decoded full = DecodeLet(e.file);
    ASSERT_EQ(full.status, ONDREL_OK);
    for (int nScale : {2, 4, 8, 16, 32}) {
      SCOPED_TRACE(std::string(pInput) + " at 1/" + std::to_string(nScale));
      const Decoded small = DecodeLet(e.file, nScale);
      ASSERT_EQ(small.status, ONDREL_OK) << ondrel_status_text(small.status);
      EXPECT_EQ(small.info.width, (full.info.width + nScale - 1) / nScale);
      EXPECT_EQ(small.info.height, (full.info.height + nScale - 1) / nScale);
      EXPECT_EQ(small.info.channels, full.info.channels);
      EXPECT_GT(Psnr(small.pixels, AreaAverage(full, nScale)), c.minPsnr);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ReducedDecode,
    testing::Values(Case{"default", ONDREL_DEFAULT, ONDREL_DEFAULT, ONDREL_DEFAULT, ONDREL_DEFAULT,
                         30.0},
                    Case{"haar_b8_bysubband_h1v1", ONDREL_WAVELET_STD_HAAR, 8,
                         ONDREL_SCHEMA_BY_SUBBAND, ONDREL_SAMPLE_H1V1, 30.0},
                    Case{"nonstd_b16_space_h2v1", ONDREL_WAVELET_NONSTD_HAAR, 16,
                         ONDREL_SCHEMA_BY_SUBBAND_SPACE, ONDREL_SAMPLE_H2V1, 30.0},
                    Case{"daub8_b128_space", ONDREL_WAVELET_DAUB8, 128,
                         ONDREL_SCHEMA_BY_SUBBAND_SPACE, ONDREL_SAMPLE_H2V2, 26.0},
                    Case{"daub6_b4", ONDREL_WAVELET_DAUB6, 4, ONDREL_SCHEMA_ONE_STEP,
                         ONDREL_SAMPLE_H2V2, 30.0}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// The low subbands come first in every schema: a stream cut or changed there is refused at
// every scale, not drawn.
TEST(ReducedDecodeRefusal, DamageInThePartReadIsRefused) {
  const std::vector<BYTE> good = ReadWholeFile(VectorPath("k1-kodim01-default.let"));
  const std::size_t nHeader = 197;  // colour, block 64
  std::vector<BYTE> changed = good;
  for (std::size_t i = nHeader + 4; i < nHeader + 200; ++i) changed[i] ^= 0xA5;
  std::vector<BYTE> shortened(good.begin(), good.end() - 1);
  // A header claiming the largest image over the same short stream: refused from the stream
  // before any of the memory its pictures would need is asked for.
  std::vector<BYTE> huge = good;
  huge[3] = huge[4] = huge[5] = huge[6] = 0xFF;
  for (int nScale : {2, 8, 32}) {
    EXPECT_EQ(DecodeLet(huge, nScale).status, ONDREL_ERR_DAMAGED) << nScale;
    EXPECT_EQ(DecodeLet(changed, nScale).status, ONDREL_ERR_DAMAGED) << nScale;
    EXPECT_EQ(DecodeLet(shortened, nScale).status, ONDREL_ERR_TRUNCATED) << nScale;
  }
}

}  // namespace
