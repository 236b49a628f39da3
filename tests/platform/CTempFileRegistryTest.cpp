// tests/platform/CTempFileRegistryTest.cpp: a process ended by a signal while it writes under a
// temporary name removes that file, and only that one; the process still ends by the signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/CAtomicFile.h"
#include "platform/CTempFileRegistry.h"
#include "support/TestPaths.h"

namespace {

// Runs body in a child process and returns its wait status.
template <typename Body>
int InChild(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  int nStatus = 0;
  ::waitpid(pid, &nStatus, 0);
  return nStatus;
}

struct SignalCase {
  int nSignal;
  const char* pszName;
};

void PrintTo(const SignalCase& c, std::ostream* pOut) { *pOut << c.pszName; }

class TempFileSignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(TempFileSignalTest, PendingFileIsRemovedAndTheSignalEndsTheProcess) {
  TempDir dir;
  const int nSignal = GetParam().nSignal;
  const int nStatus = InChild([&] {
    CTempFileRegistry::InstallSignalHandlers();
    // Under hidden names, the files the handler must find (unnamed ones need no finding).
    CAtomicFile::SetUnnamedFiles(false);
    CAtomicFile done;
    if (!done.Open(dir.File("done.bmp"))) ::_exit(10);
    done.Write("x", 1);
    if (!done.Commit()) ::_exit(11);
    CAtomicFile pending;
    if (!pending.Open(dir.File("pending.bmp"))) ::_exit(12);
    pending.Write("y", 1);
    ::raise(nSignal);
    ::_exit(13);  // not reached: the signal ends the process
  });
  ASSERT_TRUE(WIFSIGNALED(nStatus)) << "exit " << WEXITSTATUS(nStatus);
  EXPECT_EQ(WTERMSIG(nStatus), nSignal);
  // The committed file stays; the temporary one is gone.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"done.bmp"});
}

INSTANTIATE_TEST_SUITE_P(Signals, TempFileSignalTest,
                         ::testing::Values(SignalCase{SIGINT, "SIGINT"},
                                           SignalCase{SIGTERM, "SIGTERM"},
                                           SignalCase{SIGHUP, "SIGHUP"}),
                         [](const auto& p) { return std::string(p.param.pszName); });

TEST(CTempFileRegistryTest, IgnoredSignalStaysIgnored) {
  TempDir dir;
  const int nStatus = InChild([&] {
    ::signal(SIGHUP, SIG_IGN);  // as under nohup
    CTempFileRegistry::InstallSignalHandlers();
    CAtomicFile file;
    if (!file.Open(dir.File("out.bmp"))) ::_exit(10);
    ::raise(SIGHUP);
    file.Write("z", 1);
    ::_exit(file.Commit() ? 0 : 11);
  });
  ASSERT_TRUE(WIFEXITED(nStatus));
  EXPECT_EQ(WEXITSTATUS(nStatus), 0);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.bmp"});
}

TEST(CTempFileRegistryTest, FullTableAndOverlongPathsAreRefusedNotOverrun) {
  std::vector<int> slots;
  for (int i = 0; i < CTempFileRegistry::MAX_FILES; ++i) {
    const int nSlot = CTempFileRegistry::Add("/nonexistent/x");
    ASSERT_GE(nSlot, 0);
    slots.push_back(nSlot);
  }
  EXPECT_EQ(CTempFileRegistry::Add("/nonexistent/y"), -1);
  for (int nSlot : slots) CTempFileRegistry::Remove(nSlot);
  EXPECT_EQ(CTempFileRegistry::Add(std::string(CTempFileRegistry::MAX_PATH_BYTES, 'a').c_str()),
            -1);
  const int nSlot = CTempFileRegistry::Add("/nonexistent/z");
  EXPECT_GE(nSlot, 0);
  CTempFileRegistry::Remove(nSlot);
  CTempFileRegistry::Remove(-1);
}

}  // namespace
