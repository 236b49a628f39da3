// tests/app/OndrelDocTest.cpp: the document's open, save and compress paths, its messages, and
// that a failed save never harms the file already at the path.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "app/OndrelDoc.h"
#include "image/CImageFile.h"
#include "platform/CFile.h"
#include "support/MessageRecorder.h"
#include "support/TestPaths.h"

namespace {

// A smooth colour image with some texture, so that compression loses something.
void FillPattern(CDib& dib) {
  CSize size = dib.GetImageSize();
  int nBytes = dib.GetColorMode() == CM_COLOR ? 3 : 1;
  for (int y = 0; y < size.cy; ++y) {
    BYTE* pRow = dib.GetBits() + static_cast<std::size_t>(y) * dib.GetStride();
    for (int x = 0; x < size.cx * nBytes; ++x)
      pRow[x] = static_cast<BYTE>((x * 7 + y * 3 + ((x * y) % 17) * 5) & 0xFF);
  }
}

std::string WriteBitmap(const TempDir& dir, const std::string& strName, CSize size,
                        int nColorMode) {
  CDib dib(size, nColorMode);
  FillPattern(dib);
  std::string strPath = dir.File(strName);
  CFile file(strPath, CFile::modeCreate | CFile::modeWrite);
  EXPECT_TRUE(dib.WriteBmp(&file));
  return strPath;
}

std::string WritePng(const TempDir& dir, const std::string& strName, CSize size, int nColorMode) {
  CDib dib(size, nColorMode);
  FillPattern(dib);
  std::string strPath = dir.File(strName);
  CFile file(strPath, CFile::modeCreate | CFile::modeWrite);
  EXPECT_TRUE(CImageFile::Write(dib, &file, EImageFormat::png));
  return strPath;
}

bool SamePixels(const CDib& a, const CDib& b) {
  return a.GetImageSize() == b.GetImageSize() && a.GetBitsSize() == b.GetBitsSize() &&
         std::memcmp(a.GetBits(), b.GetBits(), a.GetBitsSize()) == 0;
}

void ExpectDefaultOptions(const CWavImg& w) {
  CWavImg defaults;
  defaults.SetDefaultOptions();
  EXPECT_EQ(w.m_nSampleMode, defaults.m_nSampleMode);
  EXPECT_EQ(w.m_nBlockSize, defaults.m_nBlockSize);
  EXPECT_EQ(w.m_nWavelet, defaults.m_nWavelet);
  EXPECT_EQ(w.m_nEntropySchema, defaults.m_nEntropySchema);
  EXPECT_EQ(std::memcmp(w.m_Precision, defaults.m_Precision, sizeof w.m_Precision), 0);
  for (int ch = 0; ch < MAX_CHANNELS; ++ch) EXPECT_EQ(w.m_fKeep[ch], defaults.m_fKeep[ch]);
  EXPECT_EQ(w.m_bScanRange, 1);
}

TEST(OndrelDocTest, PathTestsLookAtTheLastFourCharactersInAnyCase) {
  EXPECT_TRUE(COndrelDoc::IsLetPath("/a/b.let"));
  EXPECT_TRUE(COndrelDoc::IsLetPath("/a/B.LeT"));
  EXPECT_TRUE(COndrelDoc::IsLetPath(".let"));
  EXPECT_FALSE(COndrelDoc::IsLetPath("/a/b.letx"));
  EXPECT_FALSE(COndrelDoc::IsLetPath("let"));
  EXPECT_TRUE(COndrelDoc::IsBmpPath("/a/b.BMP"));
  EXPECT_FALSE(COndrelDoc::IsBmpPath("/a/b.bmp.let"));
  EXPECT_FALSE(COndrelDoc::IsBmpPath(""));
}

TEST(OndrelDocTest, OpeningBitmapStartsFromDefaultOptions) {
  TempDir dir;
  MessageRecorder messages;
  // Upper-case extension: still a bitmap.
  std::string strPath = WriteBitmap(dir, "picture.BMP", {37, 29}, CM_COLOR);
  COndrelDoc doc;
  EXPECT_TRUE(doc.OnNewDocument());
  doc.SetModifiedFlag();
  ASSERT_TRUE(doc.OnOpenDocument(strPath));

  ASSERT_NE(doc.GetOriginal(), nullptr);
  EXPECT_EQ(doc.GetDocSize(), CSize(37, 29));
  EXPECT_EQ(doc.GetCompressed(), nullptr);
  EXPECT_EQ(doc.GetWvtComp(), nullptr);
  EXPECT_FALSE(doc.IsLetFile());
  EXPECT_FALSE(doc.IsModified());
  CWavImg options = doc.GetCompressOptions();
  ExpectDefaultOptions(options);
  EXPECT_EQ(options.m_nColorMode, CM_COLOR);
  EXPECT_EQ(options.m_nWidth, 37);
  EXPECT_EQ(options.m_nHeight, 29);
  EXPECT_TRUE(messages.Texts().empty());
}

// Compress, save as .let, reopen: the document shows after the save exactly what the file
// decodes to, and the options after a compression carry the measured ranges.
TEST(OndrelDocTest, CompressSaveLetAndReopenShowTheSameImage) {
  TempDir dir;
  MessageRecorder messages;
  COndrelDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(WriteBitmap(dir, "a.bmp", {70, 45}, CM_COLOR)));

  ASSERT_TRUE(doc.CompressImage());
  EXPECT_TRUE(doc.IsModified());
  EXPECT_TRUE(doc.HasCompressedData());
  ASSERT_NE(doc.GetCompressed(), nullptr);
  EXPECT_EQ(doc.GetWvtComp()->GetDib(), doc.GetCompressed());
  EXPECT_FALSE(SamePixels(*doc.GetCompressed(), *doc.GetOriginal()));
  CWavImg used = doc.GetCompressOptions();
  const CWvtComp& comp = *doc.GetWvtComp();
  EXPECT_EQ(std::memcmp(used.m_fMin, comp.m_fMin, sizeof used.m_fMin), 0);
  EXPECT_EQ(std::memcmp(used.m_fMax, comp.m_fMax, sizeof used.m_fMax), 0);

  CDib reconstruction;
  reconstruction = *doc.GetCompressed();
  const std::string strLet = dir.File("a.let");
  ASSERT_TRUE(doc.OnSaveDocument(strLet));
  EXPECT_TRUE(doc.IsLetFile());
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(doc.GetCompressed(), nullptr);
  EXPECT_FALSE(doc.HasCompressedData());
  EXPECT_TRUE(SamePixels(*doc.GetOriginal(), reconstruction));
  ASSERT_NE(doc.GetWvtComp(), nullptr);
  EXPECT_NE(doc.GetWvtComp()->GetDataSize(), 0u);
  EXPECT_EQ(std::filesystem::file_size(strLet), doc.GetWvtComp()->GetFileSize());

  COndrelDoc reopened;
  ASSERT_TRUE(reopened.OnOpenDocument(strLet));
  EXPECT_TRUE(reopened.IsLetFile());
  EXPECT_EQ(reopened.GetCompressed(), nullptr);
  ASSERT_NE(reopened.GetWvtComp(), nullptr);
  EXPECT_EQ(reopened.GetWvtComp()->GetDataSize(), doc.GetWvtComp()->GetDataSize());
  EXPECT_TRUE(SamePixels(*reopened.GetOriginal(), reconstruction));

  // Saving the .let document as a bitmap writes what it shows and makes it a bitmap document.
  const std::string strBmp = dir.File("b.bmp");
  ASSERT_TRUE(reopened.OnSaveDocument(strBmp));
  EXPECT_FALSE(reopened.IsLetFile());
  COndrelDoc bitmap;
  ASSERT_TRUE(bitmap.OnOpenDocument(strBmp));
  EXPECT_TRUE(SamePixels(*bitmap.GetOriginal(), reconstruction));
  EXPECT_TRUE(messages.Texts().empty());
}

TEST(OndrelDocTest, SavingLetWithoutCompressionCompressesFirst) {
  TempDir dir;
  MessageRecorder messages;
  COndrelDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(WriteBitmap(dir, "g.bmp", {33, 40}, CM_GRAY)));
  CDib original;
  original = *doc.GetOriginal();

  ASSERT_TRUE(doc.OnSaveDocument(dir.File("g.let")));
  EXPECT_TRUE(doc.IsLetFile());
  ASSERT_NE(doc.GetWvtComp(), nullptr);
  // The original is now the reconstruction of the options the document held.
  CDib expected;
  expected = original;
  CWavImg options;
  options.SetDefaultOptions();
  options.SetImage(original);
  CWvtComp independent(&expected, options);
  ASSERT_NE(independent.Compress(), 0u);
  EXPECT_TRUE(SamePixels(*doc.GetOriginal(), expected));
  EXPECT_EQ(doc.GetWvtComp()->GetDataSize(), independent.GetDataSize());
}

// After a .let file was opened and saved as a bitmap, the options the view hands to the dialog
// must compress again: the file's settings with the compressing direction and default keeps.
TEST(OndrelDocTest, LetSavedAsBitmapCompressesAgainWithTheFileSettings) {
  TempDir dir;
  MessageRecorder messages;
  const std::string strLet = dir.File("x.let");
  {
    COndrelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(WriteBitmap(dir, "x.bmp", {50, 38}, CM_COLOR)));
    CWavImg options = doc.GetCompressOptions();
    options.m_nBlockSize = 16;
    options.m_nWavelet = WT_STD_HAAR;
    options.m_nSampleMode = SM_H1V1;
    options.m_fKeep[0] = 25.0f;
    doc.SetCompressOptions(options);
    ASSERT_TRUE(doc.OnSaveDocument(strLet));
  }
  COndrelDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(strLet));
  ASSERT_TRUE(doc.OnSaveDocument(dir.File("y.bmp")));
  ASSERT_FALSE(doc.IsLetFile());

  CWavImg options = doc.GetCompressOptions();
  EXPECT_EQ(options.m_bScanRange, 1);
  EXPECT_EQ(options.m_nBlockSize, 16);
  EXPECT_EQ(options.m_nWavelet, WT_STD_HAAR);
  EXPECT_EQ(options.m_nSampleMode, SM_H1V1);
  EXPECT_EQ(options.m_fKeep[0], 4.0f);
  EXPECT_EQ(options.m_fKeep[1], 1.0f);
  EXPECT_EQ(options.m_fKeep[2], 1.0f);
  doc.SetCompressOptions(options);
  ASSERT_TRUE(doc.CompressImage());

  CDib expected;
  expected = *doc.GetOriginal();
  CWvtComp independent(&expected, options);
  ASSERT_NE(independent.Compress(), 0u);
  EXPECT_TRUE(SamePixels(*doc.GetCompressed(), expected));
  EXPECT_TRUE(messages.Texts().empty());
}

TEST(OndrelDocTest, FailedCompressionKeepsOriginalAndDetachesCompressor) {
  TempDir dir;
  MessageRecorder messages;
  COndrelDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(WriteBitmap(dir, "a.bmp", {20, 20}, CM_COLOR)));
  CDib original;
  original = *doc.GetOriginal();
  ASSERT_TRUE(doc.CompressImage());
  doc.SetModifiedFlag(FALSE);

  CWavImg bad = doc.GetCompressOptions();
  bad.m_nBlockSize = 3;  // not a power of two: the codec refuses to run
  doc.SetCompressOptions(bad);
  EXPECT_FALSE(doc.CompressImage());
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(doc.GetCompressed(), nullptr);
  EXPECT_FALSE(doc.HasCompressedData());
  EXPECT_TRUE(SamePixels(*doc.GetOriginal(), original));
  ASSERT_NE(doc.GetWvtComp(), nullptr);
  EXPECT_EQ(doc.GetWvtComp()->GetDib(), nullptr);
  EXPECT_EQ(doc.GetWvtComp()->GetDataSize(), 0u);
  EXPECT_EQ(doc.GetWvtComp()->GetFileSize(), static_cast<DWORD>(doc.GetWvtComp()->GetHeaderSize()));
}

TEST(OndrelDocTest, LoadFailuresLeaveTheDocumentEmpty) {
  TempDir dir;
  MessageRecorder messages;
  const std::string strBadLet = dir.File("bad.let");
  WriteAll(strBadLet, std::string("le") + std::string(200, '\0'));
  const std::string strBadBmp = dir.File("bad.bmp");
  WriteAll(strBadBmp, "not a bitmap at all");
  // A PNG cut short, under a name that says nothing: the content is what counts.
  const std::string strCutPng = dir.File("cut.dat");
  WriteAll(strCutPng, ReadAll(WritePng(dir, "whole.png", {40, 30}, CM_COLOR)).substr(0, 200));
  const std::string strHuge = dir.File("huge.pgm");
  WriteAll(strHuge, "P5 70000 10 255\n");

  // Under the load message, why, as the command-line tool says it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {strBadLet, "not a .let file (it does not start with the letters LE)"},
      {strBadBmp, "not an image file Ondrel reads (BMP, PNG, JPEG, TIFF, WebP, PBM/PGM/PPM)"},
      {strCutPng, "truncated PNG file: the file ends early"},
      {strHuge, "image too large: 70000 x 10 pixels, more than the 65535 a side a .let file holds"},
  };
  for (const auto& [strPath, strReason] : cases) {
    COndrelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(WriteBitmap(dir, "ok.bmp", {10, 10}, CM_COLOR)));
    ASSERT_TRUE(doc.CompressImage());
    messages.Clear();
    // The document reports the failure itself, and the open still counts as completed.
    EXPECT_TRUE(doc.OnOpenDocument(strPath));
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"Load file " + strPath + " fails\n" + strReason});
    EXPECT_EQ(doc.GetOriginal(), nullptr);
    EXPECT_EQ(doc.GetCompressed(), nullptr);
    EXPECT_EQ(doc.GetWvtComp(), nullptr);
    EXPECT_FALSE(doc.IsLetFile());
    EXPECT_EQ(doc.GetDocSize(), CSize(0, 0));
  }
}

// Open shows the reader's own reason for every refusal, the pixel limit with how to raise it
// (for .let files too), and names that cannot break or forge the message.
TEST(OndrelDocTest, OpenShowsTheReasonOfEveryRefusal) {
  TempDir dir;
  MessageRecorder messages;
  std::string strPng = ReadAll(WritePng(dir, "whole.png", {37, 21}, CM_COLOR));
  std::string strDamaged = strPng;
  strDamaged[strDamaged.size() - 20] ^= 0x55;  // inside the last data chunk
  WriteAll(dir.File("damaged.png"), strDamaged);
  WriteAll(dir.File("cut\nLoad file x fails.png"), strPng.substr(0, 100));
  std::string strLet;
  {
    COndrelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(dir.File("whole.png")));
    ASSERT_TRUE(doc.OnSaveDocument(dir.File("small.let")));
  }
  CImageLimits limits;
  limits.nMaxPixels = 700;
  limits.strRaise = "raise it in the settings";
  const std::string strLimit =
      "image too large: 37 x 21 pixels (777), more than the limit of 700 pixels; raise it in the "
      "settings";
  struct Case {
    std::string strPath;
    bool bLimited;  // under the lowered limit
    std::string strMessage;
  };
  const std::vector<Case> cases = {
      {dir.File("damaged.png"), false,
       "Load file " + dir.File("damaged.png") +
           " fails\ndamaged PNG file: IDAT: incorrect data check"},
      {dir.File("cut\nLoad file x fails.png"), false,
       "Load file " + dir.File("cut\\nLoad file x fails.png") +
           " fails\ntruncated PNG file: the file ends early"},
      {dir.File("whole.png"), true, "Load file " + dir.File("whole.png") + " fails\n" + strLimit},
      {dir.File("small.let"), true, "Load file " + dir.File("small.let") + " fails\n" + strLimit},
  };
  for (const Case& c : cases) {
    COndrelDoc doc;
    if (c.bLimited) doc.SetImageLimits(limits);
    messages.Clear();
    EXPECT_TRUE(doc.OnOpenDocument(c.strPath));
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.strMessage});
    EXPECT_EQ(doc.GetOriginal(), nullptr);
  }
  // A FIFO is refused at once, whether or not anybody writes to it.
  const std::string strFifo = dir.File("fifo.png");
  ASSERT_EQ(::mkfifo(strFifo.c_str(), 0600), 0);
  COndrelDoc doc;
  messages.Clear();
  EXPECT_FALSE(doc.OnOpenDocument(strFifo));
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Cannot open file " + strFifo +
                                                       ".\na FIFO or pipe, not a file"});
}

// Every kind of image opens by its content, whatever its name says, and counts by the size of
// its bitmap, as a bitmap of the same pixels does.
TEST(OndrelDocTest, ImagesOpenByContentLikeTheBitmapOfTheirPixels) {
  TempDir dir;
  MessageRecorder messages;
  for (int nMode : {CM_COLOR, CM_GRAY}) {
    COndrelDoc fromBmp;
    ASSERT_TRUE(fromBmp.OnOpenDocument(WriteBitmap(dir, "p.bmp", {37, 21}, nMode)));
    // A PNG named .let and one named .bmp: both are PNG files.
    for (const char* pszName : {"p.png", "png-named.let", "png-named.bmp"}) {
      const std::string strPng = WritePng(dir, pszName, {37, 21}, nMode);
      COndrelDoc doc;
      ASSERT_TRUE(doc.OnOpenDocument(strPng));
      EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
      ASSERT_NE(doc.GetOriginal(), nullptr) << pszName;
      EXPECT_TRUE(SamePixels(*doc.GetOriginal(), *fromBmp.GetOriginal()));
      EXPECT_EQ(doc.GetOriginal()->GetColorMode(), nMode);
      EXPECT_EQ(doc.GetOriginal()->GetBmpSize(), fromBmp.GetOriginal()->GetBmpSize());
      EXPECT_FALSE(doc.IsLetFile());
      EXPECT_FALSE(doc.IsModified());
      ExpectDefaultOptions(doc.GetCompressOptions());
      EXPECT_EQ(doc.GetFileExtension(),
                std::string(pszName).substr(std::string(pszName).rfind('.')));
      // The same compression, so the same .let, as from the bitmap.
      ASSERT_TRUE(doc.CompressImage());
      ASSERT_TRUE(fromBmp.CompressImage());
      EXPECT_EQ(doc.GetWvtComp()->GetDataSize(), fromBmp.GetWvtComp()->GetDataSize());
      EXPECT_EQ(std::memcmp(doc.GetWvtComp()->GetData(), fromBmp.GetWvtComp()->GetData(),
                            doc.GetWvtComp()->GetDataSize()),
                0);
    }
  }
}

TEST(OndrelDocTest, TransparencyIsCompositedAndTheUserTold) {
  TempDir dir;
  MessageRecorder messages;
  const std::string strPath = dir.File("glass.png");
  ASSERT_EQ(std::system(("convert -size 6x4 xc:'rgba(0,0,0,0)' PNG32:'" + strPath + "'").c_str()),
            0)
      << "ImageMagick's convert is needed (test.sh installs it)";
  COndrelDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(strPath));
  ASSERT_NE(doc.GetOriginal(), nullptr);
  EXPECT_EQ(doc.GetOriginal()->GetBits()[0], 255);  // transparent black over white: white
  ASSERT_EQ(messages.Texts().size(), 1u);
  EXPECT_NE(messages.Texts()[0].find(".let files keep no transparency"), std::string::npos);
}

TEST(OndrelDocTest, SavingAsPngWritesTheShownImage) {
  TempDir dir;
  MessageRecorder messages;
  COndrelDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(WriteBitmap(dir, "src.bmp", {30, 20}, CM_COLOR)));
  ASSERT_TRUE(doc.CompressImage());
  const std::string strLet = dir.File("saved.let");
  ASSERT_TRUE(doc.OnSaveDocument(strLet));
  // After the .let save the original is the reconstruction: that is what the PNG holds.
  const std::string strPng = dir.File("recon.PNG");
  ASSERT_TRUE(doc.OnSaveDocument(strPng));
  EXPECT_TRUE(messages.Texts().empty());
  EXPECT_FALSE(doc.IsLetFile());
  EXPECT_EQ(doc.GetFileExtension(), ".PNG");
  EXPECT_EQ(ReadAll(strPng).substr(1, 3), "PNG");
  COndrelDoc reopened;
  ASSERT_TRUE(reopened.OnOpenDocument(strPng));
  EXPECT_TRUE(SamePixels(*reopened.GetOriginal(), *doc.GetOriginal()));
}

TEST(OndrelDocTest, OtherExtensionIsNotLoadedAndChangesNothing) {
  TempDir dir;
  MessageRecorder messages;
  COndrelDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(WriteBitmap(dir, "ok.bmp", {10, 10}, CM_COLOR)));
  ASSERT_TRUE(doc.CompressImage());
  CDib* pOriginal = doc.GetOriginal();
  CDib* pCompressed = doc.GetCompressed();
  const std::string strJpg = dir.File("photo.jpg");
  WriteAll(strJpg, "jpeg bytes");

  EXPECT_TRUE(doc.OnOpenDocument(strJpg));
  EXPECT_EQ(messages.Texts(),
            std::vector<std::string>{"This file is not loadable.\n Please first transform it to "
                                     "24bits TRUE COLOR or 8bits GRAYSCALE BMP file."});
  EXPECT_EQ(doc.GetOriginal(), pOriginal);
  EXPECT_EQ(doc.GetCompressed(), pCompressed);
  EXPECT_TRUE(doc.HasCompressedData());
}

// The file is written but cannot take the target's place (a folder of that name): the save
// fails, and the document keeps its reconstruction, so it can still be saved elsewhere.
TEST(OndrelDocTest, SaveThatCannotReplaceTargetKeepsTheReconstruction) {
  TempDir dir;
  MessageRecorder messages;
  COndrelDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(WriteBitmap(dir, "a.bmp", {30, 30}, CM_COLOR)));
  ASSERT_TRUE(doc.CompressImage());
  CDib* pCompressed = doc.GetCompressed();
  const std::string strTarget = dir.File("taken.let");
  std::filesystem::create_directory(strTarget);
  std::vector<std::string> before = dir.Entries();

  EXPECT_FALSE(doc.OnSaveDocument(strTarget));
  ASSERT_EQ(messages.Texts().size(), 1u);
  EXPECT_EQ(messages.Texts()[0].rfind("Cannot save file " + strTarget + ".", 0), 0u);
  EXPECT_EQ(dir.Entries(), before);
  EXPECT_EQ(doc.GetCompressed(), pCompressed);
  EXPECT_TRUE(doc.HasCompressedData());
  EXPECT_FALSE(doc.IsLetFile());
  EXPECT_TRUE(doc.IsModified());
}

TEST(OndrelDocTest, SerializeWithoutFileSaysSo) {
  MessageRecorder messages;
  COndrelDoc doc;
  CArchive ar(nullptr, CArchive::store);
  doc.Serialize(ar);
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"File Open fails."});
}

// Every way a save can fail leaves the file already at the path byte for byte, leaves no
// temporary file, and shows the document's message.
struct FailedSave {
  const char* pszName;
  const char* pszTarget;
  bool bWithImage;
  bool bBadOptions;
  bool bLimitFileSize;
};

void PrintTo(const FailedSave& c, std::ostream* pOut) { *pOut << c.pszName; }

class OndrelDocFailedSave : public testing::TestWithParam<FailedSave> {};

TEST_P(OndrelDocFailedSave, LeavesExistingFileAlone) {
  const FailedSave& c = GetParam();
  TempDir dir;
  MessageRecorder messages;
  COndrelDoc doc;
  if (c.bWithImage) {
    ASSERT_TRUE(doc.OnOpenDocument(WriteBitmap(dir, "src.bmp", {64, 64}, CM_COLOR)));
    doc.SetModifiedFlag();
  }
  if (c.bBadOptions) {
    CWavImg bad = doc.GetCompressOptions();
    bad.m_nBlockSize = 3;
    doc.SetCompressOptions(bad);
  }
  const std::string strTarget = dir.File(c.pszTarget);
  WriteAll(strTarget, "the user's earlier file");
  std::vector<std::string> before = dir.Entries();

  BOOL bResult;
  if (c.bLimitFileSize) {
    // The system refuses to let a file grow past 100 bytes, so the write fails part way through
    // the bitmap or the .let header (also for root, unlike a read-only folder).
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit limit = old;
    limit.rlim_cur = 100;
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    bResult = doc.OnSaveDocument(strTarget);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
  } else {
    bResult = doc.OnSaveDocument(strTarget);
  }

  EXPECT_TRUE(bResult);  // the document reported the failure itself
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Save file " + strTarget + " fails"});
  EXPECT_EQ(ReadAll(strTarget), "the user's earlier file");
  EXPECT_EQ(dir.Entries(), before);
  if (c.bWithImage) {
    EXPECT_TRUE(doc.IsModified());
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllCauses, OndrelDocFailedSave,
    testing::Values(FailedSave{"OtherExtension", "picture.gif", true, false, false},
                    FailedSave{"NoImageAsBitmap", "picture.bmp", false, false, false},
                    FailedSave{"NoImageAsLet", "picture.let", false, false, false},
                    FailedSave{"CompressionFails", "picture.let", true, true, false},
                    FailedSave{"WriteFailsPartWay", "picture.bmp", true, false, true},
                    FailedSave{"LetWriteFailsPartWay", "picture.let", true, false, true}),
    [](const testing::TestParamInfo<FailedSave>& param) { return param.param.pszName; });

}  // namespace
