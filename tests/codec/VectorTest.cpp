// The shared codec vectors, made independently from the codec's rules: every .let must come out
// byte for byte, every reconstruction pixel for pixel, and decoding every .let must give its
// reconstruction. A small golden file of our own guards the same bytes for settings the vectors
// leave out.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "TestCodec.h"
#include "TestImages.h"
#include "TestPaths.h"
#include "codec/CWvtComp.h"

namespace {

// Fills all PRECISION_ROW entries of row nRow with the value CWavImg::BitsToSteps gives for nBits,
// so every subband of that row gets the same precision; memset stores that value as one byte per
// entry.
void SetBits(CWavImg& w, int nRow, int nBits) {
  std::memset(w.m_Precision[nRow], CWavImg::BitsToSteps(nBits), PRECISION_ROW);
}

// Sets the three keep values by index, in the order given.
void SetKeep(CWavImg& w, float f0, float f1, float f2) {
  w.m_fKeep[0] = f0;
  w.m_fKeep[1] = f1;
  w.m_fKeep[2] = f2;
}

// The name is used twice: it is the base of the stored "<name>.let" and "<name>.recon.bmp" files
// under VectorPath, and it becomes the test's name. apply changes the settings after the image's
// defaults are in place.
struct Vector {
  const char* name;
  const char* input;
  std::function<void(CWavImg&)> apply;
};

// Both parameterised tests run every entry. Entries with an empty lambda check the defaults that
// DefaultSettingsFor picks for that image. The others change only the fields they set.
const Vector kVectors[] = {
    {"c1-default", "crop_101x67.bmp", [](CWavImg&) {}},
    {"c2-haar-b8-bysubband-h1v1", "crop_101x67.bmp",
     [](CWavImg& w) {
       w.m_nWavelet = WT_STD_HAAR;
       w.m_nBlockSize = 8;
       w.m_nEntropySchema = ES_BY_SUBBAND;
       w.m_nSampleMode = SM_H1V1;
       SetKeep(w, 10, 3, 3);
     }},
    {"c3-nonstd-b16-space-h2v1", "crop_101x67.bmp",
     [](CWavImg& w) {
       w.m_nWavelet = WT_NONSTD_HAAR;
       w.m_nBlockSize = 16;
       w.m_nEntropySchema = ES_BY_SUBBAND_SPACE;
       w.m_nSampleMode = SM_H2V1;
       SetKeep(w, 20, 5, 5);
       // Rows 0 and 1 get different bit counts, so the bytes depend on each row's precision
       // separately.
       SetBits(w, 0, 5);
       SetBits(w, 1, 4);
     }},
    {"c4-daub8-b32-space-8bit", "crop_101x67.bmp",
     [](CWavImg& w) {
       w.m_nWavelet = WT_DAUB8;
       w.m_nBlockSize = 32;
       w.m_nEntropySchema = ES_BY_SUBBAND_SPACE;
       SetBits(w, 0, 8);
       SetBits(w, 1, 7);
       SetKeep(w, 100, 100, 100);
     }},
    {"g1-default", "crop_gray_129x130.bmp", [](CWavImg&) {}},
    {"g2-daub6-b128-bysubband", "crop_gray_129x130.bmp",
     [](CWavImg& w) {
       w.m_nWavelet = WT_DAUB6;
       w.m_nBlockSize = 128;
       w.m_nEntropySchema = ES_BY_SUBBAND;
       // Only the first keep value is changed here; the other two keep this image's defaults.
       w.m_fKeep[0] = 8;
     }},
    {"k1-kodim01-default", "kodim01.bmp", [](CWavImg&) {}},
};

class CodecVector : public testing::TestWithParam<Vector> {};

TEST_P(CodecVector, CompressionReproducesFileAndReconstruction) {
  const Vector& v = GetParam();
  CDib original;
  ASSERT_TRUE(LoadBmp(TestDataPath(v.input), original));
  // The defaults come first and apply runs after them, so the vector's changes override the
  // defaults and are not replaced by them.
  CWavImg settings = DefaultSettingsFor(original);
  v.apply(settings);

  // A single compression supplies both the file bytes and the reconstruction. EXPECT_EQ is used
  // for both, so a file mismatch and a pixel mismatch are each reported.
  const LetBytes let = CompressToLet(original, settings);
  EXPECT_EQ(let.file, ReadWholeFile(VectorPath(std::string(v.name) + ".let")));

  CDib expected;
  ASSERT_TRUE(LoadBmp(VectorPath(std::string(v.name) + ".recon.bmp"), expected));
  EXPECT_EQ(let.recon, PixelBytes(expected));
}

// Decoding starts from the stored .let and not from this encoder's output, so a decoder error
// shows up even when encoding agrees with the vector.
TEST_P(CodecVector, DecodingGivesTheReconstruction) {
  const Vector& v = GetParam();
  CFile file;
  ASSERT_TRUE(file.Open(VectorPath(std::string(v.name) + ".let"), CFile::modeRead));
  CWvtComp comp;
  ASSERT_TRUE(comp.Read(&file));
  // The target image takes its size and colour mode from the header fields that Read filled in.
  CDib decoded(CSize(comp.m_nWidth, comp.m_nHeight), comp.m_nColorMode);
  // Decompress returns 0 when it fails.
  ASSERT_NE(comp.Decompress(&decoded), 0);

  CDib expected;
  ASSERT_TRUE(LoadBmp(VectorPath(std::string(v.name) + ".recon.bmp"), expected));
  EXPECT_EQ(PixelBytes(decoded), PixelBytes(expected));
}

// Test names may contain only letters, digits and underscores, so each dash becomes an underscore:
// "c2-haar-b8-bysubband-h1v1" runs as "c2_haar_b8_bysubband_h1v1".
INSTANTIATE_TEST_SUITE_P(Shared, CodecVector, testing::ValuesIn(kVectors),
                         [](const testing::TestParamInfo<Vector>& param) {
                           std::string name = param.param.name;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// golden-13x7.bmp, compressed with Daubechies 6, block 8, one stream per subband and channel,
// H2V1, keep 30/10/10 and a mixed precision row, gives golden-13x7.let.
TEST(GoldenFile, CompressionBytesAreUnchanged) {
  CDib original;
  ASSERT_TRUE(LoadBmp(SmallFilePath("golden-13x7.bmp"), original));
  // These settings are built by hand instead of through DefaultSettingsFor: defaults first, then
  // SetImage, then the overrides.
  CWavImg settings;
  settings.SetDefaultOptions();
  settings.SetImage(original);
  settings.m_nWavelet = WT_DAUB6;
  settings.m_nBlockSize = 8;
  settings.m_nEntropySchema = ES_BY_SUBBAND_SPACE;
  settings.m_nSampleMode = SM_H2V1;
  SetKeep(settings, 30, 10, 10);
  // Raw step values are copied straight into the first four entries of row 0, without going
  // through BitsToSteps; the rest of row 0 and all of row 1 keep what the setup left there.
  const BYTE kSteps[4] = {255, 31, 7, 3};
  std::memcpy(settings.m_Precision[0], kSteps, sizeof(kSteps));

  EXPECT_EQ(CompressToLet(original, settings).file,
            ReadWholeFile(SmallFilePath("golden-13x7.let")));
}

}  // namespace
