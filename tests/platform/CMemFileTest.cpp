// tests/platform/CMemFileTest.cpp: the memory file behaves like a disk file to its readers and
// writers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/CMemFile.h"

namespace {

TEST(CMemFile, ReadsTheGivenBytesWithAShortCountAtTheEnd) {
  CMemFile file("abcdef", 6);
  char buf[8];
  EXPECT_EQ(file.Read(buf, 4), 4u);
  EXPECT_EQ(file.Read(buf, 8), 2u);
  EXPECT_EQ(std::string(buf, 2), "ef");
  EXPECT_EQ(file.Read(buf, 8), 0u);
  EXPECT_EQ(file.Seek(100, CFile::seekBegin), 100u);  // past the end reads nothing
  EXPECT_EQ(file.Read(buf, 8), 0u);
  EXPECT_THROW(file.Seek(-1, CFile::seekBegin), CFileException);
  EXPECT_EQ(file.GetPosition(), 100u);
}

// A memory file has no descriptor of its own: ending one leaves descriptor 0 open, whatever the
// process holds there (for a library in someone else's process, any file it opened).
TEST(CMemFile, LeavesDescriptorZeroOpen) {
  const int nSaved = ::dup(0);
  const int nNull = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(nNull, 0);
  ASSERT_EQ(::dup2(nNull, 0), 0);
  { CMemFile reading("abc", 3); }
  { CMemFile writing; }
  EXPECT_NE(::fcntl(0, F_GETFD), -1);
  ::close(nNull);
  if (nSaved >= 0) {
    ::dup2(nSaved, 0);
    ::close(nSaved);
  }
}

TEST(CMemFile, WritesOverwriteAndGrow) {
  CMemFile file;
  file.Write("hello", 5);
  file.Seek(1, CFile::seekBegin);
  file.Write("EL", 2);
  file.Seek(2, CFile::seekEnd);
  file.Write("!", 1);  // the gap is zero-filled
  EXPECT_EQ(std::string(file.GetData().begin(), file.GetData().end()),
            std::string("hELlo\0\0!", 8));
  EXPECT_EQ(file.GetLength(), 8u);
  file.Flush();
  file.Close();
  EXPECT_EQ(file.GetLength(), 8u);
}

TEST(CMemFile, CannotBeOpenedByName) {
  CMemFile file;
  CFileException error;
  EXPECT_FALSE(file.Open("x.bmp", CFile::modeRead, &error));
  EXPECT_NE(error.m_cause, CFileException::none);
  file.SetFilePath("/tmp/x.let");
  EXPECT_EQ(file.GetFileName(), "x.let");
}

}  // namespace
