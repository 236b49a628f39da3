// tests/platform/CFileTest.cpp: the disk file object: counts at the end of a file, exceptions
// for refused operations, and the open modes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/CFile.h"
#include "support/TestPaths.h"

namespace {

// modeCreate without modeNoTruncate empties an existing file first, as the last test shows.
void WriteFile(const std::string& strPath, const std::string& strText) {
  CFile file(strPath, CFile::modeCreate | CFile::modeWrite);
  file.Write(strText.data(), static_cast<UINT>(strText.size()));
  file.Close();
}

std::string ReadAll(const std::string& strPath) {
  CFile file(strPath, CFile::modeRead);
  std::string strText(static_cast<std::size_t>(file.GetLength()), '\0');
  // The string is sized from GetLength, so a single Read must return every byte.
  EXPECT_EQ(file.Read(strText.data(), static_cast<UINT>(strText.size())), strText.size());
  return strText;
}

TEST(CFile, ReadReturnsTheShortCountAtTheEnd) {
  TempDir dir;
  WriteFile(dir.File("f"), "0123456789");
  CFile file(dir.File("f"), CFile::modeRead);
  EXPECT_EQ(file.GetLength(), 10u);
  char buf[16];
  EXPECT_EQ(file.Read(buf, 4), 4u);
  EXPECT_EQ(file.GetPosition(), 4u);
  // At position 4 of 10 bytes, asking for 16 gives the 6 that remain.
  EXPECT_EQ(file.Read(buf, sizeof buf), 6u);
  EXPECT_EQ(std::string(buf, 6), "456789");
  // At the end, Read returns 0 instead of throwing.
  EXPECT_EQ(file.Read(buf, sizeof buf), 0u);
  // Seek returns the new position: 10 minus 3 is 7.
  EXPECT_EQ(file.Seek(-3, CFile::seekEnd), 7u);
  EXPECT_EQ(file.Read(buf, sizeof buf), 3u);
}

TEST(CFile, RefusedOperationsThrow) {
  TempDir dir;
  WriteFile(dir.File("f"), "abc");
  char buf[4];

  CFile closed;
  EXPECT_FALSE(closed.IsOpen());
  EXPECT_THROW(closed.Write("x", 1), CFileException);
  EXPECT_THROW(closed.Read(buf, 1), CFileException);
  EXPECT_THROW(closed.GetLength(), CFileException);
  EXPECT_THROW(closed.Seek(0, CFile::seekBegin), CFileException);

  CFile readOnly(dir.File("f"), CFile::modeRead);
  EXPECT_THROW(readOnly.Write("x", 1), CFileException);
  // Without modeCreate, opening for writing keeps the contents, which the last check of this test
  // confirms.
  CFile writeOnly(dir.File("f"), CFile::modeWrite);
  EXPECT_THROW(writeOnly.Read(buf, 1), CFileException);
  // A negative position from the start throws, even on a file opened only for reading.
  EXPECT_THROW(readOnly.Seek(-1, CFile::seekBegin), CFileException);
  EXPECT_EQ(ReadAll(dir.File("f")), "abc");
}

TEST(CFile, OpenFailuresAreReportedWithTheirCause) {
  TempDir dir;
  CFile file;
  CFileException error;
  // Given an exception object, Open returns false and fills in the cause and the name instead of
  // throwing.
  EXPECT_FALSE(file.Open(dir.File("missing"), CFile::modeRead, &error));
  EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
  EXPECT_EQ(error.m_strFileName, dir.File("missing"));
  EXPECT_NE(std::string(error.what()).find("missing"), std::string::npos);
  EXPECT_FALSE(file.IsOpen());

  // A folder opens as accessDenied, not as fileNotFound.
  EXPECT_FALSE(file.Open(dir.Path().string(), CFile::modeRead, &error));  // a folder
  EXPECT_EQ(error.m_cause, CFileException::accessDenied);
  EXPECT_FALSE(file.IsOpen());

  // The opening constructor has no error argument, so it throws.
  EXPECT_THROW(CFile(dir.File("missing"), CFile::modeRead), CFileException);
}

// Reading never waits for a writer that may never come, and never reads a device: a FIFO nobody
// writes to ends at once, one being written to is read to its end, a device is refused.
TEST(CFile, SpecialInputsNeverHang) {
  TempDir dir;
  const std::string strFifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(strFifo.c_str(), 0600), 0);
  char buf[16];
  {
    CFile nobody;
    ASSERT_TRUE(nobody.Open(strFifo, CFile::modeRead));
    // With no writer present, Read returns 0 at once instead of blocking.
    EXPECT_EQ(nobody.Read(buf, sizeof buf), 0u);
  }
  {
    CFile reader;
    ASSERT_TRUE(reader.Open(strFifo, CFile::modeRead));
    // The writer comes after the open; the read then waits for its data, and for its end.
    std::atomic<bool> bOpened{false};
    std::thread writer([&] {
      const int fd = ::open(strFifo.c_str(), O_WRONLY);
      bOpened = true;
      // The pause makes the Read start waiting before any data exists.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_EQ(::write(fd, "image", 5), 5);
      ::close(fd);
    });
    while (!bOpened) std::this_thread::yield();
    std::string strRead;
    // Reading stops only on 0, which comes after the writer closes its end.
    for (UINT n; (n = reader.Read(buf, sizeof buf)) > 0;) strRead.append(buf, n);
    writer.join();
    EXPECT_EQ(strRead, "image");
  }
  CFile device;
  CFileException error;
  EXPECT_FALSE(device.Open("/dev/zero", CFile::modeRead, &error));
  // The device is refused at Open, before any read could begin.
  EXPECT_EQ(error.GetReason(), "a device, not a file");
  EXPECT_FALSE(device.IsOpen());
}

TEST(CFile, CreateTruncatesUnlessAskedToKeep) {
  TempDir dir;
  WriteFile(dir.File("f"), "long contents");
  {
    // modeNoTruncate keeps the 13 bytes, and the 4 written replace only "long".
    CFile keep(dir.File("f"), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
    keep.Write("LONG", 4);
  }
  EXPECT_EQ(ReadAll(dir.File("f")), "LONG contents");
  // Recreating without modeNoTruncate cuts the file to the 3 new bytes.
  WriteFile(dir.File("f"), "new");
  EXPECT_EQ(ReadAll(dir.File("f")), "new");

  CFile named(dir.File("f"), CFile::modeRead);
  EXPECT_EQ(named.GetFilePath(), dir.File("f"));
  EXPECT_EQ(named.GetFileName(), "f");
}

}  // namespace
