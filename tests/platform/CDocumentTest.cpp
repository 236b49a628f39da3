// tests/platform/CDocumentTest.cpp: open and save steps of the document base, with a small
// document whose Serialize writes or reads a text and can fail or raise a file error on demand.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/CDocument.h"
#include "platform/CFile.h"
#include "support/MessageRecorder.h"
#include "support/TestPaths.h"

namespace {

// A document whose whole content is m_strText. m_mode chooses whether Serialize completes, reports
// failure through SerializeFailed, or throws a CFileException. m_nSerializeCalls shows whether the
// base reached Serialize at all.
class CTextDoc : public CDocument {
 public:
  enum class Mode { ok, fail, raise };
  std::string m_strText = "contents";
  Mode m_mode = Mode::ok;
  int m_nSerializeCalls = 0;

  void Serialize(CArchive& ar) override {
    ++m_nSerializeCalls;
    CFile* pFile = ar.GetFile();
    if (ar.IsStoring()) {
      // Part of the data reaches the file before any failure, as in a real failed write.
      pFile->Write(m_strText.data(), static_cast<UINT>(m_strText.size() / 2));
      // The throw comes after the first half is written, so the tests can check that partial
      // output never reaches the real file.
      if (m_mode == Mode::raise) throw CFileException(CFileException::diskFull, 28, "x");
      // Storing stops here with the second half unwritten, so a committed file would visibly be
      // cut short.
      if (m_mode == Mode::fail) return SerializeFailed();
      // For "contents" (8 bytes) the first write took bytes 0 to 3 and this one takes 4 to 7. An
      // odd length gives the extra byte to this half: 9 bytes split 4 and 5.
      pFile->Write(m_strText.data() + m_strText.size() / 2,
                   static_cast<UINT>(m_strText.size() - m_strText.size() / 2));
    } else {
      // The load throws before anything is read, so the document's text is left as it was.
      if (m_mode == Mode::raise) throw CFileException(CFileException::hardIO, 5, "x");
      char buf[256];
      // One Read of at most 256 bytes; the test files are shorter, so this call takes the whole
      // file.
      UINT n = pFile->Read(buf, sizeof buf);
      m_strText.assign(buf, n);
      // Failure is reported only after the text is assigned, which lets the open test see the text
      // arrive in both modes.
      if (m_mode == Mode::fail) SerializeFailed();
    }
  }
};

TEST(CDocumentTest, SaveWritesWholeFileAndClearsModifiedFlag) {
  TempDir dir;
  MessageRecorder messages;
  CTextDoc doc;
  doc.SetModifiedFlag();
  const std::string strPath = dir.File("a.txt");
  // This is longer than "contents" (24 bytes against 8), so stale bytes would remain if the save
  // only overwrote the start of the file.
  WriteAll(strPath, "an older and longer file");

  EXPECT_TRUE(doc.OnSaveDocument(strPath));
  EXPECT_EQ(ReadAll(strPath), "contents");
  EXPECT_FALSE(doc.IsModified());
  // Only the target name is left, so no temporary file from the save remains.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.txt"});
  EXPECT_TRUE(messages.Texts().empty());
}

// A save Serialize refused is not committed: the old file stays byte for byte, no temporary
// file remains, and the document still counts as unsaved. The base shows no message of its own.
TEST(CDocumentTest, RefusedSaveLeavesExistingFileAndModifiedFlag) {
  TempDir dir;
  MessageRecorder messages;
  CTextDoc doc;
  doc.m_mode = CTextDoc::Mode::fail;
  doc.SetModifiedFlag();
  const std::string strPath = dir.File("a.txt");
  WriteAll(strPath, "precious");

  // The call still returns true; only the untouched file and the kept modified flag show the
  // refusal.
  EXPECT_TRUE(doc.OnSaveDocument(strPath));
  EXPECT_EQ(ReadAll(strPath), "precious");
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.txt"});
  EXPECT_TRUE(messages.Texts().empty());
}

TEST(CDocumentTest, FileErrorDuringSaveIsReportedAndHarmsNothing) {
  TempDir dir;
  MessageRecorder messages;
  CTextDoc doc;
  doc.m_mode = CTextDoc::Mode::raise;
  doc.SetModifiedFlag();
  const std::string strPath = dir.File("a.txt");
  WriteAll(strPath, "precious");

  EXPECT_FALSE(doc.OnSaveDocument(strPath));
  EXPECT_EQ(ReadAll(strPath), "precious");
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.txt"});
  ASSERT_EQ(messages.Texts().size(), 1u);
  // rfind with position 0 equal to 0 means the message starts with this text; anything may follow
  // it.
  EXPECT_EQ(messages.Texts()[0].rfind("Cannot save file " + strPath + ".", 0), 0u)
      << messages.Texts()[0];
}

TEST(CDocumentTest, SaveIntoMissingFolderFailsWithMessage) {
  TempDir dir;
  MessageRecorder messages;
  CTextDoc doc;
  const std::string strPath = dir.File("no-such-folder/a.txt");
  EXPECT_FALSE(doc.OnSaveDocument(strPath));
  // The file cannot be created, so the base never reaches Serialize.
  EXPECT_EQ(doc.m_nSerializeCalls, 0);
  ASSERT_EQ(messages.Texts().size(), 1u);
  EXPECT_NE(messages.Texts()[0].find("Cannot save file " + strPath + "."), std::string::npos);
  // The save does not create the missing folder.
  EXPECT_FALSE(std::filesystem::exists(dir.File("no-such-folder")));
}

TEST(CDocumentTest, OpenRunsSerializeAndClearsModifiedFlag) {
  TempDir dir;
  MessageRecorder messages;
  const std::string strPath = dir.File("a.txt");
  WriteAll(strPath, "from disk");

  for (CTextDoc::Mode mode : {CTextDoc::Mode::ok, CTextDoc::Mode::fail}) {
    CTextDoc doc;
    doc.m_mode = mode;
    doc.SetModifiedFlag();
    // A load Serialize reported as failed still counts as a completed open.
    EXPECT_TRUE(doc.OnOpenDocument(strPath));
    EXPECT_EQ(doc.m_strText, "from disk");
    EXPECT_FALSE(doc.IsModified());
  }
  EXPECT_TRUE(messages.Texts().empty());
}

TEST(CDocumentTest, OpenFailuresAreReported) {
  TempDir dir;
  MessageRecorder messages;
  CTextDoc missing;
  missing.SetModifiedFlag();
  // A missing file fails before Serialize, and the modified flag stays as it was.
  EXPECT_FALSE(missing.OnOpenDocument(dir.File("missing.txt")));
  EXPECT_EQ(missing.m_nSerializeCalls, 0);
  EXPECT_TRUE(missing.IsModified());

  const std::string strPath = dir.File("a.txt");
  WriteAll(strPath, "x");
  CTextDoc raising;
  raising.m_mode = CTextDoc::Mode::raise;
  EXPECT_FALSE(raising.OnOpenDocument(strPath));

  // Each failure gives exactly one message. The open failure says "open" and the failure inside
  // Serialize says "read", in that order.
  ASSERT_EQ(messages.Texts().size(), 2u);
  EXPECT_EQ(messages.Texts()[0].rfind("Cannot open file " + dir.File("missing.txt") + ".", 0), 0u);
  EXPECT_EQ(messages.Texts()[1].rfind("Cannot read file " + strPath + ".", 0), 0u);
}

TEST(CDocumentTest, NewDocumentForgetsPathAndModifiedFlag) {
  CTextDoc doc;
  doc.SetPathName("/tmp/folder/picture.bmp");
  // The title is the last part of the path.
  EXPECT_EQ(doc.GetTitle(), "picture.bmp");
  doc.SetModifiedFlag();
  EXPECT_TRUE(doc.OnNewDocument());
  EXPECT_EQ(doc.GetPathName(), "");
  EXPECT_EQ(doc.GetTitle(), "Untitled");
  EXPECT_FALSE(doc.IsModified());
}

}  // namespace
