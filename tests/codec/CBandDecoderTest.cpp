// The decoder that works a band of block rows at a time: the same pixels as the whole-image
// stages run one after the other, and a damaged stream refused before any pixel is written.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

#include "MessageRecorder.h"
#include "TestCodec.h"
#include "TestImages.h"
#include "codec/CWvtComp.h"
#include "codec/dec/CBandDecoder.h"
#include "codec/util/CWorkers.h"
#include "platform/CMemFile.h"

namespace {

struct BandCase {
  int nColorMode;
  int nWidth;
  int nHeight;
  int nSample;
  int nBlock;
  int nWavelet;
  int nSchema;
  float fKeep;
  bool bPlain;  // luma DC with 255 steps: not run-coded, decoded through the symbol buffer
};

std::ostream& operator<<(std::ostream& os, const BandCase& c) {
  return os << (c.nColorMode == CM_COLOR ? "colour " : "grey ") << c.nWidth << "x" << c.nHeight
            << " sample " << c.nSample << " block " << c.nBlock << " wavelet " << c.nWavelet
            << " schema " << c.nSchema << " keep " << c.fKeep << (c.bPlain ? " plain" : "");
}

CWavImg SettingsFor(const CDib& image, const BandCase& c) {
  CWavImg settings;
  settings.SetDefaultOptions();
  settings.SetImage(image);
  settings.m_nSampleMode = c.nColorMode == CM_GRAY ? SM_H1V1 : c.nSample;
  settings.m_nBlockSize = c.nBlock;
  settings.m_nWavelet = c.nWavelet;
  settings.m_nEntropySchema = c.nSchema;
  for (float& fKeep : settings.m_fKeep) fKeep = c.fKeep;
  if (c.bPlain) settings.m_Precision[0][0] = 255;
  return settings;
}

bool Read(const std::vector<BYTE>& bytes, CWvtComp& comp) {
  CMemFile file(bytes.data(), bytes.size());
  return comp.Read(&file) != FALSE;
}

// The stages one after the other on whole planes, as a caller of the separate calls runs them.
bool DecodeWhole(CWvtComp& comp, CDib& out) {
  CCoef coef(&comp, &out);
  CQuant quant(&comp, &coef);
  CEntropy entropy(&comp, &quant);
  if (entropy.Decode(comp.GetData(), comp.GetDataSize()) == 0) return false;
  quant.Dequantize();
  coef.Inverse();
  coef.StoreImage(&out);
  return true;
}

class BandDecoder : public testing::TestWithParam<BandCase> {
 protected:
  void TearDown() override { CWorkers::SetCount(0); }
};

TEST_P(BandDecoder, GivesThePixelsOfTheWholeImageStages) {
  const BandCase& c = GetParam();
  CDib image(CSize(c.nWidth, c.nHeight), c.nColorMode);
  FillPattern(image, static_cast<unsigned>(c.nWidth + c.nBlock));
  const LetBytes compressed = CompressToLet(image, SettingsFor(image, c));

  CWvtComp reader;
  ASSERT_TRUE(Read(compressed.file, reader));
  CDib whole(image.GetImageSize(), c.nColorMode);
  ASSERT_TRUE(DecodeWhole(reader, whole));
  EXPECT_EQ(PixelBytes(whole), compressed.recon);

  // One worker stores every group in order; three make other groups and interleavings.
  for (int nWorkers : {1, 3}) {
    CWorkers::SetCount(nWorkers);
    CWvtComp comp;
    ASSERT_TRUE(Read(compressed.file, comp));
    CDib banded(image.GetImageSize(), c.nColorMode);
    FillPattern(banded, 99);  // every pixel must be written
    MessageRecorder messages;
    ASSERT_NE(comp.Decompress(&banded), 0) << nWorkers << " workers";
    EXPECT_EQ(PixelBytes(banded), PixelBytes(whole)) << nWorkers << " workers";
    EXPECT_TRUE(messages.Entries().empty());
  }
}

// Tall images in small blocks make many groups, whose ends fall where an odd image row reads
// the first chroma row of a block row not yet needed by luma. Block sides from one sample to
// 4096, one-pixel sides, and sparse planes whose zero runs cross block rows.
INSTANTIATE_TEST_SUITE_P(
    Cases, BandDecoder,
    testing::Values(
        BandCase{CM_COLOR, 203, 141, SM_H2V2, 64, WT_DAUB4, ES_ONE_STEP, 4.0f, false},
        BandCase{CM_COLOR, 203, 141, SM_H2V1, 8, WT_STD_HAAR, ES_BY_SUBBAND, 20.0f, false},
        BandCase{CM_COLOR, 97, 130, SM_H1V1, 32, WT_NONSTD_HAAR, ES_BY_SUBBAND_SPACE, 4.0f, true},
        BandCase{CM_COLOR, 33, 515, SM_H2V2, 8, WT_DAUB4, ES_ONE_STEP, 3.0f, false},
        BandCase{CM_COLOR, 35, 517, SM_H2V1, 4, WT_DAUB6, ES_BY_SUBBAND_SPACE, 10.0f, true},
        BandCase{CM_COLOR, 31, 263, SM_H2V2, 16, WT_DAUB8, ES_BY_SUBBAND, 100.0f, true},
        BandCase{CM_COLOR, 67, 45, SM_H2V2, 1, WT_DAUB4, ES_ONE_STEP, 50.0f, false},
        BandCase{CM_COLOR, 67, 301, SM_H2V2, 2, WT_DAUB6, ES_ONE_STEP, 30.0f, true},
        BandCase{CM_COLOR, 131, 99, SM_H2V2, 4, WT_DAUB8, ES_BY_SUBBAND, 1.0f, false},
        BandCase{CM_COLOR, 1, 1, SM_H2V2, 8, WT_DAUB4, ES_ONE_STEP, 100.0f, false},
        BandCase{CM_COLOR, 1, 9, SM_H2V2, 2, WT_DAUB4, ES_ONE_STEP, 50.0f, false},
        BandCase{CM_COLOR, 9, 1, SM_H2V1, 4, WT_DAUB4, ES_ONE_STEP, 50.0f, false},
        BandCase{CM_GRAY, 131, 299, SM_H1V1, 16, WT_DAUB4, ES_ONE_STEP, 2.0f, true},
        BandCase{CM_GRAY, 77, 203, SM_H1V1, 1, WT_STD_HAAR, ES_BY_SUBBAND, 40.0f, false},
        BandCase{CM_GRAY, 5, 3, SM_H1V1, 4096, WT_DAUB4, ES_ONE_STEP, 10.0f, false}));

// A stream damaged in the middle of the image (its later streams, or symbols above the steps of
// a middle subband) is refused before the first pixel is written.
TEST(BandDecoderDamage, MiddleOfTheImageLeavesItUntouched) {
  const BandCase c{CM_COLOR, 203, 141, SM_H2V2, 8, WT_DAUB4, ES_BY_SUBBAND_SPACE, 20.0f, false};
  CDib image(CSize(c.nWidth, c.nHeight), c.nColorMode);
  FillPattern(image, 3);
  const LetBytes compressed = CompressToLet(image, SettingsFor(image, c));

  // Header, then the size table of 4 subbands x 3 channels, then the streams.
  CWvtComp probe;
  ASSERT_TRUE(Read(compressed.file, probe));
  const size_t nStreams = 12;
  const size_t nHeader = compressed.file.size() - probe.GetDataSize();
  const BYTE* pSizes = compressed.file.data() + nHeader;
  size_t nMiddle = nHeader + 4 * nStreams;  // the first byte of stream 6 (subband 2, channel 0)
  for (size_t i = 0; i < 6; ++i)
    nMiddle += pSizes[4 * i] | pSizes[4 * i + 1] << 8 | pSizes[4 * i + 2] << 16;
  ASSERT_LT(nMiddle + 8, compressed.file.size());

  enum { FLIPPED_BYTE, STEPS_LOWERED };
  for (int nDamage : {FLIPPED_BYTE, STEPS_LOWERED}) {
    SCOPED_TRACE(nDamage);
    std::vector<BYTE> file = compressed.file;
    if (nDamage == FLIPPED_BYTE) file[nMiddle + 4] ^= 0x24;
    CWvtComp comp;
    ASSERT_TRUE(Read(file, comp));
    // Channels 1 and 2, subband 2: 7 steps where the stream holds larger symbols.
    if (nDamage == STEPS_LOWERED) comp.m_Precision[1][2] = 7;
    CWvtComp whole;
    ASSERT_TRUE(Read(file, whole));
    whole.m_Precision[1][2] = comp.m_Precision[1][2];
    CDib wholeOut(image.GetImageSize(), c.nColorMode);
    ASSERT_FALSE(DecodeWhole(whole, wholeOut));  // damage the whole-image stages refuse too

    CDib out(image.GetImageSize(), c.nColorMode);
    FillPattern(out, 11);
    const std::vector<BYTE> before = PixelBytes(out);
    MessageRecorder messages;
    EXPECT_EQ(comp.Decompress(&out), 0);
    EXPECT_EQ(PixelBytes(out), before);
    EXPECT_TRUE(messages.Entries().empty());
  }
}

}  // namespace
