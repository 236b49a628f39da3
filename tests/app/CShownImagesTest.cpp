// tests/app/CShownImagesTest.cpp: what each show mode puts on screen and what the readout reads,
// with and without another format put against the reconstruction, and whose error the map shows.
#include <gtest/gtest.h>

#include "app/CFormatPeers.h"
#include "app/CShownImages.h"
#include "app/OndrelDoc.h"
#include "support/MessageRecorder.h"
#include "support/TestPaths.h"

namespace {

// Layers() is compared with an OR of these bits, so Compare expects ORIG | COMP = 3, and with the
// JPEG shown in the original's place it expects OTHER | COMP = 10.
enum { ORIG = 1, COMP = 2, MAP = 4, OTHER = 8 };

TEST(CShownImages, EachModeDrawsAndReadsItsImages) {
  MessageRecorder messages;
  COndrelDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(TestDataPath("crop_101x67.bmp")));
  ASSERT_TRUE(doc.CompressImage());
  CFormatPeers peers;
  ASSERT_TRUE(peers.Follow(doc));
  // The JPEG is searched at the budget that Follow took from the reconstruction, and the ASSERT
  // below stops the test before a missing result would be dereferenced for pJpeg.
  peers.Keep(CPeerComparison::Run(*doc.GetOriginal(), EPeerFormat::jpeg, peers.GetBudget()));
  ASSERT_NE(peers.Find(EPeerFormat::jpeg), nullptr);
  const CDib* pOrig = doc.GetOriginal();
  const CDib* pComp = doc.GetCompressed();
  const CDib* pJpeg = peers.Find(EPeerFormat::jpeg)->pRecon.get();

  // pMapped is the image whose error the map draws; pFirst and pSecond are what the pointer
  // readout reads, and a null pSecond means the readout has a single image.
  const struct {
    bool bJpegShown;
    bool bErrorOfJpeg;
    int nMode;
    int nLayers;
    const CDib* pMapped;
    const CDib* pFirst;
    const CDib* pSecond;
  } kCases[] = {
      {false, false, CShownImages::SHOW_ORIGINAL, ORIG, pComp, pOrig, nullptr},
      {false, false, CShownImages::SHOW_COMPRESSED, COMP, pComp, pComp, nullptr},
      {false, false, CShownImages::SHOW_COMPARE, ORIG | COMP, pComp, pOrig, pComp},
      {false, false, CShownImages::SHOW_ERROR_MAP, MAP, pComp, pOrig, pComp},
      // JPEG in the original's place: Compare reads it against the reconstruction.
      {true, false, CShownImages::SHOW_COMPARE, OTHER | COMP, pComp, pJpeg, pComp},
      {true, false, CShownImages::SHOW_ERROR_MAP, MAP, pComp, pOrig, pComp},
      // Its error asked for: the map and the readout's second image are the JPEG's.
      {true, true, CShownImages::SHOW_ERROR_MAP, MAP, pJpeg, pOrig, pJpeg},
      {true, true, CShownImages::SHOW_ORIGINAL, ORIG, pJpeg, pOrig, nullptr},
  };
  for (const auto& c : kCases) {
    // std::optional(...) gives both arms of the conditional one type; every case sets both the
    // shown format and the error flag, so nothing carries over from the case before.
    peers.Show(c.bJpegShown ? std::optional(EPeerFormat::jpeg) : std::nullopt);
    peers.SetErrorOfShown(c.bErrorOfJpeg);
    // Built only after Show and SetErrorOfShown so that it reflects this case's choice.
    const CShownImages shown(doc, peers, c.nMode);
    // Each failure message names the mode and both flags of the case that failed.
    SCOPED_TRACE(testing::Message() << c.nMode << " " << c.bJpegShown << " " << c.bErrorOfJpeg);
    EXPECT_EQ(shown.Layers(), c.nLayers);
    EXPECT_EQ(shown.Mapped(), c.pMapped);
    EXPECT_EQ(shown.ReadoutFirst(), c.pFirst);
    EXPECT_EQ(shown.ReadoutSecond(), c.pSecond);
  }
}

TEST(CShownImages, CaptionsKeepTheDesignsWordsUntilAnotherFormatIsShown) {
  MessageRecorder messages;
  COndrelDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(TestDataPath("crop_101x67.bmp")));
  ASSERT_TRUE(doc.CompressImage());
  CFormatPeers peers;
  ASSERT_TRUE(peers.Follow(doc));
  CShownImages::LABELS labels = CShownImages(doc, peers, CShownImages::SHOW_COMPARE).Labels();
  EXPECT_EQ(labels.strLeft, "Original");
  EXPECT_EQ(labels.strRight, "Compressed");
  EXPECT_EQ(labels.strLegend, "");

  // With WebP shown, the left caption starts with the format's name and a newline, the right one
  // becomes the .let label, and the legend names .let.
  peers.Keep(CPeerComparison::Run(*doc.GetOriginal(), EPeerFormat::webp, peers.GetBudget()));
  peers.Show(EPeerFormat::webp);
  labels = CShownImages(doc, peers, CShownImages::SHOW_COMPARE).Labels();
  EXPECT_EQ(labels.strLeft.rfind("WebP\n", 0), 0u) << labels.strLeft;
  EXPECT_EQ(labels.strRight, CFormatPeers::LetLabel(doc));
  EXPECT_EQ(labels.strLegend, ".let");
  // Asking for WebP's error changes only which format the error map's legend names.
  peers.SetErrorOfShown(true);
  EXPECT_EQ(CShownImages(doc, peers, CShownImages::SHOW_ERROR_MAP).Labels().strLegend, "WebP");
}

}  // namespace
