// tests/platform/CAtomicFileTest.cpp: a save replaces the target only when it is committed, never
// leaves a temporary file behind (not even when killed), commits several files together or none,
// and writes into FIFOs and devices rather than replacing them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/CAtomicFile.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

void WriteFile(const std::string& strPath, const std::string& strText) {
  CFile file(strPath, CFile::modeCreate | CFile::modeWrite);
  file.Write(strText.data(), static_cast<UINT>(strText.size()));
}

// What a reader sees in the folder while a file is written: nothing but the target, or besides
// it the temporary file's hidden name where the file system gives no unnamed files.
void ExpectOnlyTargetVisible(const TempDir& dir, const CAtomicFile& file,
                             const std::vector<std::string>& targets) {
  std::vector<std::string> expected = targets;
  if (!file.GetTempPath().empty()) {
    EXPECT_EQ(fs::path(file.GetTempPath()).parent_path(), dir.Path());
    expected.push_back(fs::path(file.GetTempPath()).filename().string());
    EXPECT_EQ(expected.back()[0], '.');
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir.Entries(), expected);
}

// The tests that depend on how the temporary file is made run both ways: unnamed where the file
// system allows it, and under the hidden, locked name used elsewhere.
class CAtomicFileBothWays : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { CAtomicFile::SetUnnamedFiles(GetParam()); }
  void TearDown() override { CAtomicFile::SetUnnamedFiles(true); }
};

INSTANTIATE_TEST_SUITE_P(Temporary, CAtomicFileBothWays, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "Unnamed" : "Hidden"; });

TEST_P(CAtomicFileBothWays, TargetIsUntouchedUntilCommit) {
  TempDir dir;
  WriteFile(dir.File("t.bmp"), "old");
  {
    CAtomicFile file;
    ASSERT_TRUE(file.Open(dir.File("t.bmp")));
    EXPECT_EQ(file.GetFilePath(), dir.File("t.bmp"));
    EXPECT_FALSE(file.IsWrittenInPlace());
    file.Write("new contents", 12);
    EXPECT_EQ(ReadAll(dir.File("t.bmp")), "old");
    ExpectOnlyTargetVisible(dir, file, {"t.bmp"});
  }  // destroyed without Commit
  EXPECT_EQ(ReadAll(dir.File("t.bmp")), "old");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"t.bmp"});

  CAtomicFile discarded;
  ASSERT_TRUE(discarded.Open(dir.File("t.bmp")));
  discarded.Write("x", 1);
  discarded.Discard();
  EXPECT_FALSE(discarded.Commit());
  EXPECT_EQ(ReadAll(dir.File("t.bmp")), "old");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"t.bmp"});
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
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"t.bmp"});
  struct stat st;
  ASSERT_EQ(::stat(dir.File("t.bmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_FALSE(file.Commit());  // nothing left to commit
}

TEST_P(CAtomicFileBothWays, CommitWithoutReplaceRefusesAnExistingTarget) {
  TempDir dir;
  WriteFile(dir.File("t.let"), "old");
  CAtomicFile file;
  ASSERT_TRUE(file.Open(dir.File("t.let")));
  file.Write("new", 3);
  CFileException error;
  EXPECT_FALSE(file.Commit(false, &error));
  EXPECT_EQ(error.m_strFileName, dir.File("t.let"));
  EXPECT_EQ(error.m_lOsError, EEXIST);
  EXPECT_EQ(ReadAll(dir.File("t.let")), "old");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"t.let"});

  CAtomicFile fresh;
  ASSERT_TRUE(fresh.Open(dir.File("u.let")));
  fresh.Write("u", 1);
  EXPECT_TRUE(fresh.Commit(false));
  EXPECT_EQ(ReadAll(dir.File("u.let")), "u");
}

TEST_P(CAtomicFileBothWays, FailedCommitLeavesNoTemporaryFile) {
  TempDir dir;
  fs::create_directory(dir.Path() / "gone");
  CAtomicFile file;
  ASSERT_TRUE(file.Open(dir.File("gone/t.bmp")));
  file.Write("new", 3);
  // The folder disappears before the file can be put there.
  fs::remove_all(dir.Path() / "gone");
  CFileException error;
  EXPECT_FALSE(file.Commit(true, &error));
  EXPECT_NE(error.m_lOsError, 0);
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(CAtomicFile, OpenFailsWhereNoFileCanBeMade) {
  TempDir dir;
  CAtomicFile file;
  CFileException error;
  EXPECT_FALSE(file.Open(dir.File("missing/t.bmp"), CFile::modeCreate | CFile::modeWrite, &error));
  EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
  EXPECT_FALSE(file.Open(dir.Path().string() + "/", CFile::modeCreate | CFile::modeWrite, &error));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(dir.Entries().empty());
}

// Targets that are not files and cannot be written into are refused at Open, and stay what
// they were.
struct SpecialTarget {
  const char* pszName;
  std::function<void(const std::string&)> make;
  const char* pszReason;
  mode_t nType;  // S_IFDIR, ...
};

void PrintTo(const SpecialTarget& c, std::ostream* pOut) { *pOut << c.pszName; }

class CAtomicFileRefusal : public ::testing::TestWithParam<SpecialTarget> {};

TEST_P(CAtomicFileRefusal, IsRefusedAndLeftAsItWas) {
  TempDir dir;
  const std::string strPath = dir.File("out.let");
  GetParam().make(strPath);
  CAtomicFile file;
  CFileException error;
  EXPECT_FALSE(file.Open(strPath, CFile::modeCreate | CFile::modeWrite, &error));
  EXPECT_EQ(error.GetReason(), GetParam().pszReason);
  EXPECT_EQ(error.m_strFileName, strPath);
  struct stat st;
  ASSERT_EQ(::lstat(strPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & S_IFMT, GetParam().nType);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.let"});
}

INSTANTIATE_TEST_SUITE_P(
    Targets, CAtomicFileRefusal,
    ::testing::Values(
        SpecialTarget{"folder", [](const std::string& s) { fs::create_directory(s); },
                      "a folder, not a file", S_IFDIR},
        SpecialTarget{"socket",
                      [](const std::string& s) {
                        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                        sockaddr_un addr{};
                        addr.sun_family = AF_UNIX;
                        std::strncpy(addr.sun_path, s.c_str(), sizeof(addr.sun_path) - 1);
                        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
                        ::close(fd);
                      },
                      "a socket, not a file", S_IFSOCK},
        SpecialTarget{"link_to_nothing",
                      [](const std::string& s) { fs::create_symlink("missing.let", s); },
                      "a symbolic link to nothing", S_IFLNK},
        SpecialTarget{"fifo_nobody_reads",
                      [](const std::string& s) { ASSERT_EQ(::mkfifo(s.c_str(), 0600), 0); },
                      "a FIFO no process reads from", S_IFIFO}),
    [](const auto& p) { return std::string(p.param.pszName); });

TEST(CAtomicFile, DeviceIsWrittenIntoNotReplaced) {
  CAtomicFile file;
  ASSERT_TRUE(file.Open("/dev/null"));
  EXPECT_TRUE(file.IsWrittenInPlace());
  file.Write("data", 4);
  ASSERT_TRUE(file.Commit(false));  // nothing is replaced, so no -f is needed
  struct stat st;
  ASSERT_EQ(::lstat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(CAtomicFile, FifoWithAReaderGetsTheData) {
  TempDir dir;
  const std::string strFifo = dir.File("out.let");
  ASSERT_EQ(::mkfifo(strFifo.c_str(), 0600), 0);
  const int hRead = ::open(strFifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(hRead, 0);
  {
    CAtomicFile file;
    ASSERT_TRUE(file.Open(strFifo));
    EXPECT_TRUE(file.IsWrittenInPlace());
    file.Write("stream", 6);
    ASSERT_TRUE(file.Commit());
  }
  char buf[16];
  EXPECT_EQ(::read(hRead, buf, sizeof buf), 6);
  EXPECT_EQ(std::string(buf, 6), "stream");
  ::close(hRead);
  struct stat st;
  ASSERT_EQ(::lstat(strFifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(CAtomicFile, SymbolicLinkStaysAndItsFileIsReplaced) {
  TempDir dir;
  fs::create_directory(dir.Path() / "real");
  WriteFile(dir.File("real/t.let"), "old");
  fs::create_symlink("real/t.let", dir.Path() / "link.let");
  CAtomicFile file;
  ASSERT_TRUE(file.Open(dir.File("link.let")));
  file.Write("new", 3);
  ASSERT_TRUE(file.Commit());
  EXPECT_TRUE(fs::is_symlink(dir.Path() / "link.let"));
  EXPECT_EQ(fs::read_symlink(dir.Path() / "link.let"), "real/t.let");
  EXPECT_EQ(ReadAll(dir.File("real/t.let")), "new");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"link.let", "real"}));
}

// Two files go in place together: when the second cannot, the first is put back as it was.
TEST_P(CAtomicFileBothWays, CommitAllPutsEveryFileInPlaceOrNone) {
  TempDir dir;
  WriteFile(dir.File("a.let"), "old a");
  fs::create_directory(dir.Path() / "sub");
  CAtomicFile a;
  CAtomicFile b;
  ASSERT_TRUE(a.Open(dir.File("a.let")));
  ASSERT_TRUE(b.Open(dir.File("sub/b.bmp")));
  a.Write("new a", 5);
  b.Write("new b", 5);
  fs::remove_all(dir.Path() / "sub");
  EXPECT_FALSE(CAtomicFile::CommitAll({&a, &b}, true));
  EXPECT_EQ(ReadAll(dir.File("a.let")), "old a");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.let"});

  // Without replacing: a new first file is removed again when the second finds its name taken.
  CAtomicFile c;
  CAtomicFile d;
  ASSERT_TRUE(c.Open(dir.File("c.let")));
  ASSERT_TRUE(d.Open(dir.File("d.bmp")));
  c.Write("c", 1);
  d.Write("d", 1);
  WriteFile(dir.File("d.bmp"), "someone else's");
  CFileException error;
  EXPECT_FALSE(CAtomicFile::CommitAll({&c, &d}, false, &error));
  EXPECT_EQ(error.m_lOsError, EEXIST);
  EXPECT_EQ(ReadAll(dir.File("d.bmp")), "someone else's");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a.let", "d.bmp"}));

  CAtomicFile e;
  CAtomicFile f;
  ASSERT_TRUE(e.Open(dir.File("a.let")));
  ASSERT_TRUE(f.Open(dir.File("f.bmp")));
  e.Write("newer a", 7);
  f.Write("f", 1);
  ASSERT_TRUE(CAtomicFile::CommitAll({&e, &f}, true));
  EXPECT_EQ(ReadAll(dir.File("a.let")), "newer a");
  EXPECT_EQ(ReadAll(dir.File("f.bmp")), "f");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a.let", "d.bmp", "f.bmp"}));
}

// A writer killed outright leaves nothing where the file system has unnamed files; elsewhere a
// hidden file that the next RemoveStale in that folder takes away.
TEST_P(CAtomicFileBothWays, KilledWriterLeavesNothingForLong) {
  TempDir dir;
  const pid_t pid = ::fork();
  if (pid == 0) {
    CAtomicFile file;
    if (!file.Open(dir.File("t.let"))) ::_exit(10);
    file.Write("partial", 7);
    ::raise(SIGKILL);
    ::_exit(11);
  }
  int nStatus = 0;
  ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(nStatus));
  // Unnamed: nothing. Hidden: the one file, which its writer's end lets RemoveStale take.
  EXPECT_EQ(dir.Entries().size(), GetParam() ? 0u : 1u);
  CAtomicFile::RemoveStale(dir.Path().string());
  EXPECT_TRUE(dir.Entries().empty());
}

// Only hidden temporary files of this kind whose writer is gone (no lock held) are removed.
TEST(CAtomicFile, RemoveStaleSparesLiveWritersAndOtherFiles) {
  TempDir dir;
  for (const char* pszName : {".a.let.ondrel-Ab3dE9", ".b.let.ondrel-xyz123", ".c.let.ondrel-ab",
                              "d.let.ondrel-abcdef", ".e.let.tmp-abcdef"})
    WriteFile(dir.File(pszName), "x");
  // A live writer: another process holding the lock on b until told to end.
  int toParent[2];
  int toChild[2];
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(toChild), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(dir.File(".b.let.ondrel-xyz123").c_str(), O_RDONLY);
    ::flock(fd, LOCK_EX);
    char c = 0;
    (void)::write(toParent[1], "l", 1);
    (void)::read(toChild[0], &c, 1);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(toParent[0], &c, 1), 1);
  CAtomicFile::RemoveStale(dir.Path().string());
  (void)::write(toChild[1], "d", 1);
  ::waitpid(pid, nullptr, 0);
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{".b.let.ondrel-xyz123", ".c.let.ondrel-ab",
                                                     ".e.let.tmp-abcdef", "d.let.ondrel-abcdef"}));
}

}  // namespace
