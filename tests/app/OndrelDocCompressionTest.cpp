// tests/app/OndrelDocCompressionTest.cpp: a compression finished elsewhere (CEncoder, as the view
// runs it on a worker thread) taken over by the document, and the goal the document holds.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "app/OndrelDoc.h"
#include "codec/enc/CEncoder.h"
#include "platform/CFile.h"
#include "support/MessageRecorder.h"
#include "support/TestPaths.h"

namespace {

std::string WriteTexturedBitmap(const TempDir& dir, CSize size, int nColorMode) {
  CDib dib(size, nColorMode);
  const int nBytes = nColorMode == CM_COLOR ? 3 : 1;
  for (int y = 0; y < size.cy; ++y) {
    BYTE* pRow = dib.GetBits() + static_cast<std::size_t>(y) * dib.GetStride();
    for (int x = 0; x < size.cx * nBytes; ++x)
      pRow[x] = static_cast<BYTE>((x * 5 + y * 9 + ((x * y) % 13) * 7) & 0xFF);
  }
  const std::string strPath = dir.File("t.bmp");
  CFile file(strPath, CFile::modeCreate | CFile::modeWrite);
  EXPECT_TRUE(dib.WriteBmp(&file));
  return strPath;
}

bool SameBytes(const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }

struct Encoded {
  std::unique_ptr<CWvtComp> pComp;
  std::unique_ptr<CDib> pRecon;
};

Encoded Encode(const COndrelDoc& doc, const CWavImg& settings) {
  CEncoder encoder(doc.GetOriginal(), settings, ENCODE_GOAL());
  EXPECT_EQ(encoder.Run(), ONDREL_OK);
  return {encoder.TakeCompressor(), encoder.TakeReconstruction()};
}

class TakeCompression : public testing::TestWithParam<int> {};

// The background path and CompressImage end in the same state: same reconstruction, same
// stream, the compressor attached to the reconstruction, the document modified.
TEST_P(TakeCompression, EndsWhereCompressImageEnds) {
  TempDir dir;
  MessageRecorder messages;
  COndrelDoc direct, taken;
  const std::string strPath = WriteTexturedBitmap(dir, {45, 31}, GetParam());
  ASSERT_TRUE(direct.OnOpenDocument(strPath));
  ASSERT_TRUE(taken.OnOpenDocument(strPath));
  CWavImg options = direct.GetCompressOptions();
  options.m_nWavelet = WT_DAUB6;
  options.m_fKeep[0] = 12.5f;
  direct.SetCompressOptions(options);
  taken.SetCompressOptions(options);

  ASSERT_TRUE(direct.CompressImage());
  Encoded e = Encode(taken, taken.GetCompressOptions());
  ASSERT_TRUE(taken.TakeCompression(std::move(e.pComp), std::move(e.pRecon)));

  EXPECT_TRUE(taken.IsModified());
  EXPECT_TRUE(taken.HasCompressedData());
  ASSERT_NE(taken.GetCompressed(), nullptr);
  EXPECT_EQ(taken.GetWvtComp()->GetDib(), taken.GetCompressed());
  ASSERT_EQ(taken.GetCompressed()->GetBitsSize(), direct.GetCompressed()->GetBitsSize());
  EXPECT_TRUE(SameBytes(taken.GetCompressed()->GetBits(), direct.GetCompressed()->GetBits(),
                        direct.GetCompressed()->GetBitsSize()));
  ASSERT_EQ(taken.GetWvtComp()->GetDataSize(), direct.GetWvtComp()->GetDataSize());
  EXPECT_TRUE(SameBytes(taken.GetWvtComp()->GetData(), direct.GetWvtComp()->GetData(),
                        direct.GetWvtComp()->GetDataSize()));
  // The options now hold what the compression used, ranges included.
  const CWavImg used = taken.GetCompressOptions();
  EXPECT_EQ(used.m_nWavelet, WT_DAUB6);
  EXPECT_EQ(used.m_fKeep[0], 12.5f);
  EXPECT_TRUE(messages.Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(ColourAndGrey, TakeCompression, testing::Values(CM_COLOR, CM_GRAY));

// Pieces that do not fit the original are refused and change nothing: a compression of another
// image (a different size or colour mode), a missing piece, or an empty document.
TEST(OndrelDocCompressionTest, PiecesThatDoNotFitAreRefused) {
  TempDir dir;
  MessageRecorder messages;
  COndrelDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(WriteTexturedBitmap(dir, {40, 30}, CM_COLOR)));
  ASSERT_TRUE(doc.CompressImage());
  doc.SetModifiedFlag(FALSE);
  const CDib* pBefore = doc.GetCompressed();
  const CWvtComp* pCompBefore = doc.GetWvtComp();

  CDib other(CSize(41, 30), CM_COLOR);
  CDib grey(CSize(40, 30), CM_GRAY);
  const struct {
    const char* pszName;
    const CDib* pImage;
  } cases[] = {{"other size", &other}, {"other colour mode", &grey}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszName);
    CWavImg settings;
    settings.SetDefaultOptions();
    settings.SetImage(*c.pImage);
    CEncoder encoder(c.pImage, settings, ENCODE_GOAL());
    ASSERT_EQ(encoder.Run(), ONDREL_OK);
    EXPECT_FALSE(doc.TakeCompression(encoder.TakeCompressor(), encoder.TakeReconstruction()));
    EXPECT_EQ(doc.GetCompressed(), pBefore);
    EXPECT_EQ(doc.GetWvtComp(), pCompBefore);
    EXPECT_FALSE(doc.IsModified());
  }
  Encoded e = Encode(doc, doc.GetCompressOptions());
  EXPECT_FALSE(doc.TakeCompression(nullptr, std::move(e.pRecon)));
  EXPECT_FALSE(doc.TakeCompression(std::move(e.pComp), nullptr));
  EXPECT_EQ(doc.GetCompressed(), pBefore);

  COndrelDoc empty;
  auto pComp = std::make_unique<CWvtComp>();
  EXPECT_FALSE(
      empty.TakeCompression(std::move(pComp), std::make_unique<CDib>(CSize(4, 4), CM_COLOR)));
  EXPECT_EQ(empty.GetCompressed(), nullptr);
  EXPECT_FALSE(empty.IsModified());
}

// The goal, like the options, starts from "the settings as chosen" after every open.
TEST(OndrelDocCompressionTest, GoalResetsAtEveryOpen) {
  TempDir dir;
  MessageRecorder messages;
  COndrelDoc doc;
  const std::string strPath = WriteTexturedBitmap(dir, {20, 20}, CM_COLOR);
  ASSERT_TRUE(doc.OnOpenDocument(strPath));
  ENCODE_GOAL goal;
  goal.nKind = GOAL_PSNR;
  goal.fTarget = 38.5;
  goal.bOptimize = true;
  doc.SetEncodeGoal(goal);
  EXPECT_EQ(doc.GetEncodeGoal().nKind, GOAL_PSNR);
  ASSERT_TRUE(doc.OnOpenDocument(strPath));
  EXPECT_EQ(doc.GetEncodeGoal().nKind, GOAL_SETTINGS);
  EXPECT_FALSE(doc.GetEncodeGoal().bOptimize);
  EXPECT_EQ(doc.GetEncodeGoal().fTarget, 0.0);
}

}  // namespace
