// tests/platform/CAtomicFileTest.cpp: a save replaces the target only when it is committed, and
// never leaves a temporary file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/CAtomicFile.h"
#include "support/TestPaths.h"

namespace {

void WriteFile(const std::string& strPath, const std::string& strText) {
  CFile file(strPath, CFile::modeCreate | CFile::modeWrite);
  file.Write(strText.data(), static_cast<UINT>(strText.size()));
}

std::string ReadAll(const std::string& strPath) {
  CFile file(strPath, CFile::modeRead);
  std::string strText(static_cast<std::size_t>(file.GetLength()), '\0');
  file.Read(strText.data(), static_cast<UINT>(strText.size()));
  return strText;
}

std::vector<std::string> Names(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    names.push_back(entry.path().filename().string());
  return names;
}

TEST(CAtomicFile, TargetIsUntouchedUntilCommit) {
  TempDir dir;
  WriteFile(dir.File("t.bmp"), "old");
  {
    CAtomicFile file;
    ASSERT_TRUE(file.Open(dir.File("t.bmp")));
    EXPECT_EQ(file.GetFilePath(), dir.File("t.bmp"));
    EXPECT_EQ(std::filesystem::path(file.GetTempPath()).parent_path(), dir.Path());
    file.Write("new contents", 12);
    EXPECT_EQ(ReadAll(dir.File("t.bmp")), "old");
  }  // destroyed without Commit
  EXPECT_EQ(ReadAll(dir.File("t.bmp")), "old");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"t.bmp"});

  CAtomicFile discarded;
  ASSERT_TRUE(discarded.Open(dir.File("t.bmp")));
  discarded.Write("x", 1);
  discarded.Discard();
  EXPECT_FALSE(discarded.Commit());
  EXPECT_EQ(ReadAll(dir.File("t.bmp")), "old");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"t.bmp"});
}

TEST(CAtomicFile, CommitReplacesTheTargetAndKeepsItsMode) {
  TempDir dir;
  WriteFile(dir.File("t.bmp"), "old");
  ::chmod(dir.File("t.bmp").c_str(), 0640);
  CAtomicFile file;
  ASSERT_TRUE(file.Open(dir.File("t.bmp")));
  file.Write("new", 3);
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(ReadAll(dir.File("t.bmp")), "new");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"t.bmp"});
  struct stat st;
  ASSERT_EQ(::stat(dir.File("t.bmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_FALSE(file.Commit());  // nothing left to commit
}

TEST(CAtomicFile, CommitWithoutReplaceRefusesAnExistingTarget) {
  TempDir dir;
  WriteFile(dir.File("t.let"), "old");
  CAtomicFile file;
  ASSERT_TRUE(file.Open(dir.File("t.let")));
  file.Write("new", 3);
  CFileException error;
  EXPECT_FALSE(file.Commit(false, &error));
  EXPECT_EQ(error.m_strFileName, dir.File("t.let"));
  EXPECT_EQ(ReadAll(dir.File("t.let")), "old");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"t.let"});

  CAtomicFile fresh;
  ASSERT_TRUE(fresh.Open(dir.File("u.let")));
  fresh.Write("u", 1);
  EXPECT_TRUE(fresh.Commit(false));
  EXPECT_EQ(ReadAll(dir.File("u.let")), "u");
}

TEST(CAtomicFile, FailedCommitLeavesNoTemporaryFile) {
  TempDir dir;
  // A folder with contents cannot be replaced by a file.
  std::filesystem::create_directory(dir.Path() / "t.bmp");
  WriteFile(dir.File("t.bmp/inside"), "keep");
  CAtomicFile file;
  ASSERT_TRUE(file.Open(dir.File("t.bmp")));
  file.Write("new", 3);
  CFileException error;
  EXPECT_FALSE(file.Commit(true, &error));
  EXPECT_NE(error.m_lOsError, 0);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"t.bmp"});
  EXPECT_EQ(ReadAll(dir.File("t.bmp/inside")), "keep");
}

TEST(CAtomicFile, OpenFailsWhereNoFileCanBeMade) {
  TempDir dir;
  CAtomicFile file;
  CFileException error;
  EXPECT_FALSE(file.Open(dir.File("missing/t.bmp"), CFile::modeCreate | CFile::modeWrite, &error));
  EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
  EXPECT_FALSE(file.Open(dir.Path().string() + "/", CFile::modeCreate | CFile::modeWrite, &error));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(Names(dir).empty());
}

}  // namespace
