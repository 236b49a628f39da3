// The encoder's goals: the given settings byte for byte, size, PSNR and SSIM targets met and
// not wasted under every tuning, unreachable targets refused with the nearest value, cancellation,
// and optimised files that the unchanged reader and decoder turn into exactly the reconstruction
// reported, over every sample mode, block size, wavelet and schema a search can pick.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>

#include "TestCodec.h"
#include "TestImages.h"
#include "TestPaths.h"
#include "codec/CWvtComp.h"
#include "codec/enc/CEncoder.h"
#include "codec/enc/CPerceptSearch.h"
#include "codec/util/CWorkers.h"
#include "image/CSsim.h"
#include "platform/CMemFile.h"

namespace {

// Attaches the image to the compressor only long enough to write the file into memory, then
// detaches it so the compressor holds no pointer to the caller's image once this returns. The
// image passed in must be the reconstruction that goes with the compressor, since every caller
// pairs a taken compressor with its taken reconstruction.
std::vector<BYTE> FileOf(CWvtComp& comp, CDib& image) {
  CMemFile file;
  comp.SetDib(&image);
  EXPECT_TRUE(comp.Write(&file));
  comp.SetDib(nullptr);
  return file.GetData();
}

// Reads the bytes with the unchanged reader and decodes them; the image must equal expected.
::testing::AssertionResult DecodesTo(const std::vector<BYTE>& bytes, const CDib& expected) {
  // The bytes are wrapped as an in-memory file and given to a fresh reader, so nothing from the
  // encoder's own compressor takes part in decoding.
  CMemFile file(bytes.data(), bytes.size());
  CWvtComp reader;
  if (!reader.Read(&file)) return ::testing::AssertionFailure() << "the reader refused the file";
  // The decoded image is sized and coloured from what the reader found in the file's header, not
  // from the expected image, so a wrong header shows up as a pixel mismatch.
  CDib decoded(CSize(reader.m_nWidth, reader.m_nHeight), reader.m_nColorMode);
  // A zero return from Decompress counts as failure.
  if (reader.Decompress(&decoded) == 0) return ::testing::AssertionFailure() << "decoding failed";
  // The comparison is byte for byte over the pixels, so any rounding difference between the
  // encoder's reconstruction and the decoder fails here.
  if (PixelBytes(decoded) != PixelBytes(expected))
    return ::testing::AssertionFailure() << "the decoded pixels differ from the reconstruction";
  // Every range is a grid through zero for float and double decoders alike.
  for (int ch = 0; ch < reader.GetChannels(); ++ch)
    for (int s = 0; s < reader.GetSubbands(); ++s) {
      // The per-range minima and maxima are stored flat, channel by channel: with 10 subbands,
      // channel 1 subband 2 is entry 12.
      const int i = ch * reader.GetSubbands() + s;
      const float fMin = reader.m_fMin[i];
      const float fMax = reader.m_fMax[i];
      // The precision is the number of steps S across the range, so the grid has S + 1 points from
      // fMin to fMax.
      const int S = reader.GetPrecision(ch, s);
      // The step is worked out in double and then rounded to float, the first of the two ways the
      // grid is evaluated below.
      const float fStep = static_cast<float>((static_cast<double>(fMax) - fMin) / S);
      int z = 0;
      // z is the grid index nearest zero: 0 when the range is all non-negative (then fMin itself
      // must be zero), S when it is all non-positive (then fMax must be zero), otherwise the
      // rounded share. Example: fMin -1, fMax 3, S 8 gives 1 * 8 / 4 + 0.5 = 2.5, so z 2, step
      // 0.5, and -1 + 2 * 0.5 = 0.
      if (fMin >= 0.0f)
        z = 0;
      else if (fMax <= 0.0f)
        z = S;
      else
        z = static_cast<int>(-static_cast<double>(fMin) * S / (static_cast<double>(fMax) - fMin) +
                             0.5);
      // Both evaluations must land exactly on 0.0f: the first adds in double and rounds once, the
      // second does every operation in float, so a range that only one of them puts on zero is
      // refused.
      if (static_cast<float>(fMin + z * static_cast<double>(fStep)) != 0.0f ||
          fMin + static_cast<float>(z) * ((fMax - fMin) / static_cast<float>(S)) != 0.0f)
        return ::testing::AssertionFailure() << "range " << i << " has no point on zero";
    }
  // Reached only when the header was read, decoding worked, the pixels matched and every range had
  // an exact zero point.
  return ::testing::AssertionSuccess();
}

// With a default goal the encoder must act as a plain compressor run with the same settings: the
// same file, the same reconstruction and the PSNR of that reconstruction.
TEST(Encoder, GivenSettingsWriteExactlyWhatTheCompressorWrites) {
  CDib original;
  ASSERT_TRUE(LoadBmp(TestDataPath("crop_101x67.bmp"), original));
  const CWavImg settings = DefaultSettingsFor(original);
  CEncoder encoder(&original, settings, ENCODE_GOAL());
  ASSERT_EQ(encoder.Run(), ONDREL_OK);
  // Take hands ownership of the results to the test; the encoder's GetPsnr is still read
  // afterwards.
  std::unique_ptr<CWvtComp> pComp = encoder.TakeCompressor();
  std::unique_ptr<CDib> pRecon = encoder.TakeReconstruction();

  CDib recon;
  // The compressor is given a copy of the original, and the test expects that copy to hold the
  // reconstruction once Compress has run.
  recon = original;
  CWvtComp comp(&recon, settings);
  ASSERT_NE(comp.Compress(), 0u);
  EXPECT_EQ(FileOf(*pComp, *pRecon), FileOf(comp, recon));
  EXPECT_EQ(PixelBytes(*pRecon), PixelBytes(recon));
  EXPECT_DOUBLE_EQ(encoder.GetPsnr(), original.GetPsnr(recon));
}

// Widening the settings by one pixel makes them disagree with the image; with and without
// optimising the run must fail as an invalid argument, keep its explanation in GetMessage and
// leave no compressor.
TEST(Encoder, SettingsOfAnotherImageAreRefusedWithoutAMessageBox) {
  CDib original;
  ASSERT_TRUE(LoadBmp(TestDataPath("crop_101x67.bmp"), original));
  CWavImg settings = DefaultSettingsFor(original);
  settings.m_nWidth += 1;
  for (bool bOptimize : {false, true}) {
    ENCODE_GOAL goal;
    goal.bOptimize = bOptimize;
    CEncoder encoder(&original, settings, goal);
    EXPECT_EQ(encoder.Run(), ONDREL_ERR_INVALID_ARGUMENT);
    EXPECT_FALSE(encoder.GetMessage().empty());
    EXPECT_EQ(encoder.GetCompressor(), nullptr);
  }
  // Bits per pixel is bytes times 8 over the pixel count: 12288 * 8 = 98304 bits over 768 * 512 =
  // 393216 pixels is 0.25. A zero dimension gives 0 rather than a division by zero.
  EXPECT_DOUBLE_EQ(CEncoder::GetBitsPerPixel(12288, 768, 512), 0.25);
  EXPECT_DOUBLE_EQ(CEncoder::GetBitsPerPixel(100, 0, 512), 0.0);
}

// Every knob a search may set, fixed one combination at a time, on small crops.
using Knobs = std::tuple<const char*, int, int, int, int>;  // image, sample, block, wavelet, schema

// Each parameter fixes one image and one value for each of the four knobs.
class OptimisedFile : public testing::TestWithParam<Knobs> {};

TEST_P(OptimisedFile, DecodesToTheReportedReconstruction) {
  const auto [pName, nSample, nBlock, nWavelet, nSchema] = GetParam();
  CDib original;
  ASSERT_TRUE(LoadBmp(TestDataPath(pName), original));
  CWavImg settings = DefaultSettingsFor(original);
  // Only a colour image has a chroma sample mode to set; a grey one keeps its default.
  if (settings.m_nColorMode == CM_COLOR) settings.m_nSampleMode = nSample;
  settings.m_nBlockSize = nBlock;
  settings.m_nWavelet = nWavelet;
  settings.m_nEntropySchema = nSchema;
  ENCODE_GOAL goal;
  goal.nKind = GOAL_SIZE;
  // The size target is 0.08 bytes per pixel, doubled for colour: 101 * 67 = 6767 pixels gives
  // about 541 bytes, or about 1083 for the colour crop.
  goal.fTarget = original.GetImageSize().cx * original.GetImageSize().cy * 0.08 *
                 (settings.m_nColorMode == CM_COLOR ? 2 : 1);
  goal.bOptimize = true;
  // The four fixed bits keep the search from moving these knobs, which is what the checks below
  // rely on.
  goal.nFixed = FIX_SAMPLE | FIX_BLOCK | FIX_WAVELET | FIX_SCHEMA;
  CEncoder encoder(&original, settings, goal);
  ASSERT_EQ(encoder.Run(), ONDREL_OK) << encoder.GetMessage();
  std::unique_ptr<CWvtComp> pComp = encoder.TakeCompressor();
  std::unique_ptr<CDib> pRecon = encoder.TakeReconstruction();
  ASSERT_TRUE(pComp && pRecon);
  EXPECT_EQ(pComp->m_nBlockSize, nBlock);
  EXPECT_EQ(pComp->m_nWavelet, nWavelet);
  EXPECT_EQ(pComp->m_nEntropySchema, nSchema);
  // The optimised file must fit the size target, and the bytes actually written must be as many as
  // the compressor reports.
  EXPECT_LE(pComp->GetFileSize(), goal.fTarget);
  const std::vector<BYTE> bytes = FileOf(*pComp, *pRecon);
  EXPECT_EQ(bytes.size(), pComp->GetFileSize());
  EXPECT_TRUE(DecodesTo(bytes, *pRecon));
  EXPECT_DOUBLE_EQ(encoder.GetPsnr(), original.GetPsnr(*pRecon));
}

// 3 sample modes by 2 block sizes by 5 wavelets by 3 schemas make 90 colour cases.
INSTANTIATE_TEST_SUITE_P(
    Colour, OptimisedFile,
    testing::Combine(testing::Values("crop_101x67.bmp"), testing::Values(SM_H1V1, SM_H2V1, SM_H2V2),
                     testing::Values(16, 128),
                     testing::Values(WT_STD_HAAR, WT_NONSTD_HAAR, WT_DAUB4, WT_DAUB6, WT_DAUB8),
                     testing::Values(ES_ONE_STEP, ES_BY_SUBBAND, ES_BY_SUBBAND_SPACE)));
// The grey crop runs 3 block sizes by 2 wavelets by 2 schemas, 12 cases, with the only sample mode
// grey has.
INSTANTIATE_TEST_SUITE_P(Grey, OptimisedFile,
                         testing::Combine(testing::Values("crop_gray_129x130.bmp"),
                                          testing::Values(SM_H1V1), testing::Values(4, 64, 256),
                                          testing::Values(WT_NONSTD_HAAR, WT_DAUB8),
                                          testing::Values(ES_ONE_STEP, ES_BY_SUBBAND_SPACE)));

// Targets on a real photograph: met, not wasted, and the file what the decoder reads.
struct TargetCase {
  // The name becomes the test's name in the instantiation below.
  const char* name;
  const char* image;
  int nKind;
  double fTarget;
  bool bOptimize;
  // Cases that do not give a tuning run balanced.
  int nTune = TUNE_BALANCED;
};

// A failed comparison is recorded as a test failure and gives an SSIM of 0.
double SsimOf(const CDib& a, const CDib& b) {
  double fSsim = 0.0;
  EXPECT_TRUE(CSsim::Compare(a, b, &fSsim, nullptr));
  return fSsim;
}

class EncoderTarget : public testing::TestWithParam<TargetCase> {};

TEST_P(EncoderTarget, IsMetWithoutWaste) {
  const TargetCase& c = GetParam();
  CDib original;
  ASSERT_TRUE(LoadBmp(TestDataPath(c.image), original));
  const CWavImg settings = DefaultSettingsFor(original);
  ENCODE_GOAL goal;
  goal.nKind = c.nKind;
  goal.fTarget = c.fTarget;
  goal.bOptimize = c.bOptimize;
  goal.nTune = c.nTune;
  CEncoder encoder(&original, settings, goal);
  ASSERT_EQ(encoder.Run(), ONDREL_OK) << encoder.GetMessage();
  // The reported SSIM is read before the results are taken and must equal the SSIM recomputed from
  // the taken reconstruction.
  const double fReportedSsim = encoder.GetSsim();
  std::unique_ptr<CWvtComp> pComp = encoder.TakeCompressor();
  std::unique_ptr<CDib> pRecon = encoder.TakeReconstruction();
  const double fSize = pComp->GetFileSize();
  const double fSsim = SsimOf(original, *pRecon);
  EXPECT_DOUBLE_EQ(fReportedSsim, fSsim);
  // A size goal must be met without going below 95% of it: for 24576 bytes the file must be
  // between 23347.2 and 24576 bytes.
  if (c.nKind == GOAL_SIZE) {
    EXPECT_LE(fSize, c.fTarget);
    EXPECT_GE(fSize, 0.95 * c.fTarget);
  } else if (c.nKind == GOAL_SSIM) {
    // Not wasted: within a tenth of the distance left to a perfect picture.
    EXPECT_GE(fSsim, c.fTarget);
    // For a target of 0.95 the distance to perfect is 0.05, so the SSIM must lie between 0.95 and
    // 0.955.
    EXPECT_LE(1.0 - fSsim, 1.0 - c.fTarget);
    EXPECT_GE(1.0 - fSsim, 0.9 * (1.0 - c.fTarget));
  } else {
    // A PSNR goal must be met by no more than half a decibel.
    EXPECT_GE(encoder.GetPsnr(), c.fTarget);
    EXPECT_LE(encoder.GetPsnr(), c.fTarget + 0.5);
  }
  const std::vector<BYTE> bytes = FileOf(*pComp, *pRecon);
  // Optimised files may use any settings, so they are checked by decoding; unoptimised ones are
  // checked against the plain compressor.
  if (c.bOptimize) {
    EXPECT_TRUE(DecodesTo(bytes, *pRecon));
  } else {
    // Only the keep shares moved, the chroma ones at their ratio: the file is the default
    // encoder's for those shares.
    EXPECT_FLOAT_EQ(pComp->m_fKeep[1] / pComp->m_fKeep[0],
                    settings.m_fKeep[1] / settings.m_fKeep[0]);
    // The settings are rebuilt with the encoder's keep shares for every channel and compressed
    // directly; the file and the reconstruction must both match the encoder's.
    CWavImg keep = settings;
    for (int ch = 0; ch < MAX_CHANNELS; ++ch) keep.m_fKeep[ch] = pComp->m_fKeep[ch];
    CDib recon;
    recon = original;
    CWvtComp comp(&recon, keep);
    ASSERT_NE(comp.Compress(), 0u);
    EXPECT_EQ(bytes, FileOf(comp, recon));
    EXPECT_EQ(PixelBytes(*pRecon), PixelBytes(recon));
  }
}

// Each row's name is the test's name, so a failure names the goal, image and tuning.
INSTANTIATE_TEST_SUITE_P(
    Photographs, EncoderTarget,
    testing::Values(
        TargetCase{"SizeByKeep", "kodim01.bmp", GOAL_SIZE, 24576, false},
        TargetCase{"SizeOptimised", "kodim01.bmp", GOAL_SIZE, 24576, true},
        TargetCase{"GreySizeOptimised", "kodim04_gray.bmp", GOAL_SIZE, 12000, true},
        TargetCase{"PsnrByKeep", "crop_101x67.bmp", GOAL_PSNR, 30.0, false},
        TargetCase{"PsnrOptimised", "kodim03.bmp", GOAL_PSNR, 32.0, true},
        TargetCase{"SsimByKeep", "kodim01.bmp", GOAL_SSIM, 0.85, false},
        TargetCase{"SsimOptimised", "kodim03.bmp", GOAL_SSIM, 0.95, true},
        TargetCase{"GreySsimOptimised", "kodim04_gray.bmp", GOAL_SSIM, 0.9, true},
        TargetCase{"SsimOptimisedForPsnr", "kodim03.bmp", GOAL_SSIM, 0.95, true, TUNE_PSNR},
        TargetCase{"SizeOptimisedForPsnr", "kodim01.bmp", GOAL_SIZE, 24576, true, TUNE_PSNR},
        TargetCase{"SizeOptimisedForSsim", "kodim01.bmp", GOAL_SIZE, 24576, true, TUNE_SSIM},
        TargetCase{"PsnrOptimisedForSsim", "kodim03.bmp", GOAL_PSNR, 32.0, true, TUNE_SSIM}),
    [](const testing::TestParamInfo<TargetCase>& row) { return row.param.name; });

// Fixed precisions leave the keep share as the knob (at the chroma ratio given); a fixed keep
// leaves the steps. Either way the given knob is in the file as given.
class EncoderFixedKnob : public testing::TestWithParam<unsigned> {};

// Luma keeps 10 and chroma 3, a chroma ratio of 0.3; luma steps are all 31 and the second
// channel's all 15.
TEST_P(EncoderFixedKnob, MeetsASizeWithTheOtherKnob) {
  CDib original;
  ASSERT_TRUE(LoadBmp(TestDataPath("crop_101x67.bmp"), original));
  CWavImg settings = DefaultSettingsFor(original);
  settings.m_fKeep[0] = 10.0f;
  settings.m_fKeep[1] = settings.m_fKeep[2] = 3.0f;
  // Only the first two precision rows are set, for every subband the row can hold.
  for (int s = 0; s < PRECISION_ROW; ++s) {
    settings.m_Precision[0][s] = 31;
    settings.m_Precision[1][s] = 15;
  }
  ENCODE_GOAL goal;
  goal.nKind = GOAL_SIZE;
  goal.fTarget = 2500;
  goal.bOptimize = true;
  goal.nFixed = GetParam();
  CEncoder encoder(&original, settings, goal);
  ASSERT_EQ(encoder.Run(), ONDREL_OK) << encoder.GetMessage();
  std::unique_ptr<CWvtComp> pComp = encoder.TakeCompressor();
  std::unique_ptr<CDib> pRecon = encoder.TakeReconstruction();
  // The 2500-byte target must be met within 5%, so the file is between 2375 and 2500 bytes.
  EXPECT_LE(pComp->GetFileSize(), 2500u);
  EXPECT_GE(pComp->GetFileSize(), 0.95 * 2500);
  // With the precisions fixed only the keep shares can move, and they must keep the 0.3 ratio the
  // settings gave.
  if (GetParam() & FIX_PRECISION) {
    // The keep share moved, the chroma ones at their ratio; the steps stayed.
    EXPECT_FLOAT_EQ(pComp->m_fKeep[1] / pComp->m_fKeep[0], 0.3f);
    // Only the subbands the compressor has are checked, not the whole row.
    for (int s = 0; s < pComp->GetSubbands(); ++s) {
      EXPECT_EQ(pComp->m_Precision[0][s], 31);
      EXPECT_EQ(pComp->m_Precision[1][s], 15);
    }
  }
  EXPECT_TRUE(DecodesTo(FileOf(*pComp, *pRecon), *pRecon));
  // With the keep alone fixed, the luma keep share must come through exactly as given.
  if (GetParam() == FIX_KEEP) {
    EXPECT_EQ(pComp->m_fKeep[0], 10.0f);
  }
}

// Precision fixed, keep fixed, both, and precision with block and wavelet fixed.
INSTANTIATE_TEST_SUITE_P(Knobs, EncoderFixedKnob,
                         testing::Values(FIX_PRECISION, FIX_KEEP, FIX_KEEP | FIX_PRECISION,
                                         FIX_PRECISION | FIX_BLOCK | FIX_WAVELET));

// Without a target every tuning keeps the size the settings give and raises what it is tuned
// for; the balanced one gives up neither measure.
TEST(Encoder, OptimisingWithoutTargetKeepsTheSizeAndRaisesTheTunedMeasure) {
  // One grey crop and one colour photograph.
  for (const char* pName : {"crop_gray_129x130.bmp", "kodim05.bmp"}) {
    CDib original;
    ASSERT_TRUE(LoadBmp(TestDataPath(pName), original));
    const CWavImg settings = DefaultSettingsFor(original);
    // The baseline is the encoder with the settings as given and no goal.
    CEncoder given(&original, settings, ENCODE_GOAL());
    ASSERT_EQ(given.Run(), ONDREL_OK);
    const double fGivenSsim = given.GetSsim();
    for (int nTune : {TUNE_BALANCED, TUNE_PSNR, TUNE_SSIM}) {
      ENCODE_GOAL goal;
      goal.bOptimize = true;
      goal.nTune = nTune;
      CEncoder optimised(&original, settings, goal);
      ASSERT_EQ(optimised.Run(), ONDREL_OK);
      // Whatever the tuning, optimising must not make the file bigger than the settings' own.
      EXPECT_LE(optimised.GetCompressor()->GetFileSize(), given.GetCompressor()->GetFileSize());
      // PSNR must rise by more than a decibel unless the search is tuned for SSIM, and SSIM must
      // rise unless it is tuned for PSNR; the balanced tuning must do both.
      if (nTune != TUNE_SSIM) {
        EXPECT_GT(optimised.GetPsnr(), given.GetPsnr() + 1.0) << pName << " " << nTune;
      }
      if (nTune != TUNE_PSNR) {
        EXPECT_GT(optimised.GetSsim(), fGivenSsim) << pName << " " << nTune;
      }
    }
  }
}

// Every tuning's search makes the same file on any number of workers.
TEST(Encoder, OptimisedFileIsTheSameOnAnyWorkerCount) {
  // Each tuning is run on 1 worker and on 3, and the two files and reconstructions must be
  // identical.
  CDib original;
  ASSERT_TRUE(LoadBmp(TestDataPath("kodim03.bmp"), original));
  const CWavImg settings = DefaultSettingsFor(original);
  for (int nTune : {TUNE_BALANCED, TUNE_SSIM}) {
    std::vector<BYTE> files[2];
    std::vector<BYTE> recons[2];
    for (int i = 0; i < 2; ++i) {
      CWorkers::SetCount(i == 0 ? 1 : 3);
      ENCODE_GOAL goal;
      goal.nKind = GOAL_SIZE;
      goal.fTarget = 30000;
      goal.bOptimize = true;
      goal.nTune = nTune;
      CEncoder encoder(&original, settings, goal);
      ASSERT_EQ(encoder.Run(), ONDREL_OK);
      std::unique_ptr<CWvtComp> pComp = encoder.TakeCompressor();
      std::unique_ptr<CDib> pRecon = encoder.TakeReconstruction();
      files[i] = FileOf(*pComp, *pRecon);
      recons[i] = PixelBytes(*pRecon);
    }
    // The count is set to 0 after both runs so the 3 workers do not carry into later tests.
    CWorkers::SetCount(0);
    EXPECT_EQ(files[0], files[1]) << "tuning " << nTune;
    EXPECT_EQ(recons[0], recons[1]) << "tuning " << nTune;
  }
}

// The perceptual search with one piece off or back to its simpler form, or one of the measured
// alternatives on (what the ablation benchmark measures): still a file within the size that
// decodes to what it reports (not always close to the size: with flat byte costs the walk may
// end short of it), and a different file wherever the piece takes part on this photograph, so
// that no switch is dead.
struct PieceCase {
  // change edits the default options; bChangesFile says whether the file must differ from the
  // default search's.
  const char* name;
  void (*change)(PERCEPT_OPTIONS&);
  bool bChangesFile;
  // Only the 2x2 chroma case expects a sample mode other than full resolution.
  int nSampleMode;  // the chroma the file must have
};

// The file bytes and the chroma sample mode the search chose.
struct PieceFile {
  std::vector<BYTE> bytes;
  int nSampleMode = SM_H1V1;
};

// 1 bit per pixel on kodim03: full-resolution chroma by default.
constexpr double PIECE_TARGET = 49152;

// Runs the perceptual search directly, bypassing the encoder, at the fixed size target with the
// given options and no progress callback.
PieceFile SearchWith(const CDib& original, const PERCEPT_OPTIONS& options) {
  CPerceptSearch search(&original, DefaultSettingsFor(original), 0, GOAL_SIZE, PIECE_TARGET,
                        TUNE_BALANCED);
  search.SetOptions(options);
  PieceFile file;
  // On failure the default PieceFile comes back, after the failure has been recorded.
  if (search.Run({}) != ONDREL_OK) {
    ADD_FAILURE() << "the search failed";
    return file;
  }
  // The PSNR is read before the results are taken and must equal the one recomputed from the
  // reconstruction.
  const double fPsnr = search.GetPsnr();
  std::unique_ptr<CWvtComp> pComp = search.TakeCompressor();
  std::unique_ptr<CDib> pRecon = search.TakeReconstruction();
  EXPECT_LE(pComp->GetFileSize(), PIECE_TARGET);
  file.bytes = FileOf(*pComp, *pRecon);
  file.nSampleMode = pComp->m_nSampleMode;
  EXPECT_TRUE(DecodesTo(file.bytes, *pRecon));
  EXPECT_DOUBLE_EQ(fPsnr, original.GetPsnr(*pRecon));
  return file;
}

class PerceptPiece : public testing::TestWithParam<PieceCase> {};

TEST_P(PerceptPiece, OffStillFitsAndDecodes) {
  const PieceCase& c = GetParam();
  CDib original;
  ASSERT_TRUE(LoadBmp(TestDataPath("kodim03.bmp"), original));
  // The default search runs once, on the first case, and every later case compares against that
  // same file.
  static const PieceFile full = SearchWith(original, PERCEPT_OPTIONS());
  PERCEPT_OPTIONS options;
  c.change(options);
  const PieceFile file = SearchWith(original, options);
  // Each case's file must have the chroma sample mode its row lists.
  EXPECT_EQ(file.nSampleMode, c.nSampleMode);
  // Cases marked as not changing the file are checked only for fitting and decoding.
  if (c.bChangesFile) {
    EXPECT_NE(file.bytes, full.bytes);
  }
}

// Twelve cases, each named after the option it changes.
INSTANTIATE_TEST_SUITE_P(
    Pieces, PerceptPiece,
    testing::Values(
        PieceCase{"NoWeights", [](PERCEPT_OPTIONS& o) { o.bWeights = false; }, true, SM_H1V1},
        PieceCase{"FlatCosts", [](PERCEPT_OPTIONS& o) { o.bLearnCosts = false; }, true, SM_H1V1},
        PieceCase{"DeflateEvery", [](PERCEPT_OPTIONS& o) { o.bEstimates = false; }, false, SM_H1V1},
        PieceCase{"NoTrellis", [](PERCEPT_OPTIONS& o) { o.bTrellis = false; }, true, SM_H1V1},
        PieceCase{"Chroma2x2", [](PERCEPT_OPTIONS& o) { o.nChroma = PERCEPT_OPTIONS::CHROMA_2X2; },
                  true, SM_H2V2},
        PieceCase{"ChromaWeight1", [](PERCEPT_OPTIONS& o) { o.fChromaWeight = 1.0; }, true,
                  SM_H1V1},
        PieceCase{"NoNarrowing",
                  [](PERCEPT_OPTIONS& o) {
                    // Narrowing and the jump retry are both turned off.
                    o.bNarrow = false;
                    o.bJumpRetry = false;
                  },
                  false, SM_H1V1},
        // kodim03 is two blocks of 512 side by side, the second half padding.
        PieceCase{"SeamWeight", [](PERCEPT_OPTIONS& o) { o.fSeamWeight = 2.0; }, true, SM_H1V1},
        PieceCase{"ChromaPaddingAndSeams",
                  [](PERCEPT_OPTIONS& o) {
                    // Chroma padding is turned on together with a doubled seam weight.
                    o.bChromaPadding = true;
                    o.fSeamWeight = 2.0;
                  },
                  true, SM_H1V1},
        PieceCase{"Blocks1024", [](PERCEPT_OPTIONS& o) { o.nBlockSize = 1024; }, true, SM_H1V1},
        PieceCase{"StepRatios",
                  [](PERCEPT_OPTIONS& o) {
                    // Both step ratios are changed in the one case.
                    o.fFinestRatio = 1.3;
                    o.fChromaStep = 0.9;
                  },
                  true, SM_H1V1},
        PieceCase{"ScoreBands", [](PERCEPT_OPTIONS& o) { o.bScoreBands = true; }, false, SM_H1V1}),
    [](const testing::TestParamInfo<PieceCase>& row) { return std::string(row.param.name); });

// A goal that the crop cannot reach, with and without optimising.
struct Unreachable {
  const char* name;
  int nKind;
  double fTarget;
  bool bOptimize;
};

class EncoderUnreachable : public testing::TestWithParam<Unreachable> {};

TEST_P(EncoderUnreachable, IsRefusedWithTheNearestValue) {
  const Unreachable& c = GetParam();
  CDib original;
  ASSERT_TRUE(LoadBmp(TestDataPath("crop_101x67.bmp"), original));
  ENCODE_GOAL goal;
  goal.nKind = c.nKind;
  goal.fTarget = c.fTarget;
  goal.bOptimize = c.bOptimize;
  CEncoder encoder(&original, DefaultSettingsFor(original), goal);
  // An unreachable goal fails with its own status, no compressor and a message.
  ASSERT_EQ(encoder.Run(), ONDREL_ERR_UNREACHABLE);
  EXPECT_EQ(encoder.GetCompressor(), nullptr);
  EXPECT_FALSE(encoder.GetMessage().empty());
  if (c.nKind == GOAL_SIZE) {
    // A 60-byte target is too small; the nearest size must lie above it but below 2000 bytes.
    EXPECT_GT(encoder.GetNearest(), c.fTarget);
    EXPECT_LT(encoder.GetNearest(), 2000.0);
    // The nearest size is reachable.
    goal.fTarget = encoder.GetNearest();
    CEncoder again(&original, DefaultSettingsFor(original), goal);
    EXPECT_EQ(again.Run(), ONDREL_OK);
  } else if (c.nKind == GOAL_SSIM) {
    // For SSIM and PSNR the nearest value is below the target, above 0.5 for SSIM and above 20 dB
    // for PSNR.
    EXPECT_LT(encoder.GetNearest(), c.fTarget);
    EXPECT_GT(encoder.GetNearest(), 0.5);
  } else {
    EXPECT_LT(encoder.GetNearest(), c.fTarget);
    EXPECT_GT(encoder.GetNearest(), 20.0);
  }
  // The message must contain the nearest value truncated to an integer: a nearest PSNR of 31.7
  // must show 31.
  EXPECT_NE(encoder.GetMessage().find(std::to_string(static_cast<int>(encoder.GetNearest()))),
            std::string::npos)
      << encoder.GetMessage();
}

INSTANTIATE_TEST_SUITE_P(
    Targets, EncoderUnreachable,
    testing::Values(Unreachable{"TinySizeByKeep", GOAL_SIZE, 60, false},
                    Unreachable{"TinySizeOptimised", GOAL_SIZE, 60, true},
                    Unreachable{"HighPsnrByKeep", GOAL_PSNR, 80.0, false},
                    Unreachable{"HighPsnrOptimised", GOAL_PSNR, 80.0, true},
                    Unreachable{"HighSsimByKeep", GOAL_SSIM, 0.999999, false},
                    Unreachable{"HighSsimOptimised", GOAL_SSIM, 0.999999, true}),
    [](const testing::TestParamInfo<Unreachable>& row) { return row.param.name; });

// Goal kind, whether to optimise, and how many progress calls return true before the one that
// cancels.
class EncoderCancel : public testing::TestWithParam<std::tuple<int, bool, int>> {};

TEST_P(EncoderCancel, StopsAtTheProgressFunctionsWord) {
  const auto [nKind, bOptimize, nCallsBeforeCancel] = GetParam();
  CDib original;
  ASSERT_TRUE(LoadBmp(TestDataPath("crop_101x67.bmp"), original));
  ENCODE_GOAL goal;
  goal.nKind = nKind;
  // Size goals get 3000 bytes, SSIM goals 0.9, and every other kind 30.0.
  goal.fTarget = nKind == GOAL_SIZE ? 3000.0 : nKind == GOAL_SSIM ? 0.9 : 30.0;
  goal.bOptimize = bOptimize;
  CEncoder encoder(&original, DefaultSettingsFor(original), goal);
  int nCalls = 0;
  double fLast = -1.0;
  bool bMonotone = true;
  // The callback returns true on its first nCallsBeforeCancel calls and false on the next: with 2,
  // calls 1 and 2 go on and call 3 cancels.
  const ondrel_status result = encoder.Run([&](double fDone) {
    // Progress must never go back and never pass 1.
    bMonotone = bMonotone && fDone >= fLast && fDone <= 1.0;
    fLast = fDone;
    return ++nCalls <= nCallsBeforeCancel;
  });
  EXPECT_EQ(result, ONDREL_ERR_CANCELLED);
  // Exactly one call past the last true shows that the encoder stops at the first false without
  // calling again.
  EXPECT_EQ(nCalls, nCallsBeforeCancel + 1);
  EXPECT_EQ(encoder.GetCompressor(), nullptr);
  EXPECT_TRUE(bMonotone);
}

// 4 goal kinds by 2 optimise flags by 5 cancel points make 40 cases.
INSTANTIATE_TEST_SUITE_P(Goals, EncoderCancel,
                         testing::Combine(testing::Values(GOAL_SETTINGS, GOAL_SIZE, GOAL_PSNR,
                                                          GOAL_SSIM),
                                          testing::Bool(), testing::Values(0, 1, 2, 3, 4)));

}  // namespace
