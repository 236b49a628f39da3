// tests/cli/CliFormatsTest.cpp: the tool on every kind of image file. The shared photographs are
// converted at test time with the formats' own tools (ImageMagick, cjpeg/djpeg, cwebp, which
// test.sh installs); a PNG, TIFF, WebP, PNM or 16-bit PNG of a bitmap's pixels must give the
// .let that bitmap gives, and a JPEG the .let of what djpeg -bmp makes of it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "CliTestUtil.h"
#include "image/CImageFile.h"
#include "support/TestImages.h"

namespace {

// Runs a shell command; the test fails (not skips) when a tool is missing.
::testing::AssertionResult Shell(const std::string& strCommand) {
  const int nStatus = std::system(("set -e; " + strCommand + " 2>&1").c_str());
  if (WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "failed: " << strCommand;
}

struct PeerCase {
  std::string strName;
  std::string strSource;     // a shared photograph
  std::string strExtension;  // of the converted file
  std::string strConvert;    // IN and OUT stand for the source and the converted file
  std::string strReference;  // makes REF.bmp from OUT; empty: the source itself is the reference
};

std::string Fill(std::string str, const std::string& strIn, const std::string& strOut,
                 const std::string& strRef) {
  for (const auto& [key, value] :
       {std::pair<std::string, std::string>{"IN", strIn}, {"OUT", strOut}, {"REF", strRef}}) {
    for (std::size_t at; (at = str.find(key)) != std::string::npos;)
      str.replace(at, key.size(), "'" + value + "'");
  }
  return str;
}

void PrintTo(const PeerCase& c, std::ostream* pOut) { *pOut << c.strName; }

class CliPeerFiles : public ::testing::TestWithParam<PeerCase> {};

TEST_P(CliPeerFiles, GiveTheLetOfTheSamePixelsAsABitmap) {
  const PeerCase& c = GetParam();
  TempDir dir;
  const std::string strIn = TestDataPath(c.strSource);
  const std::string strOut = dir.File("converted" + c.strExtension);
  const std::string strRef = dir.File("reference.bmp");
  ASSERT_TRUE(Shell(Fill(c.strConvert, strIn, strOut, strRef)));
  std::string strBitmap = strIn;
  if (!c.strReference.empty()) {
    ASSERT_TRUE(Shell(Fill(c.strReference, strIn, strOut, strRef)));
    strBitmap = strRef;
  }
  CliRun run = RunCli({"compress", strOut, "-o", dir.File("from-file.let")});
  ASSERT_EQ(run.nExit, 0) << run.strErr;
  EXPECT_EQ(run.strErr, "");  // no warning: these files have no transparency
  run = RunCli({"compress", strBitmap, "-o", dir.File("from-bitmap.let")});
  ASSERT_EQ(run.nExit, 0) << run.strErr;
  const std::string strLet = ReadAll(dir.File("from-file.let"));
  EXPECT_FALSE(strLet.empty());
  EXPECT_TRUE(strLet == ReadAll(dir.File("from-bitmap.let")));
  // The .let's colour mode (header byte 2) follows the source: grey stays grey.
  const bool bGrey = c.strName.find("grey") != std::string::npos;
  EXPECT_EQ(strLet.size() > 2 ? strLet[2] : -1, bGrey ? CM_GRAY : CM_COLOR);
}

const char kDjpeg[] = "djpeg -bmp OUT > REF";

INSTANTIATE_TEST_SUITE_P(
    Photographs, CliPeerFiles,
    ::testing::Values(
        PeerCase{"png", "kodim05.bmp", ".png", "convert IN OUT", ""},
        PeerCase{"png_16bit", "kodim05.bmp", ".png", "convert IN -depth 16 PNG48:OUT", ""},
        PeerCase{"png_interlaced", "kodim08.bmp", ".png", "convert IN -interlace PNG OUT", ""},
        PeerCase{"tiff_lzw", "kodim05.bmp", ".tif", "convert IN -compress lzw OUT", ""},
        PeerCase{"tiff_tiled_zip", "kodim08.bmp", ".tif",
                 "convert IN -compress zip -define tiff:tile-geometry=128x128 OUT", ""},
        PeerCase{"webp_lossless", "kodim05.bmp", ".webp",
                 "convert IN OUT.png && cwebp -quiet -lossless -exact OUT.png -o OUT", ""},
        PeerCase{"ppm", "kodim05.bmp", ".ppm", "convert IN OUT", ""},
        PeerCase{"grey_pgm", "kodim02_gray.bmp", ".pgm", "convert IN OUT", ""},
        PeerCase{"grey_png", "kodim02_gray.bmp", ".png", "convert IN -define png:color-type=0 OUT",
                 ""},
        PeerCase{"grey_png_16bit", "kodim04_gray.bmp", ".png",
                 "convert IN -depth 16 -define png:color-type=0 OUT", ""},
        PeerCase{"grey_tiff", "kodim04_gray.bmp", ".tif", "convert IN -type Grayscale OUT", ""},
        PeerCase{"jpeg", "kodim05.bmp", ".jpg", "cjpeg -quality 90 IN > OUT", kDjpeg},
        PeerCase{"jpeg_progressive", "kodim08.bmp", ".jpg", "cjpeg -progressive IN > OUT", kDjpeg},
        PeerCase{"jpeg_imagemagick_420", "kodim01.bmp", ".jpg",
                 "convert IN -quality 80 -sampling-factor 2x2 OUT", kDjpeg},
        PeerCase{"grey_jpeg", "kodim02_gray.bmp", ".jpg", "cjpeg -grayscale IN > OUT", kDjpeg},
        PeerCase{"grey_jpeg_from_colour", "kodim03.bmp", ".jpg", "cjpeg -grayscale IN > OUT",
                 kDjpeg}),
    [](const auto& p) { return p.param.strName; });

TEST(CliFormats, TransparencyIsCompositedOverWhiteWithAWarning) {
  TempDir dir;
  const std::string strHalf = dir.File("half.png");
  const std::string strOpaque = dir.File("opaque.png");
  ASSERT_TRUE(Shell("convert -size 8x8 xc:'rgba(0,0,255,0.5)' PNG32:'" + strHalf + "'"));
  ASSERT_TRUE(Shell("convert -size 8x8 xc:'rgba(0,0,255,1)' PNG32:'" + strOpaque + "'"));

  CliRun run =
      RunCli({"compress", strHalf, "--keep", "100,100,100", "--recon", dir.File("half-recon.bmp")});
  EXPECT_EQ(run.nExit, 0) << run.strErr;
  EXPECT_NE(run.strErr.find(strHalf + ": warning: its transparent pixels were composited over "
                                      "white: .let files keep no transparency"),
            std::string::npos)
      << run.strErr;
  // Half-transparent blue over white is a light blue, not blue.
  CDib recon;
  ASSERT_TRUE(ReadDib(dir.File("half-recon.bmp"), recon));
  const BYTE* p = recon.GetBits();
  EXPECT_NEAR(p[0], 255, 3);
  EXPECT_NEAR(p[1], 127, 3);
  EXPECT_NEAR(p[2], 127, 3);

  run = RunCli({"compress", strHalf, "-f", "--json"});
  EXPECT_NE(run.strOut.find("\"warning\":\"its transparent pixels were composited over white"),
            std::string::npos)
      << run.strOut;

  run = RunCli({"compress", strOpaque, "--json"});
  EXPECT_EQ(run.nExit, 0);
  EXPECT_EQ(run.strErr, "");
  EXPECT_EQ(run.strOut.find("warning"), std::string::npos);
  run = RunCli({"psnr", strHalf, strOpaque});
  EXPECT_NE(run.strErr.find("warning"), std::string::npos);
}

TEST(CliFormats, OrientationOfAJpegIsApplied) {
  TempDir dir;
  const std::string strPlain = dir.File("plain.jpg");
  ASSERT_TRUE(
      Shell("convert '" + TestDataPath("kodim05.bmp") + "' -resize 64x32! '" + strPlain + "'"));
  // The same JPEG with an EXIF block saying "turn a quarter clockwise to show" (6).
  std::string strJpeg = ReadAll(strPlain);
  const std::string strExif(
      "\xff\xe1\x00\x22"
      "Exif\0\0"
      "II*\0\x08\0\0\0\x01\0"
      "\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0",
      36);
  strJpeg.insert(2, strExif);
  WriteAll(dir.File("turned.jpg"), strJpeg);
  CliRun run = RunCli({"compress", dir.File("turned.jpg"), "--recon", dir.File("r.bmp")});
  ASSERT_EQ(run.nExit, 0) << run.strErr;
  CDib recon;
  ASSERT_TRUE(ReadDib(dir.File("r.bmp"), recon));
  EXPECT_EQ(recon.GetImageSize(), CSize(32, 64));
}

// A PNG header alone that claims a size; its CRC is right.
std::string PngHeader(std::uint32_t nWidth, std::uint32_t nHeight) {
  std::string s("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (std::uint32_t v : {nWidth, nHeight})
    for (int n = 24; n >= 0; n -= 8) s += char(v >> n);
  s += std::string("\x08\x02\0\0\0", 5);
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(s.data()) + 12, 17);
  for (int n = 24; n >= 0; n -= 8) s += char(crc >> n);
  return s;
}

struct RefusalCase {
  std::string strName;
  std::string strFile;  // name in the temporary folder
  std::string strMake;  // OUT stands for the file; empty: written from strBytes
  std::string strBytes;
  std::string strMessage;  // part of the error line
};

void PrintTo(const RefusalCase& c, std::ostream* pOut) { *pOut << c.strName; }

class CliRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(CliRefusals, FailWithTheReasonAndWriteNothing) {
  const RefusalCase& c = GetParam();
  TempDir dir;
  const std::string strPath = dir.File(c.strFile);
  if (c.strMake.empty())
    WriteAll(strPath, c.strBytes);
  else
    ASSERT_TRUE(Shell(Fill(c.strMake, TestDataPath("kodim05.bmp"), strPath, "")));
  CliRun run = RunCli({"compress", strPath, "--recon", dir.File("recon.png")});
  EXPECT_EQ(run.nExit, 2);
  EXPECT_NE(run.strErr.find(strPath + ": " + c.strMessage), std::string::npos) << run.strErr;
  // Nothing written, not even a temporary file.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{c.strFile});
}

INSTANTIATE_TEST_SUITE_P(
    Files, CliRefusals,
    ::testing::Values(
        RefusalCase{"huge_png_header", "huge.png", "", PngHeader(100000, 100000),
                    "image too large: 100000 x 100000 pixels, more than the 65535 a side"},
        RefusalCase{"truncated_jpeg", "cut.jpg", "cjpeg IN | head -c 20000 > OUT", "",
                    "truncated JPEG file"},
        RefusalCase{"cmyk_jpeg", "cmyk.jpg", "convert IN -colorspace CMYK OUT", "",
                    "unsupported kind of image: a CMYK JPEG"},
        RefusalCase{"cmyk_tiff", "cmyk.tif", "convert IN -colorspace CMYK OUT", "",
                    "unsupported kind of image: a CMYK TIFF"},
        RefusalCase{"animated_webp", "anim.webp",
                    "convert -size 8x8 xc:red xc:blue -loop 0 OUT.gif && "
                    "gif2webp -quiet OUT.gif -o OUT && rm OUT.gif",
                    "", "unsupported kind of image: an animated WebP"},
        RefusalCase{"not_an_image", "notes.png", "", "just some text",
                    "not an image file Ondrel reads"},
        // Damaged photographs, as a flaky disk or transfer leaves them: libjpeg warns and fills
        // in grey, libtiff reports the error and goes on, or (deflate) does not see it at all.
        RefusalCase{"jpeg_end_marker_in_scan", "eoi.jpg",
                    "cjpeg -quality 90 IN > OUT && printf '\\377\\331' | "
                    "dd of=OUT bs=1 seek=9000 conv=notrunc status=none",
                    "", "damaged JPEG file: Corrupt JPEG data: premature end of data segment"},
        RefusalCase{"tiff_lzw_bytes_flipped", "lzw.tif",
                    "convert IN -compress lzw OUT && printf '\\377\\377\\377\\377' | "
                    "dd of=OUT bs=1 seek=200000 conv=notrunc status=none",
                    "", "damaged TIFF file: Using code not yet in table"},
        RefusalCase{"tiff_deflate_bytes_flipped", "zip.tif",
                    "convert IN -compress zip OUT && printf '\\377\\377\\377\\377' | "
                    "dd of=OUT bs=1 seek=200000 conv=notrunc status=none",
                    "", "damaged TIFF file: strip 0: its deflate data gives more than its rows"}),
    [](const auto& p) { return p.param.strName; });

// Reads any image file into top-down rows, for comparing a PNG with a bitmap.
std::vector<BYTE> Rows(const std::string& strPath) {
  CImageFile reader;
  CDib dib;
  if (!reader.Read(strPath, &dib)) return {};
  std::vector<BYTE> rows;
  const CSize size = dib.GetImageSize();
  const std::size_t nRow = std::size_t(size.cx) * (dib.GetBitCount() / 8u);
  for (int y = size.cy - 1; y >= 0; --y)
    rows.insert(rows.end(), dib.GetBits() + y * dib.GetStride(),
                dib.GetBits() + y * dib.GetStride() + nRow);
  return rows;
}

TEST(CliFormats, ReconstructionsAreWrittenAsPngByTheirExtension) {
  TempDir dir;
  for (const char* pszLet : {"c1-default.let", "g1-default.let"}) {
    const std::string strPng = dir.File(std::string(pszLet) + ".PNG");
    const std::string strBmp = dir.File(std::string(pszLet) + ".bmp");
    ASSERT_EQ(RunCli({"decompress", VectorPath(pszLet), "-o", strPng}).nExit, 0);
    ASSERT_EQ(RunCli({"decompress", VectorPath(pszLet), "-o", strBmp}).nExit, 0);
    EXPECT_EQ(ReadAll(strPng).substr(1, 3), "PNG");
    EXPECT_FALSE(Rows(strPng).empty());
    EXPECT_EQ(Rows(strPng), Rows(strBmp));
    // psnr reads either kind: the two are the same picture.
    EXPECT_EQ(RunCli({"psnr", strPng, strBmp}).strOut, "none\n");
  }
  const std::string strRecon = dir.File("recon.png");
  ASSERT_EQ(RunCli({"compress", TestDataPath("crop_101x67.bmp"), "-o", dir.File("c.let"), "--recon",
                    strRecon})
                .nExit,
            0);
  EXPECT_EQ(Rows(strRecon), Rows(VectorPath("c1-default.recon.bmp")));
}

// --- an interrupted run ---------------------------------------------------------------------

std::string ToolPath() {
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  return (self.parent_path().parent_path() / "cli" / "ondrel-cli").string();
}

bool HasHiddenEntry(const TempDir& dir) {
  for (const std::string& strName : dir.Entries())
    if (!strName.empty() && strName[0] == '.') return true;
  return false;
}

// A signal while the tool works or writes its outputs: the process ends by the signal and leaves
// no temporary file, and never one output new and the other old. SIGTERM and SIGINT are caught
// and clean up; SIGKILL cannot be, so nothing may be visible to leave (or, on a file system
// without unnamed files, the next run in that folder removes it). The signal lands after growing
// delays, so that it meets every step.
struct KillCase {
  int nSignal;
  const char* pszName;
};

void PrintTo(const KillCase& c, std::ostream* pOut) { *pOut << c.pszName; }

class CliKilled : public ::testing::TestWithParam<KillCase> {};

TEST_P(CliKilled, LeavesNoTemporaryFileAndNoHalfCommittedPair) {
  ASSERT_TRUE(std::filesystem::exists(ToolPath())) << ToolPath();
  TempDir dir;
  const std::string strInput = dir.File("big.bmp");
  {
    CDib big(CSize(3000, 2000), CM_COLOR);
    FillPattern(big);
    CFile file(strInput, CFile::modeCreate | CFile::modeWrite);
    ASSERT_TRUE(big.WriteBmp(&file));
  }
  TempDir out;
  WriteAll(out.File("big.let"), "old");
  WriteAll(out.File("recon.bmp"), "old");
  const int nSignal = GetParam().nSignal;
  for (int nRun = 0; nRun < 8; ++nRun) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execl(ToolPath().c_str(), "ondrel-cli", "compress", strInput.c_str(), "-f", "-o",
              out.File("big.let").c_str(), "--recon", out.File("recon.bmp").c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(40 * nRun * nRun));
    ::kill(pid, nSignal);
    int nStatus = 0;
    ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(nStatus) || (WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0));
    if (WIFSIGNALED(nStatus)) {
      EXPECT_EQ(WTERMSIG(nStatus), nSignal);
    }
    // Both old, or both new: the .let's first bytes tell which.
    const bool bNewLet = ReadAll(out.File("big.let")).substr(0, 2) == "LE";
    const bool bNewRecon = ReadAll(out.File("recon.bmp")).substr(0, 2) == "BM";
    EXPECT_EQ(bNewLet, bNewRecon) << "run " << nRun;
    if (nSignal != SIGKILL) {
      EXPECT_FALSE(HasHiddenEntry(out)) << "run " << nRun;
    }
  }
  // Whatever a killed run left, the next run writing into the folder takes away.
  ASSERT_EQ(RunCli({"compress", TestDataPath("crop_5x3.bmp"), "-o", out.File("small.let")}).nExit,
            0);
  EXPECT_FALSE(HasHiddenEntry(out));
}

INSTANTIATE_TEST_SUITE_P(Signals, CliKilled,
                         ::testing::Values(KillCase{SIGTERM, "SIGTERM"}, KillCase{SIGINT, "SIGINT"},
                                           KillCase{SIGKILL, "SIGKILL"}),
                         [](const auto& p) { return std::string(p.param.pszName); });

}  // namespace
