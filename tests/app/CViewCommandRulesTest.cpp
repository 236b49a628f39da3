// tests/app/CViewCommandRulesTest.cpp: which of the view's image commands are enabled and checked
// for each state of the document: empty, a bitmap, after a compression, a .let file; every show
// mode; the zoom at its limits.
#include <gtest/gtest.h>

#include "app/CShownImages.h"
#include "app/CViewCommandRules.h"
#include "app/OndrelDoc.h"
#include "app/Resource.h"
#include "support/MessageRecorder.h"
#include "support/TestPaths.h"

namespace {

// Short aliases for the two show modes the tables use.
enum { ORIG = CShownImages::SHOW_ORIGINAL, COMP = CShownImages::SHOW_COMPRESSED };
enum { EMPTY, BITMAP, COMPRESSED, LET_FILE };

// EMPTY leaves the document untouched; an ASSERT failing here only returns from Load, and the
// calling test goes on.
void Load(COndrelDoc& doc, int nState) {
  if (nState == BITMAP || nState == COMPRESSED) {
    ASSERT_TRUE(doc.OnOpenDocument(TestDataPath("crop_101x67.bmp")));
  }
  if (nState == COMPRESSED) {
    ASSERT_TRUE(doc.CompressImage());
  }
  if (nState == LET_FILE) {
    ASSERT_TRUE(doc.OnOpenDocument(SmallFilePath("golden-13x7.let")));
  }
}

}  // namespace

TEST(CViewCommandRules, FileCommandsFollowWhatIsShown) {
  MessageRecorder messages;
  const struct {
    int nState;
    int nShowMode;
    bool bCompress;
    bool bSaveAs;
  } kCases[] = {
      {EMPTY, ORIG, false, false},
      {BITMAP, ORIG, true, true},
      // After a compression the reconstruction is what Save As writes, so only it may be shown.
      {COMPRESSED, ORIG, true, false},
      {COMPRESSED, COMP, false, true},
      {COMPRESSED, CShownImages::SHOW_COMPARE, false, false},
      // A .let file is compressed already.
      {LET_FILE, ORIG, false, true},
  };
  for (const auto& c : kCases) {
    // A new document for each case, so no earlier case's compression stays loaded.
    COndrelDoc doc;
    Load(doc, c.nState);
    // Only enabling is checked here, at zoom 1.0 in automatic mode.
    const auto Enabled = [&](UINT nID) {
      return CViewCommandRules::Get(nID, doc, c.nShowMode, 1.0, CZoom::ZOOM_AUTO).bEnable;
    };
    EXPECT_EQ(Enabled(ID_FILE_COMPRESS), c.bCompress) << c.nState << " " << c.nShowMode;
    EXPECT_EQ(Enabled(ID_FILE_SAVE_AS), c.bSaveAs) << c.nState << " " << c.nShowMode;
  }
}

TEST(CViewCommandRules, ShowModesNeedTheirImageAndCheckTheShownOne) {
  MessageRecorder messages;
  const UINT kModes[] = {ID_VIEW_ORIGINAL, ID_VIEW_COMPRESSED, ID_VIEW_COMPARE, ID_VIEW_ERROR_MAP};
  for (int nState : {EMPTY, BITMAP, COMPRESSED}) {
    COndrelDoc doc;
    Load(doc, nState);
    // Show mode number nShown is taken to be the mode of kModes[nShown], so only that command
    // expects a check.
    for (int nShown = 0; nShown < 4; ++nShown) {
      for (int i = 0; i < 4; ++i) {
        const CViewCommandRules::STATE s =
            CViewCommandRules::Get(kModes[i], doc, nShown, 1.0, CZoom::ZOOM_AUTO);
        // Showing the original needs any image; the other three modes need a compression. The .let
        // state is not in this loop.
        const bool bNeeds = i == 0 ? nState != EMPTY : nState == COMPRESSED;
        EXPECT_EQ(s.bEnable, bNeeds) << nState << " " << i;
        EXPECT_EQ(s.nCheck, i == nShown ? 1 : 0) << nState << " " << i;
      }
    }
  }
}

TEST(CViewCommandRules, ZoomCommandsStopAtTheirLimitsAndFitCountsAnOpenedReduction) {
  MessageRecorder messages;
  COndrelDoc doc;
  // The show mode is fixed to the original, so only the zoom value and mode vary.
  const auto Get = [&](UINT nID, double dZoom, CZoom::Mode nMode) {
    return CViewCommandRules::Get(nID, doc, ORIG, dZoom, nMode);
  };
  // With no image, zooming is disabled and Fit stays unchecked even at an automatic 0.5.
  EXPECT_FALSE(Get(ID_VIEW_ZOOM_IN, 1.0, CZoom::ZOOM_AUTO).bEnable);  // no image
  EXPECT_EQ(Get(ID_VIEW_ZOOM_FIT, 0.5, CZoom::ZOOM_AUTO).nCheck, 0);
  Load(doc, BITMAP);
  EXPECT_TRUE(Get(ID_VIEW_ZOOM_IN, 1.0, CZoom::ZOOM_AUTO).bEnable);
  EXPECT_FALSE(Get(ID_VIEW_ZOOM_IN, CZoom::kMaxZoom, CZoom::ZOOM_FIXED).bEnable);
  EXPECT_FALSE(Get(ID_VIEW_ZOOM_OUT, CZoom::kMinZoom, CZoom::ZOOM_FIXED).bEnable);
  // An automatic zoom below 1.0 counts as fitting, but one at 1.0 does not; ZOOM_FIT is checked at
  // any value and ZOOM_FIXED never is.
  EXPECT_EQ(Get(ID_VIEW_ZOOM_FIT, 0.5, CZoom::ZOOM_AUTO).nCheck, 1);
  EXPECT_EQ(Get(ID_VIEW_ZOOM_FIT, 1.0, CZoom::ZOOM_AUTO).nCheck, 0);
  EXPECT_EQ(Get(ID_VIEW_ZOOM_FIT, 2.0, CZoom::ZOOM_FIT).nCheck, 1);
  EXPECT_EQ(Get(ID_VIEW_ZOOM_FIT, 0.5, CZoom::ZOOM_FIXED).nCheck, 0);
  EXPECT_EQ(Get(ID_VIEW_ZOOM_ACTUAL, 1.0, CZoom::ZOOM_FIXED).nCheck, 1);
  // The zoom level command stays disabled even with an image loaded.
  EXPECT_FALSE(Get(ID_VIEW_ZOOM_LEVEL, 1.0, CZoom::ZOOM_FIXED).bEnable);
}
