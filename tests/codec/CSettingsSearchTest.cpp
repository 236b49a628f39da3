// The search on a mosaic of tiles: large images choose their settings on a few tiles and meet
// the target on the whole image, in a file the unchanged reader and decoder turn into exactly
// the reconstruction reported; small images, and blocks fixed larger than the tiles would allow,
// are searched whole.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TestCodec.h"
#include "TestImages.h"
#include "TestPaths.h"
#include "codec/CWvtComp.h"
#include "codec/enc/CEncoder.h"
#include "codec/enc/CSettingsSearch.h"
#include "platform/CMemFile.h"

namespace {

struct SampledCase {
  const char* name;
  const char* image;
  bool bSize;
  double fTarget;  // bits per pixel for a size, dB for a PSNR
  int nTile;
  unsigned nFixed;
  int nBlock;     // the block size to start from (fixed when nFixed says so)
  bool bSampled;  // whether the mosaic is expected to be used
};

class SampledSearch : public testing::TestWithParam<SampledCase> {};

TEST_P(SampledSearch, MeetsTheTargetOnTheWholeImage) {
  const SampledCase& c = GetParam();
  CDib original;
  ASSERT_TRUE(LoadBmp(TestDataPath(c.image), original));
  CWavImg settings = DefaultSettingsFor(original);
  settings.m_nBlockSize = c.nBlock;
  const CSize size = original.GetImageSize();
  const double fTarget = c.bSize ? c.fTarget * size.cx * size.cy / 8.0 : c.fTarget;

  CSettingsSearch search(&original, settings, c.nFixed, c.bSize, fTarget);
  search.SetSampling(c.nTile, 4);
  ASSERT_EQ(search.Run({}), ONDREL_OK);
  EXPECT_EQ(search.WasSampled(), c.bSampled);
  std::unique_ptr<CWvtComp> pComp = search.TakeCompressor();
  std::unique_ptr<CDib> pRecon = search.TakeReconstruction();
  ASSERT_TRUE(pComp && pRecon);
  EXPECT_EQ(pComp->m_nWidth, size.cx);
  EXPECT_EQ(pComp->m_nHeight, size.cy);
  if (c.nFixed & FIX_BLOCK) {
    EXPECT_EQ(pComp->m_nBlockSize, c.nBlock);
  }
  if (c.bSize) {
    EXPECT_LE(pComp->GetFileSize(), fTarget);
    EXPECT_GE(pComp->GetFileSize(), 0.95 * fTarget);
  } else {
    EXPECT_GE(search.GetPsnr(), fTarget);
    EXPECT_LE(search.GetPsnr(), fTarget + 0.5);
  }
  EXPECT_DOUBLE_EQ(search.GetPsnr(), original.GetPsnr(*pRecon));

  // The file as written, read and decoded by the unchanged reader and decoder.
  CMemFile file;
  pComp->SetDib(pRecon.get());
  ASSERT_TRUE(pComp->Write(&file));
  pComp->SetDib(nullptr);
  const std::vector<BYTE> bytes = file.GetData();
  EXPECT_EQ(bytes.size(), pComp->GetFileSize());
  CMemFile in(bytes.data(), bytes.size());
  CWvtComp reader;
  ASSERT_TRUE(reader.Read(&in));
  CDib decoded(CSize(reader.m_nWidth, reader.m_nHeight), reader.m_nColorMode);
  ASSERT_NE(reader.Decompress(&decoded), 0u);
  EXPECT_EQ(PixelBytes(decoded), PixelBytes(*pRecon));
}

// kodim01 (768 x 512) holds 24 tiles of 128 but only 6 of 256; a block fixed at 256 raises the
// tile to 256 so that no block straddles a seam, which leaves too few tiles to sample.
INSTANTIATE_TEST_SUITE_P(
    Photographs, SampledSearch,
    testing::Values(SampledCase{"ColourSize", "kodim01.bmp", true, 1.0, 128, 0, 512, true},
                    SampledCase{"GreySize", "kodim04_gray.bmp", true, 0.5, 128, 0, 512, true},
                    SampledCase{"ColourPsnr", "kodim03.bmp", false, 33.0, 128, 0, 512, true},
                    SampledCase{"FixedKnobsSize", "kodim01.bmp", true, 0.5, 128,
                                FIX_SAMPLE | FIX_BLOCK | FIX_WAVELET, 128, true},
                    SampledCase{"BlockLargerThanTile", "kodim01.bmp", true, 0.5, 128, FIX_BLOCK,
                                256, false},
                    SampledCase{"TooSmallToSample", "kodim01.bmp", true, 0.5, 256, 0, 512, false}),
    [](const testing::TestParamInfo<SampledCase>& row) { return row.param.name; });

}  // namespace
