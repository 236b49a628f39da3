// A target met with the default encoder: the file found is exactly the one CWvtComp writes for
// the keep shares it reports, it meets the target, an unreachable target names what the keep's
// end really gives, and a cancel leaves no result.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestCodec.h"
#include "TestImages.h"
#include "codec/CWvtComp.h"
#include "codec/enc/CKeepSearch.h"
#include "platform/CMemFile.h"

namespace {

template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

struct KeepCase {
  const char* name;
  float keep[MAX_CHANNELS];
  double fKeep;
  float expected[MAX_CHANNELS];
};

class WithKeepCase : public testing::TestWithParam<KeepCase> {};

TEST_P(WithKeepCase, ChromaFollowsAtItsRatioAndNothingPassesAHundred) {
  const KeepCase& c = GetParam();
  CWavImg settings;
  settings.SetDefaultOptions();
  for (int ch = 0; ch < MAX_CHANNELS; ++ch) settings.m_fKeep[ch] = c.keep[ch];
  const CWavImg result = CKeepSearch::WithKeep(settings, c.fKeep);
  for (int ch = 0; ch < MAX_CHANNELS; ++ch) EXPECT_FLOAT_EQ(result.m_fKeep[ch], c.expected[ch]);
}

INSTANTIATE_TEST_SUITE_P(
    Keeps, WithKeepCase,
    testing::Values(KeepCase{"Defaults", {4, 1, 1}, 8.0, {8, 2, 2}},
                    KeepCase{"Smaller", {4, 1, 2}, 0.5, {0.5f, 0.125f, 0.25f}},
                    KeepCase{"ChromaAboveLuma", {10, 30, 5}, 50.0, {50, 100, 25}},
                    KeepCase{"LumaCapped", {4, 1, 1}, 250.0, {100, 62.5f, 62.5f}},
                    KeepCase{"NoLumaKeepsChromaAlike", {0, 3, 3}, 7.0, {7, 7, 7}}),
    CaseName<KeepCase>);

std::unique_ptr<CDib> MakeImage(bool bColor) {
  auto pImage = std::make_unique<CDib>(CSize(96, 80), bColor ? CM_COLOR : CM_GRAY);
  FillPattern(*pImage, bColor ? 3 : 5);
  return pImage;
}

struct TargetCase {
  const char* name;
  bool bColor;
  bool bSize;
  double fTarget;  // bytes or dB
};

class KeepTarget : public testing::TestWithParam<TargetCase> {};

TEST_P(KeepTarget, FileIsTheDefaultEncodersForTheKeepFoundAndMeetsTheTarget) {
  const TargetCase& c = GetParam();
  const std::unique_ptr<CDib> pOriginal = MakeImage(c.bColor);
  const CDib& original = *pOriginal;
  const CWavImg settings = DefaultSettingsFor(original);
  CKeepSearch search(&original, settings, c.bSize, c.fTarget);
  ASSERT_EQ(search.Run({}), ONDREL_OK) << "nearest " << search.GetNearest();
  std::unique_ptr<CWvtComp> pComp = search.TakeCompressor();
  std::unique_ptr<CDib> pRecon = search.TakeReconstruction();
  ASSERT_TRUE(pComp && pRecon);
  if (c.bSize)
    EXPECT_LE(pComp->GetFileSize(), c.fTarget);
  else
    EXPECT_GE(search.GetPsnr(), c.fTarget);
  EXPECT_EQ(search.GetPsnr(), original.GetPsnr(*pRecon));

  // The keep shares the compressor reports give the same file and reconstruction again.
  CWavImg again = settings;
  for (int ch = 0; ch < MAX_CHANNELS; ++ch) again.m_fKeep[ch] = pComp->m_fKeep[ch];
  const LetBytes expected = CompressToLet(original, again);
  pComp->SetDib(pRecon.get());
  CMemFile file;
  ASSERT_TRUE(pComp->Write(&file));
  EXPECT_EQ(file.GetData(), expected.file);
  EXPECT_EQ(PixelBytes(*pRecon), expected.recon);
}

INSTANTIATE_TEST_SUITE_P(Targets, KeepTarget,
                         testing::Values(TargetCase{"ColourSize", true, true, 3000.0},
                                         TargetCase{"ColourPsnr", true, false, 17.0},
                                         TargetCase{"GreySize", false, true, 1500.0},
                                         TargetCase{"GreyPsnr", false, false, 33.0}),
                         CaseName<TargetCase>);

// The nearest value is what the keep's end really gives: the smallest keep for a size, every
// coefficient kept for a PSNR.
TEST(CKeepSearch, UnreachableTargetNamesWhatTheEndGives) {
  const std::unique_ptr<CDib> pOriginal = MakeImage(true);
  const CDib& original = *pOriginal;
  const CWavImg settings = DefaultSettingsFor(original);

  CKeepSearch tooSmall(&original, settings, true, 10.0);
  ASSERT_EQ(tooSmall.Run({}), ONDREL_ERR_UNREACHABLE);
  EXPECT_FALSE(tooSmall.TakeCompressor());
  const LetBytes smallest =
      CompressToLet(original, CKeepSearch::WithKeep(settings, CKeepSearch::MIN_KEEP));
  EXPECT_EQ(tooSmall.GetNearest(), static_cast<double>(smallest.file.size()));

  CKeepSearch tooSharp(&original, settings, false, 99.0);
  ASSERT_EQ(tooSharp.Run({}), ONDREL_ERR_UNREACHABLE);
  CDib recon;
  recon = original;
  CWvtComp comp(&recon, CKeepSearch::WithKeep(settings, 100.0));
  ASSERT_NE(comp.Compress(), 0u);
  EXPECT_EQ(tooSharp.GetNearest(), original.GetPsnr(recon));
}

// A no from the progress hook, at the start, midway or at the last question, ends the search as
// a cancel with nothing to take.
TEST(CKeepSearch, CancelLeavesNoResult) {
  const std::unique_ptr<CDib> pOriginal = MakeImage(true);
  const CDib& original = *pOriginal;
  const CWavImg settings = DefaultSettingsFor(original);
  int nQuestions = 0;
  CKeepSearch whole(&original, settings, true, 3000.0);
  ASSERT_EQ(whole.Run([&](double) { return ++nQuestions > 0; }), ONDREL_OK);
  ASSERT_GT(nQuestions, 2);
  for (int nAnswers : {0, nQuestions / 2, nQuestions - 1}) {
    SCOPED_TRACE(nAnswers);
    int nCalls = 0;
    CKeepSearch search(&original, settings, true, 3000.0);
    EXPECT_EQ(search.Run([&](double) { return nCalls++ < nAnswers; }), ONDREL_ERR_CANCELLED);
    EXPECT_FALSE(search.TakeCompressor());
    EXPECT_FALSE(search.TakeReconstruction());
  }
}

}  // namespace
