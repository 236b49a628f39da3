// tests/compare/CPeerCodecTest.cpp: each peer format through its own library: what it decodes is
// the original's size and colour mode, quality follows the knob, the same image gives the same
// bytes, the search's file is the largest under the size, and damaged files are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>

#include "TestImages.h"
#include "compare/CJp2Peer.h"
#include "compare/CPeerCodec.h"
#include "compare/CPeerComparison.h"

namespace {

// A smooth gradient with a little noise: the knob's steps show in the files' sizes and PSNR.
std::unique_ptr<CDib> MakeImage(CSize size, int nColorMode) {
  // Each channel byte is a horizontal ramp divided by (channel + 1), plus a vertical ramp, plus
  // the top three bits of a linear congruential state (0 to 7), clamped at 255. The fixed seed
  // gives the same pixels on every call with the same size and mode. The same-bytes test and the
  // reference-size refusal test rely on this.
  auto pDib = std::make_unique<CDib>(size, nColorMode);
  CDib& dib = *pDib;
  const int nBytes = dib.GetBitCount() / 8;
  std::uint32_t state = 12345u;
  for (int y = 0; y < size.cy; ++y) {
    // Rows are reached through the stride, so any padding bytes at the end of a row are never
    // written.
    BYTE* pRow = dib.GetBits() + static_cast<std::size_t>(y) * dib.GetStride();
    for (int x = 0; x < size.cx; ++x) {
      for (int c = 0; c < nBytes; ++c) {
        state = state * 1664525u + 1013904223u;
        // Example with 96 columns: at x = 95 and c = 0 the ramp is 95 * 255 / 96 = 252. Adding the
        // vertical ramp pushes the lower rows past 255, and those values are clamped.
        const int v = (x * 255) / size.cx / (c + 1) + (y * 180) / size.cy + (state >> 29);
        pRow[x * nBytes + c] = static_cast<BYTE>(std::min(v, 255));
      }
    }
  }
  return pDib;
}

// Builds a temporary codec just to read its key. The key is used for test names and for the round
// trip through FromKey.
std::string Name(EPeerFormat nFormat) { return CPeerCodec::Make(nFormat)->GetKey(); }

using FormatAndMode = std::tuple<EPeerFormat, int>;

class PeerFormats : public testing::TestWithParam<FormatAndMode> {
 protected:
  // Both members are set from GetParam, so each test gets a new codec for its format together with
  // its colour mode.
  std::unique_ptr<CPeerCodec> m_pCodec = CPeerCodec::Make(std::get<0>(GetParam()));
  int m_nMode = std::get<1>(GetParam());
};

TEST_P(PeerFormats, DecodesToTheOriginalsSizeAndModeWithQualityFollowingTheKnob) {
  // The 13 x 7 and 1 x 1 images only have to round-trip with the right size and mode. The size and
  // quality checks further down apply to the 96 x 64 image alone.
  for (CSize size : {CSize(96, 64), CSize(13, 7), CSize(1, 1)}) {
    SCOPED_TRACE(std::to_string(size.cx) + " x " + std::to_string(size.cy));
    const std::unique_ptr<CDib> pOriginal = MakeImage(size, m_nMode);
    const CDib& original = *pOriginal;
    double fPsnr[2] = {};
    std::size_t nBytes[2] = {};
    // The two settings compared are five steps above the codec's lowest knob and its highest knob.
    const int nKnobs[2] = {m_pCodec->GetMinKnob() + 5, m_pCodec->GetMaxKnob()};
    for (int i = 0; i < 2; ++i) {
      std::vector<BYTE> file;
      std::string strError;
      ASSERT_TRUE(m_pCodec->Encode(original, nKnobs[i], file, &strError)) << strError;
      CDib decoded;
      ASSERT_TRUE(m_pCodec->Decode(file.data(), file.size(), original, decoded));
      EXPECT_EQ(decoded.GetImageSize(), size);
      EXPECT_EQ(decoded.GetColorMode(), m_nMode);
      fPsnr[i] = original.GetPsnr(decoded);
      nBytes[i] = file.size();
    }
    if (size.cx >= 96) {
      EXPECT_LT(nBytes[0], nBytes[1]);
      // A PSNR of -1.0 is replaced by 99.0 before comparing. The top knob must beat the low knob
      // by more than 3 dB and must exceed 35 dB.
      EXPECT_GT(fPsnr[1] == -1.0 ? 99.0 : fPsnr[1], fPsnr[0] + 3.0);
      EXPECT_GT(fPsnr[1] == -1.0 ? 99.0 : fPsnr[1], 35.0);
    }
  }
}

TEST_P(PeerFormats, TheSameImageGivesTheSameBytes) {
  const std::unique_ptr<CDib> pOriginal = MakeImage(CSize(96, 64), m_nMode);
  const CDib& original = *pOriginal;
  std::vector<BYTE> first;
  std::vector<BYTE> second;
  // An eighth of min + max, using integer division; for example, knobs 0 to 100 would give 12.
  const int nKnob = (m_pCodec->GetMinKnob() + m_pCodec->GetMaxKnob()) / 8;
  ASSERT_TRUE(m_pCodec->Encode(original, nKnob, first));
  ASSERT_TRUE(m_pCodec->Encode(original, nKnob, second));
  EXPECT_EQ(first, second);
}

TEST_P(PeerFormats, FoundFileIsTheLargestNotOverTheSize) {
  const std::unique_ptr<CDib> pOriginal = MakeImage(CSize(96, 64), m_nMode);
  const CDib& original = *pOriginal;
  std::vector<BYTE> top;
  ASSERT_TRUE(m_pCodec->Encode(original, m_pCodec->GetMaxKnob(), top));
  for (double fShare : {0.2, 0.45}) {
    // The budgets are 20% and 45% of the top-knob file, truncated: a 10000-byte file gives 2000
    // and 4500.
    const std::uint64_t nBudget = static_cast<std::uint64_t>(top.size() * fShare);
    SCOPED_TRACE(nBudget);
    PEER_RESULT r = CPeerComparison::Run(original, std::get<0>(GetParam()), nBudget);
    ASSERT_EQ(r.nStatus, PEER_RESULT::ok) << r.strError;
    EXPECT_LE(r.file.size(), nBudget);
    // Checked here with the codec itself, not with what the search remembered.
    std::vector<BYTE> again;
    // Encoding again at the reported knob must reproduce the reported bytes exactly.
    ASSERT_TRUE(m_pCodec->Encode(original, r.nKnob, again));
    EXPECT_EQ(again, r.file);
    // This is an ASSERT because the next step encodes r.nKnob + 1, which must still be a valid
    // knob. An encode above the maximum fails, as the last line of the refusal test expects.
    ASSERT_LT(r.nKnob, m_pCodec->GetMaxKnob());
    std::vector<BYTE> next;
    ASSERT_TRUE(m_pCodec->Encode(original, r.nKnob + 1, next));
    // This is the "largest" half of the promise: one knob higher must no longer fit, and its size
    // must equal the nNextBytes the search reported.
    EXPECT_GT(next.size(), nBudget);
    EXPECT_EQ(next.size(), r.nNextBytes);
    // The measures are those of the file's own decode.
    ASSERT_NE(r.pRecon, nullptr);
    CDib decoded;
    ASSERT_TRUE(m_pCodec->Decode(r.file.data(), r.file.size(), original, decoded));
    // The doubles are compared exactly, so the search's PSNR must come from decoding this same
    // file against the same original.
    EXPECT_EQ(original.GetPsnr(decoded), r.fPsnr);
    EXPECT_GT(r.fSsim, 0.0);
    EXPECT_LE(r.fSsim, 1.0);
  }
}

TEST_P(PeerFormats, ASizeBelowTheSmallestFileAndACancelAreReported) {
  const std::unique_ptr<CDib> pOriginal = MakeImage(CSize(96, 64), m_nMode);
  const CDib& original = *pOriginal;
  // A 20-byte budget is expected to be smaller than any file the codec makes here. The result must
  // give the smallest size it found and no reconstruction.
  PEER_RESULT tiny = CPeerComparison::Run(original, std::get<0>(GetParam()), 20);
  EXPECT_EQ(tiny.nStatus, PEER_RESULT::tooSmall);
  EXPECT_GT(tiny.nSmallestBytes, 20u);
  EXPECT_EQ(tiny.pRecon, nullptr);
  PEER_RESULT cancelled =
      CPeerComparison::Run(original, std::get<0>(GetParam()), 3000, [](double) { return false; });
  EXPECT_EQ(cancelled.nStatus, PEER_RESULT::cancelled);
  EXPECT_EQ(cancelled.pRecon, nullptr);
}

TEST_P(PeerFormats, DamagedFilesAndOtherImagesAreRefused) {
  const std::unique_ptr<CDib> pOriginal = MakeImage(CSize(96, 64), m_nMode);
  const CDib& original = *pOriginal;
  std::vector<BYTE> file;
  // Half the maximum knob gives a mid-sized file to cut short.
  ASSERT_TRUE(m_pCodec->Encode(original, m_pCodec->GetMaxKnob() / 2, file));
  CDib decoded;
  // Cut short, emptied, or decoded for an image of another size.
  EXPECT_FALSE(m_pCodec->Decode(file.data(), file.size() / 3, original, decoded));
  EXPECT_FALSE(m_pCodec->Decode(file.data(), 0, original, decoded));
  // The original is passed to Decode as the reference image. A 95-wide reference with a file made
  // from a 96-wide image must be refused. The temporary from MakeImage lives until the end of the
  // full expression.
  EXPECT_FALSE(
      m_pCodec->Decode(file.data(), file.size(), *MakeImage(CSize(95, 64), m_nMode), decoded));
  std::string strError;
  // Encoding an empty CDib must fail and must also fill in an error message.
  EXPECT_FALSE(m_pCodec->Encode(CDib(), m_pCodec->GetMaxKnob(), file, &strError));
  EXPECT_FALSE(strError.empty());
  EXPECT_FALSE(m_pCodec->Encode(original, m_pCodec->GetMaxKnob() + 1, file));
}

// Every format runs in both colour modes. Each test name is the format's key followed by "Colour"
// or "Grey".
INSTANTIATE_TEST_SUITE_P(AllFormats, PeerFormats,
                         testing::Combine(testing::ValuesIn(CPeerCodec::GetFormats()),
                                          testing::Values(CM_COLOR, CM_GRAY)),
                         [](const testing::TestParamInfo<FormatAndMode>& param) {
                           return Name(std::get<0>(param.param)) +
                                  (std::get<1>(param.param) == CM_COLOR ? "Colour" : "Grey");
                         });

TEST(Jp2Peer, TheFileIsTheSameOnAnyNumberOfThreads) {
  const std::unique_ptr<CDib> pOriginal = MakeImage(CSize(300, 200), CM_COLOR);
  const CDib& original = *pOriginal;
  std::vector<BYTE> files[3];
  for (int nThreads : {1, 2, 4}) {
    CJp2Peer codec;
    codec.SetThreads(nThreads);
    // Each thread count writes its own slot through nThreads / 2: 1 goes to slot 0, 2 to slot 1,
    // and 4 to slot 2.
    ASSERT_TRUE(codec.Encode(original, 1500, files[nThreads / 2]));
  }
  EXPECT_EQ(files[0], files[1]);
  EXPECT_EQ(files[0], files[2]);
}

TEST(PeerCodec, KeysNameEveryFormat) {
  for (EPeerFormat nFormat : CPeerCodec::GetFormats()) {
    // nBack is preset to jpeg. For any other format, a FromKey that reported success without
    // writing nBack would fail the comparison.
    EPeerFormat nBack = EPeerFormat::jpeg;
    ASSERT_TRUE(CPeerCodec::FromKey(Name(nFormat), &nBack));
    EXPECT_EQ(nBack, nFormat);
  }
  EPeerFormat nUnused;
  // "gif" must not be accepted as a format key.
  EXPECT_FALSE(CPeerCodec::FromKey("gif", &nUnused));
}

}  // namespace
