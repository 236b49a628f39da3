// tests/app/CFormatPeersTest.cpp: the other formats' files belong to one reconstruction: a new
// compression (even of the same size), an open or a .let save forgets them and the choice; only
// files of the present size are kept; the labels and failure texts people read.
#include <gtest/gtest.h>

#include <string>

#include "app/CFormatPeers.h"
#include "app/OndrelDoc.h"
#include "support/MessageRecorder.h"
#include "support/TestPaths.h"

namespace {

class FormatPeers : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_doc.OnOpenDocument(TestDataPath("crop_101x67.bmp")));
    ASSERT_TRUE(m_doc.CompressImage());
  }
  PEER_RESULT Make(EPeerFormat nFormat) {
    return CPeerComparison::Run(*m_doc.GetOriginal(), nFormat, m_peers.GetBudget());
  }

  MessageRecorder m_messages;
  COndrelDoc m_doc;
  CFormatPeers m_peers;
};

TEST_F(FormatPeers, FilesBelongToOneReconstruction) {
  ASSERT_TRUE(m_peers.Follow(m_doc));
  EXPECT_EQ(m_peers.GetBudget(), m_doc.GetWvtComp()->GetFileSize());
  m_peers.Keep(Make(EPeerFormat::webp));
  m_peers.Show(EPeerFormat::webp);
  m_peers.SetErrorOfShown(true);
  ASSERT_NE(m_peers.GetShownImage(), nullptr);
  EXPECT_TRUE(m_peers.IsErrorOfShown());
  EXPECT_TRUE(m_peers.Follow(m_doc));  // nothing changed: kept
  EXPECT_NE(m_peers.Find(EPeerFormat::webp), nullptr);

  // The same settings again: a reconstruction of the same size, yet a new one.
  ASSERT_TRUE(m_doc.CompressImage());
  EXPECT_TRUE(m_peers.Follow(m_doc));
  EXPECT_EQ(m_peers.Find(EPeerFormat::webp), nullptr);
  EXPECT_EQ(m_peers.GetShown(), std::nullopt);
  EXPECT_EQ(m_peers.GetShownImage(), nullptr);
  EXPECT_FALSE(m_peers.IsErrorOfShown());

  // Without a reconstruction there is nothing to compare with.
  m_peers.Keep(Make(EPeerFormat::jpeg));
  ASSERT_TRUE(m_doc.OnOpenDocument(TestDataPath("crop_101x67.bmp")));
  EXPECT_FALSE(m_peers.Follow(m_doc));
  EXPECT_EQ(m_peers.Find(EPeerFormat::jpeg), nullptr);
  EXPECT_EQ(m_peers.GetBudget(), 0u);
}

TEST_F(FormatPeers, OnlyFilesFoundForThePresentSizeAreKeptAndShown) {
  ASSERT_TRUE(m_peers.Follow(m_doc));
  // A format never searched cannot be shown.
  m_peers.Show(EPeerFormat::jp2);
  EXPECT_EQ(m_peers.GetShown(), std::nullopt);
  // Made for another size, or not found at all: not kept.
  PEER_RESULT other =
      CPeerComparison::Run(*m_doc.GetOriginal(), EPeerFormat::jpeg, m_peers.GetBudget() + 500);
  ASSERT_EQ(other.nStatus, PEER_RESULT::ok);
  m_peers.Keep(std::move(other));
  EXPECT_EQ(m_peers.Find(EPeerFormat::jpeg), nullptr);
  PEER_RESULT tiny = CPeerComparison::Run(*m_doc.GetOriginal(), EPeerFormat::jpeg, 20);
  m_peers.Keep(std::move(tiny));
  EXPECT_EQ(m_peers.Find(EPeerFormat::jpeg), nullptr);
  // Found for this size: kept, shown, within the size.
  m_peers.Keep(Make(EPeerFormat::jpeg));
  const PEER_RESULT* pFound = m_peers.Find(EPeerFormat::jpeg);
  ASSERT_NE(pFound, nullptr);
  EXPECT_LE(pFound->file.size(), m_peers.GetBudget());
  m_peers.Show(EPeerFormat::jpeg);
  EXPECT_EQ(m_peers.GetShownImage(), pFound->pRecon.get());
  // Back to the original: the error map is the reconstruction's again.
  m_peers.SetErrorOfShown(true);
  m_peers.Show(std::nullopt);
  EXPECT_FALSE(m_peers.IsErrorOfShown());
}

TEST_F(FormatPeers, LabelsAndFailuresSayWhatPeopleRead) {
  ASSERT_TRUE(m_peers.Follow(m_doc));
  EXPECT_EQ(m_peers.ShownLabel(), "Original");
  m_peers.Keep(Make(EPeerFormat::jpeg));
  m_peers.Show(EPeerFormat::jpeg);
  const std::string strLabel = m_peers.ShownLabel();
  EXPECT_EQ(strLabel.rfind("JPEG\n", 0), 0u) << strLabel;
  EXPECT_NE(strLabel.find(" dB, SSIM 0."), std::string::npos) << strLabel;
  const std::string strLet = CFormatPeers::LetLabel(m_doc);
  EXPECT_EQ(strLet.rfind(".let\n", 0), 0u) << strLet;

  PEER_RESULT tiny;
  tiny.nFormat = EPeerFormat::jp2;
  tiny.nStatus = PEER_RESULT::tooSmall;
  tiny.nBudget = 300;
  tiny.nSmallestBytes = 412;
  EXPECT_EQ(CFormatPeers::FailureText(tiny),
            "JPEG 2000 makes no file as small as 300 bytes: its smallest is 412 bytes.");
}

}  // namespace
