// tests/cli/CliSpecialFilesTest.cpp: the tool's inputs and outputs that are not plain files
// (FIFOs, devices, links, an input given as output), names that could forge a message, the pixel
// limit and its option, and a .let with its reconstruction put in place together or not at all.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "CliTestUtil.h"

namespace fs = std::filesystem;

namespace {

const std::string kSmall = TestDataPath("crop_101x67.bmp");

// What compress makes of the small photograph, for comparing with outputs written elsewhere.
std::string ReferenceLet(const TempDir& dir) {
  const std::string strLet = dir.File("reference.let");
  EXPECT_EQ(RunCli({"compress", kSmall, "-o", strLet}).nExit, 0);
  return ReadAll(strLet);
}

// Reads a FIFO on a thread for as long as the test's writer keeps it open.
class CFifoReader {
 public:
  explicit CFifoReader(const std::string& strFifo) {
    // Opened here, without waiting: from now on the FIFO has a reader.
    m_fd = ::open(strFifo.c_str(), O_RDONLY | O_NONBLOCK);
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
  }
  // Everything written until the last writer closed; call once writing has begun.
  std::string ReadToEnd() {
    std::string str;
    char buf[4096];
    for (ssize_t n; (n = ::read(m_fd, buf, sizeof buf)) > 0;) str.append(buf, std::size_t(n));
    return str;
  }
  ~CFifoReader() { ::close(m_fd); }

 private:
  int m_fd = -1;
};

// Runs the tool while the test holds strFifo open (as writer and reader) with strData in it,
// and lets go once the tool has taken every byte: the tool then sees the end of the data.
CliRun RunReadingFifo(const std::string& strFifo, const std::string& strData,
                      const std::vector<std::string>& args) {
  CliRun run{-1, "", ""};
  EXPECT_LT(strData.size(), 65536u);  // fits in the FIFO at once
  const int fd = ::open(strFifo.c_str(), O_RDWR);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::write(fd, strData.data(), strData.size()), ssize_t(strData.size()));
  std::thread tool([&] { run = RunCli(args); });
  for (int nLeft = 1; nLeft > 0;) {
    if (::ioctl(fd, FIONREAD, &nLeft) != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::close(fd);
  tool.join();
  return run;
}

TEST(CliSpecialFiles, InputsThatAreNotFilesAreReadWhenWrittenToOrRefused) {
  TempDir dir;
  const std::string strFifo = dir.File("in.fifo");
  ASSERT_EQ(::mkfifo(strFifo.c_str(), 0600), 0);
  // Nobody writes to it: refused at once, never waited on, whatever kind of file is expected.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"compress", strFifo, "-o", dir.File("a.let")},
        {"decompress", strFifo, "-o", dir.File("a.bmp")},
        {"info", strFifo}}) {
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.nExit, 2) << args[0];
    EXPECT_NE(run.strErr.find(strFifo + ": cannot open: a FIFO or pipe that no process writes to"),
              std::string::npos)
        << run.strErr;
  }
  // Somebody writes a bitmap to it: read to its end, compressed like the file.
  CliRun run =
      RunReadingFifo(strFifo, ReadAll(kSmall), {"compress", strFifo, "-o", dir.File("b.let")});
  EXPECT_EQ(run.nExit, 0) << run.strErr;
  const std::string strLet = ReferenceLet(dir);
  EXPECT_TRUE(ReadAll(dir.File("b.let")) == strLet);
  // A .let the same way: a pipe has no length and is read once, yet decodes like the file, and
  // bytes after its stream are still refused.
  ASSERT_EQ(RunCli({"decompress", dir.File("reference.let"), "-o", dir.File("file.bmp")}).nExit, 0);
  run = RunReadingFifo(strFifo, strLet, {"decompress", strFifo, "-o", dir.File("fifo.bmp")});
  EXPECT_EQ(run.nExit, 0) << run.strErr;
  EXPECT_TRUE(ReadAll(dir.File("fifo.bmp")) == ReadAll(dir.File("file.bmp")));
  run = RunReadingFifo(strFifo, strLet + "x", {"info", strFifo, "--check"});
  EXPECT_EQ(run.nExit, 2);
  EXPECT_NE(run.strErr.find("damaged .let file: bytes follow the end of its stream"),
            std::string::npos)
      << run.strErr;
  run = RunCli({"compress", "/dev/zero", "-o", dir.File("c.let")});
  EXPECT_EQ(run.nExit, 2);
  EXPECT_NE(run.strErr.find("/dev/zero: cannot open: a device, not a file"), std::string::npos)
      << run.strErr;
}

TEST(CliSpecialFiles, OutputsThatAreNotFilesAreWrittenIntoNeverReplaced) {
  TempDir dir;
  const std::string strReference = ReferenceLet(dir);
  // A device needs no -f: nothing there is replaced.
  CliRun run = RunCli({"compress", kSmall, "-o", "/dev/null"});
  EXPECT_EQ(run.nExit, 0) << run.strErr;
  struct stat st;
  ASSERT_EQ(::lstat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  const std::string strFifo = dir.File("out.fifo");
  ASSERT_EQ(::mkfifo(strFifo.c_str(), 0600), 0);
  run = RunCli({"compress", kSmall, "-o", strFifo});
  EXPECT_EQ(run.nExit, 3);
  EXPECT_NE(run.strErr.find("cannot create " + strFifo + ": a FIFO no process reads from"),
            std::string::npos)
      << run.strErr;
  {
    CFifoReader reader(strFifo);
    std::string strRead;
    std::thread drain([&] {
      // The tool opens the FIFO only once it has its .let; until then this sees no writer.
      while (strRead.empty()) {
        strRead = reader.ReadToEnd();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    run = RunCli({"compress", kSmall, "-o", strFifo});
    drain.join();
    EXPECT_EQ(run.nExit, 0) << run.strErr;
    EXPECT_TRUE(strRead == strReference);
  }
  ASSERT_EQ(::lstat(strFifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // A link stays a link: with -f the file it points to gets the output.
  fs::create_directory(dir.Path() / "real");
  WriteAll(dir.File("real/t.let"), "old");
  fs::create_symlink("real/t.let", dir.Path() / "link.let");
  run = RunCli({"compress", kSmall, "-o", dir.File("link.let")});
  EXPECT_EQ(run.nExit, 3);
  EXPECT_EQ(ReadAll(dir.File("real/t.let")), "old");
  run = RunCli({"compress", kSmall, "-o", dir.File("link.let"), "-f"});
  EXPECT_EQ(run.nExit, 0) << run.strErr;
  EXPECT_TRUE(fs::is_symlink(dir.Path() / "link.let"));
  EXPECT_TRUE(ReadAll(dir.File("real/t.let")) == strReference);
}

TEST(CliSpecialFiles, AnOutputThatIsAnInputIsRefusedWhateverItsName) {
  TempDir dir;
  const std::string strPng = dir.File("a.png");
  ASSERT_EQ(RunCli({"decompress", VectorPath("c1-default.let"), "-o", strPng}).nExit, 0);
  const std::string strLet = dir.File("a.let");
  ASSERT_EQ(RunCli({"compress", strPng, "-o", strLet}).nExit, 0);
  fs::create_hard_link(strPng, dir.Path() / "hard.let");
  fs::create_symlink("a.png", dir.Path() / "soft.let");
  const std::string strPngBefore = ReadAll(strPng);
  const std::string strLetBefore = ReadAll(strLet);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"compress", strPng, "-o", strPng, "-f"},
        {"compress", strPng, "-o", dir.File("hard.let"), "-f"},
        {"compress", strPng, "-o", dir.File("soft.let"), "-f"},
        {"compress", strPng, "-o", dir.File("./a.png"), "-f"},
        {"decompress", strLet, "-o", strLet, "-f"},
        {"compress", strPng, "-o", dir.File("x.let"), "--recon", strPng, "-f"}}) {
    CliRun run = RunCli(args);
    EXPECT_EQ(run.nExit, 3) << args[3];
    EXPECT_NE(run.strErr.find("is one of the inputs: an output never replaces an input"),
              std::string::npos)
        << run.strErr;
  }
  EXPECT_TRUE(ReadAll(strPng) == strPngBefore);
  EXPECT_TRUE(ReadAll(strLet) == strLetBefore);
  EXPECT_FALSE(fs::exists(dir.File("x.let")));
}

// A line on standard error or output is one line, whatever the file is called: control
// characters in names are shown escaped. --json escapes them its own way.
TEST(CliSpecialFiles, NamesCannotForgeALine) {
  TempDir dir;
  const std::string strName = "a\nondrel-cli: b.png: \x1b[32mdone\tz.png";
  const std::string strShown = "a\\nondrel-cli: b.png: \\x1B[32mdone\\tz.png";
  const std::string strPath = dir.File(strName);
  CliRun run = RunCli({"compress", strPath});
  EXPECT_EQ(run.nExit, 2);
  EXPECT_EQ(run.strErr,
            "ondrel-cli: " + dir.File(strShown) + ": cannot open: No such file or directory\n");

  fs::copy_file(kSmall, strPath);
  run = RunCli({"compress", strPath, "-o", dir.File("out\r.let")});
  EXPECT_EQ(run.nExit, 0) << run.strErr;
  EXPECT_EQ(run.strOut.find(dir.File(strShown) + " -> " + dir.File("out\\r.let") + ": PSNR "), 0u)
      << run.strOut;
  EXPECT_EQ(std::count(run.strOut.begin(), run.strOut.end(), '\n'), 1);
  run = RunCli({"compress", strPath, "-o", dir.File("out\r.let"), "-f", "--json"});
  EXPECT_NE(run.strOut.find("a\\nondrel-cli: b.png: \\u001b[32mdone\\tz.png"), std::string::npos)
      << run.strOut;
}

TEST(CliSpecialFiles, MaxPixelsRaisesTheLimitNamedInTheRefusal) {
  TempDir dir;
  // A header claiming 20000 x 20000 (400 megapixels) and nothing more.
  std::string strPng("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x4e\x20\0\0\x4e\x20\x08\x02\0\0\0", 29);
  strPng += "\x2f\x8c\x91\x7b";  // the chunk's CRC
  WriteAll(dir.File("big.png"), strPng);
  CliRun run = RunCli({"compress", dir.File("big.png")});
  EXPECT_EQ(run.nExit, 2);
  EXPECT_NE(run.strErr.find("image too large: 20000 x 20000 pixels (400000000), more than the "
                            "limit of 256000000 pixels; use --max-pixels N to raise it"),
            std::string::npos)
      << run.strErr;
  // Raised, the limit no longer stands in the way; the file's own shortness does.
  run = RunCli({"compress", dir.File("big.png"), "--max-pixels", "400000000"});
  EXPECT_EQ(run.nExit, 2);
  EXPECT_NE(run.strErr.find("truncated PNG file: 33 bytes cannot hold 20000 x 20000 pixels"),
            std::string::npos)
      << run.strErr;

  // The same limit for .let files, and for psnr.
  run = RunCli({"decompress", VectorPath("c1-default.let"), "-o", dir.File("c.bmp"), "--max-pixels",
                "6766"});
  EXPECT_EQ(run.nExit, 2);
  EXPECT_NE(run.strErr.find("image too large: 101 x 67 pixels (6767), more than the limit of 6766 "
                            "pixels; use --max-pixels N to raise it"),
            std::string::npos)
      << run.strErr;
  EXPECT_EQ(RunCli({"decompress", VectorPath("c1-default.let"), "-o", dir.File("c.bmp"),
                    "--max-pixels", "6767"})
                .nExit,
            0);
  EXPECT_EQ(RunCli({"psnr", kSmall, kSmall, "--max-pixels", "6766"}).nExit, 2);
  for (const char* pszBad : {"0", "-5", "4294836226", "1e9", ""})
    EXPECT_EQ(RunCli({"compress", kSmall, "--max-pixels", pszBad}).nExit, 1) << pszBad;
}

// The .let and its reconstruction are put in place together: when the reconstruction cannot be
// written, the .let that was there stays as it was.
TEST(CliSpecialFiles, LetAndReconstructionAreWrittenTogetherOrNeither) {
  TempDir dir;
  const std::string strLet = dir.File("out.let");
  WriteAll(strLet, "old");
  fs::create_directories(dir.Path() / "recon.bmp" / "inside");
  CliRun run = RunCli({"compress", kSmall, "-o", strLet, "--recon", dir.File("recon.bmp"), "-f"});
  EXPECT_EQ(run.nExit, 3);
  EXPECT_NE(run.strErr.find("recon.bmp: a folder, not a file"), std::string::npos) << run.strErr;
  EXPECT_EQ(ReadAll(strLet), "old");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"out.let", "recon.bmp"}));
}

}  // namespace
