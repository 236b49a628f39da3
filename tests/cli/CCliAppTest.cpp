// The command-line tool driven in-process: the shared vectors through its option spellings,
// refusals of damaged files, outputs that must not be replaced, usage errors, batches and the
// JSON reports.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CliTestUtil.h"
#include "TestPaths.h"
#include "codec/util/CWorkers.h"

namespace {

// Runs the tool through RunCli and checks its exit code, standard output, standard error and the
// files left in a TempDir. Exit 0 means success, 1 a bad command line refused before any work, 2
// an input file refused or failed, and 3 an output that exists without -f or cannot be written.
// One parameterised suite sends the table of vector settings through compress and decompress and
// compares the results with the committed files under VectorPath. Another sends damaged copies of
// c1-default.let through decompress and info. The last test repeats a few exit codes with the
// built executable run in a child shell.
struct VectorRow {
  const char* name;
  const char* input;
  const char* options;
  // The PSNR as the report prints it, with three decimals, matched as text inside "PSNR <value>
  // dB".
  const char* psnr;
};

// The settings column of the vectors' table, spelled as the tool takes it.
const VectorRow kVectors[] = {
    {"c1-default", "crop_101x67.bmp", "", "39.122"},
    {"c2-haar-b8-bysubband-h1v1", "crop_101x67.bmp",
     "--wavelet std-haar --block 8 --schema by-subband --sample h1v1 --keep 10,3,3", "42.259"},
    {"c3-nonstd-b16-space-h2v1", "crop_101x67.bmp",
     "--wavelet nonstd-haar --block 16 --schema by-subband-space --sample h2v1 --keep 20,5,5 "
     "--bits-gray 5 --bits-color 4",
     "41.686"},
    {"c4-daub8-b32-space-8bit", "crop_101x67.bmp",
     "--wavelet daub8 --block 32 --schema by-subband-space --bits-gray 8 --bits-color 7 "
     "--keep 100,100,100",
     "50.370"},
    {"g1-default", "crop_gray_129x130.bmp", "", "33.472"},
    {"g2-daub6-b128-bysubband", "crop_gray_129x130.bmp",
     "--wavelet daub6 --block 128 --schema by-subband --keep 8", "41.407"},
    {"k1-kodim01-default", "kodim01.bmp", "", "25.195"},
};

class CliVector : public testing::TestWithParam<VectorRow> {};

TEST_P(CliVector, CompressWritesTheVectorAndDecompressGivesTheReconstruction) {
  const VectorRow& row = GetParam();
  TempDir dir;
  const std::string strLet = dir.File("out.let");
  const std::string strRecon = dir.File("recon.bmp");
  // The row's options come after the fixed arguments, so an empty options string leaves the tool's
  // defaults, as in the rows named default.
  std::vector<std::string> args = {"compress", TestDataPath(row.input), "-o", strLet, "--recon",
                                   strRecon};
  for (const std::string& strWord : Words(row.options)) args.push_back(strWord);
  CliRun run = RunCli(args);
  ASSERT_EQ(run.nExit, 0) << run.strErr;
  // The printed PSNR must match the table's text exactly, for example "PSNR 39.122 dB" for
  // c1-default.
  EXPECT_NE(run.strOut.find(std::string("PSNR ") + row.psnr + " dB"), std::string::npos)
      << run.strOut;

  const std::string strVector = VectorPath(std::string(row.name) + ".let");
  const std::string strVectorRecon = VectorPath(std::string(row.name) + ".recon.bmp");
  // The .let must equal the committed vector byte for byte, while the reconstruction is compared
  // only through SamePixelRows.
  EXPECT_TRUE(ReadAll(strLet) == ReadAll(strVector)) << ".let bytes differ from " << strVector;
  EXPECT_TRUE(SamePixelRows(strRecon, strVectorRecon));

  // Decoding the vector gives its reconstruction; decoding our file gives, byte for byte, the
  // bitmap --recon wrote.
  const std::string strDecoded = dir.File("decoded.bmp");
  run = RunCli({"decompress", strVector, "-o", strDecoded});
  ASSERT_EQ(run.nExit, 0) << run.strErr;
  EXPECT_TRUE(SamePixelRows(strDecoded, strVectorRecon));
  const std::string strOwn = dir.File("own.bmp");
  // Unlike the pixel-row checks above, the bitmap decoded from our own .let must equal the --recon
  // file in every byte, headers included.
  ASSERT_EQ(RunCli({"decompress", strLet, "-o", strOwn}).nExit, 0);
  EXPECT_TRUE(ReadAll(strOwn) == ReadAll(strRecon));
}

// Test names are the row names with '-' turned into '_', because googletest accepts only letters,
// digits and underscores in parameter names; c1-default becomes c1_default.
INSTANTIATE_TEST_SUITE_P(SharedVectors, CliVector, testing::ValuesIn(kVectors),
                         [](const testing::TestParamInfo<VectorRow>& param) {
                           std::string strName = param.param.name;
                           for (char& c : strName)
                             if (c == '-') c = '_';
                           return strName;
                         });

// Damaged copies of a good .let file.
struct DamageRow {
  const char* name;
  // Takes the bytes of c1-default.let and returns the damaged copy. The lambdas in the table
  // capture nothing, so each converts to this plain function pointer.
  std::string (*damage)(std::string);
  // Text that the error message must contain, for decompress and for info --check alike.
  const char* reason;
};

// Every row starts from the same good file, whose header the info test below reports as 197 bytes,
// so the fixed offsets used here are positions in that one file.
const DamageRow kDamage[] = {
    {"Empty", [](std::string) { return std::string(); }, "truncated"},
    {"InsideFixedHeader", [](std::string s) { return s.substr(0, 9); }, "truncated"},
    {"InsideTables", [](std::string s) { return s.substr(0, 100); }, "truncated"},
    {"InsideStream", [](std::string s) { return s.substr(0, s.size() - 1); }, "truncated"},
    {"BadMagic",
     [](std::string s) {
       // A valid file starts with "LE", as the overwrite test checks, so a lower-case first letter
       // breaks the magic while every other byte stays good.
       s[0] = 'l';
       return s;
     },
     "not a .let file"},
    {"BlockLog2Thirteen",
     [](std::string s) {
       // Sets byte 8 to 13, the value the row's name calls the block's log2. The file keeps its
       // full length, so the refusal cannot come from truncation.
       s[8] = 13;
       return s;
     },
     "damaged"},
    {"RangeNotFinite",
     [](std::string s) {
       s.replace(15 + 14, 4, std::string("\x00\x00\xc0\x7f", 4));  // a NaN as the first minimum
       return s;
     },
     "not finite"},
    {"StreamOverwritten",
     [](std::string s) {
       // Bytes 199 up to 236 become 0x55 and the file keeps its length. Plain info is not required
       // to refuse this row.
       for (std::size_t i = 197 + 2; i < 197 + 40; ++i) s[i] = '\x55';
       return s;
     },
     "cannot be decoded"},
    {"TrailingByte", [](std::string s) { return s + '\0'; },
     "1 byte follows the end of its stream"},
    {"RangeMinimumAboveMaximum",
     [](std::string s) {
       s.replace(15 + 14, 4, std::string("\x00\x00\x80\x7e", 4));  // about 8.5e37
       return s;
     },
     "minimum is above its maximum"},
    // A byte between the end of the one zlib stream and the end its size announces, the
    // sizes in the table and the header raised to match.
    {"ZlibStreamPadded",
     [](std::string s) {
       // Adds one to the four-byte little-endian number at nAt. Each byte is incremented, and the
       // carry moves to the next byte only when the current one wrapped to zero. So FF 03 00 00
       // becomes 00 04 00 00, and 05 00 00 00 becomes 06 00 00 00.
       auto add1 = [&s](std::size_t nAt) {
         for (std::size_t i = nAt; i < nAt + 4 && ++s[i] == '\0'; ++i) {
         }
       };
       // The low two bytes of the field at 197, read little-endian: bytes 0x53 0x03 would give
       // 0x0353 = 851.
       const std::size_t nSize =
           static_cast<unsigned char>(s[197]) | static_cast<unsigned char>(s[198]) << 8;
       // The zero byte goes after the four-byte field at 197 and the nSize bytes that follow it.
       // Inserting it first leaves offsets 197 and 11, used next, where they were, since both come
       // before the insertion point.
       s.insert(197 + 4 + nSize, 1, '\0');
       add1(197);
       // With both sizes raised to cover the inserted byte, the refusal cannot be the size
       // mismatch of the trailing-byte row; the expected text is the decoding failure instead.
       add1(11);
       return s;
     },
     "cannot be decoded"},
};

class CliDamagedLet : public testing::TestWithParam<DamageRow> {};

// Writes the damaged copy, then runs decompress with and without -f, plain info, and info --check
// against it.
TEST_P(CliDamagedLet, DecompressAndInfoRefuseItWithExitTwo) {
  const DamageRow& row = GetParam();
  TempDir dir;
  const std::string strLet = dir.File("damaged.let");
  WriteAll(strLet, row.damage(ReadAll(VectorPath("c1-default.let"))));
  const std::string strBmp = dir.File("out.bmp");

  CliRun run = RunCli({"decompress", strLet, "-o", strBmp});
  EXPECT_EQ(run.nExit, 2);
  // The message names the file, in the form "path: reason".
  EXPECT_NE(run.strErr.find(strLet + ": "), std::string::npos) << run.strErr;
  EXPECT_NE(run.strErr.find(row.reason), std::string::npos) << run.strErr;
  EXPECT_FALSE(std::filesystem::exists(strBmp));
  // Only damaged.let may remain in the folder: no bitmap and no temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1)
      << "a temporary file was left behind";

  // An existing output that -f allows to be replaced survives a stream that does not decode.
  WriteAll(strBmp, "keep me");
  // -f permits replacing out.bmp, yet exit 2 must leave its old bytes in place.
  EXPECT_EQ(RunCli({"decompress", strLet, "-o", strBmp, "-f"}).nExit, 2);
  EXPECT_EQ(ReadAll(strBmp), "keep me");
  // Exactly two entries are expected: damaged.let and the kept out.bmp.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2)
      << "a temporary file was left behind";

  // info reads the header only, so a stream that does not decode passes there; info --check
  // refuses whatever decompress refuses.
  const std::string strName = row.name;
  // For every row except these two, plain info must also exit 2.
  if (strName != "StreamOverwritten" && strName != "ZlibStreamPadded") {
    EXPECT_EQ(RunCli({"info", strLet}).nExit, 2);
  }
  // info --check must fail with the same reason text as decompress.
  run = RunCli({"info", "--check", strLet});
  EXPECT_EQ(run.nExit, 2);
  EXPECT_NE(run.strErr.find(row.reason), std::string::npos) << run.strErr;
}

INSTANTIATE_TEST_SUITE_P(Refusals, CliDamagedLet, testing::ValuesIn(kDamage),
                         [](const testing::TestParamInfo<DamageRow>& param) {
                           return std::string(param.param.name);
                         });

// Without -f, compress and decompress stop with exit 3 when an output exists and leave it
// untouched. With -f or --force, every output is replaced.
TEST(CliApp, ExistingOutputIsKeptWithoutForceAndReplacedWithIt) {
  TempDir dir;
  const std::string strLet = dir.File("out.let");
  const std::string strRecon = dir.File("recon.bmp");
  WriteAll(strLet, "keep me");
  const std::string strInput = TestDataPath("crop_5x3.bmp");

  CliRun run = RunCli({"compress", strInput, "-o", strLet});
  EXPECT_EQ(run.nExit, 3);
  EXPECT_NE(run.strErr.find("already exists"), std::string::npos) << run.strErr;
  EXPECT_EQ(ReadAll(strLet), "keep me");

  // An existing reconstruction stops the file before its .let is written.
  WriteAll(strRecon, "keep me too");
  run = RunCli({"compress", strInput, "-o", dir.File("new.let"), "--recon", strRecon});
  EXPECT_EQ(run.nExit, 3);
  // new.let is never created, so the existing --recon file is found before the .let is written.
  EXPECT_FALSE(std::filesystem::exists(dir.File("new.let")));
  EXPECT_EQ(ReadAll(strRecon), "keep me too");

  run = RunCli({"compress", strInput, "-o", strLet, "--recon", strRecon, "-f"});
  EXPECT_EQ(run.nExit, 0) << run.strErr;
  // Each replaced file starts with its format's magic: "LE" for .let and "BM" for a bitmap.
  EXPECT_EQ(ReadAll(strLet).substr(0, 2), "LE");
  EXPECT_EQ(ReadAll(strRecon).substr(0, 2), "BM");

  // The same for decompress, whose default output sits beside the input.
  const std::string strBmp = dir.File("out.bmp");
  WriteAll(strBmp, "old");
  // With no -o, decompress of out.let aims at out.bmp in the same folder, which already holds
  // "old".
  EXPECT_EQ(RunCli({"decompress", strLet}).nExit, 3);
  EXPECT_EQ(ReadAll(strBmp), "old");
  EXPECT_EQ(RunCli({"decompress", "--force", strLet}).nExit, 0);
  // The forced decode equals, byte for byte, the --recon bitmap written by the forced compress
  // above.
  EXPECT_TRUE(ReadAll(strBmp) == ReadAll(strRecon));
}

// A write that fails part way (the file-size limit stands in for a full disk) must leave the
// file that was there and no temporary file, even when -f allows replacing it.
TEST(CliApp, WriteFailingPartWayKeepsTheExistingOutput) {
  TempDir dir;
  const std::string strLet = dir.File("out.let");
  const std::string strBmp = dir.File("out.bmp");
  WriteAll(strLet, "keep me");
  WriteAll(strBmp, "keep me too");

  struct rlimit old;
  // The old limits are saved so they can be restored before any assertion below reads files.
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit limit = old;
  // 100 bytes is well under the 1052-byte .let that this input gives with default settings, and
  // under the decoded bitmap, so both writes must fail part way.
  limit.rlim_cur = 100;
  // A write past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. Ignoring the
  // signal makes the write fail with EFBIG instead, so the tool sees an error and returns.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  CliRun compress = RunCli({"compress", TestDataPath("crop_101x67.bmp"), "-o", strLet, "-f"});
  CliRun decompress = RunCli({"decompress", VectorPath("c1-default.let"), "-o", strBmp, "-f"});
  // Restored straight after the two runs, because the limit and the ignored signal apply to the
  // whole test process.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);

  // Exit 3 is the code for an output that cannot be written, and the message must name the .let
  // path.
  EXPECT_EQ(compress.nExit, 3) << compress.strErr;
  EXPECT_NE(compress.strErr.find(strLet), std::string::npos) << compress.strErr;
  EXPECT_EQ(decompress.nExit, 3) << decompress.strErr;
  EXPECT_EQ(ReadAll(strLet), "keep me");
  EXPECT_EQ(ReadAll(strBmp), "keep me too");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"out.bmp", "out.let"}));
}

class CliUsage : public testing::TestWithParam<const char*> {};

// Each parameter is a command line with IN and OUT placeholders. Every one must exit 1, print a
// message on standard error, print nothing on standard output and create no file.
TEST_P(CliUsage, IsRefusedWithExitOneBeforeAnyWork) {
  TempDir dir;
  std::vector<std::string> args = Words(GetParam());
  for (std::string& strArg : args) {
    // IN is a real readable bitmap and OUT is a path in the fresh folder, so exit 1 can only come
    // from the command line itself.
    if (strArg == "IN") strArg = TestDataPath("crop_5x3.bmp");
    if (strArg == "OUT") strArg = dir.File("out.let");
  }
  CliRun run = RunCli(args);
  EXPECT_EQ(run.nExit, 1);
  EXPECT_FALSE(run.strErr.empty());
  EXPECT_TRUE(run.strOut.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.let")));
}

// Step lists must match the block's subband count. The default block of 64 has 7 subbands, so
// "7,7,7" is refused. 4294967296 is 2^32, one more than the largest 32-bit unsigned value. Giving
// both targets at once, or any target to info or decompress, is also refused.
INSTANTIATE_TEST_SUITE_P(
    BadCommandLines, CliUsage,
    testing::Values("", "frobnicate IN", "compress", "compress -o OUT", "compress IN -o",
                    "compress IN -o OUT --block 100", "compress IN -o OUT --block 4096",
                    "compress IN -o OUT --keep 0", "compress IN -o OUT --keep 100.5",
                    "compress IN -o OUT --keep 1,2", "compress IN -o OUT --keep x",
                    "compress IN -o OUT --sample h3v3", "compress IN -o OUT --wavelet daub5",
                    "compress IN -o OUT --schema fast", "compress IN -o OUT --bits-gray 9",
                    "compress IN -o OUT --steps-color 0", "compress IN -o OUT --steps-gray 7,7,7",
                    "compress IN -o OUT --block 4 --steps-gray 7,7,7,7",
                    "compress IN -o OUT --bits-gray 3 --steps-gray 7", "compress IN IN --recon OUT",
                    "compress IN -o OUT -j 0", "compress IN -o OUT --frobnicate",
                    "compress IN -o OUT --json=yes", "decompress IN -o OUT --keep 4",
                    "compress IN -o OUT --target-size 0", "compress IN -o OUT --target-size 1e4",
                    "compress IN -o OUT --target-size 4294967296",
                    "compress IN -o OUT --target-psnr 0", "compress IN -o OUT --target-psnr x",
                    "compress IN -o OUT --optimize=yes",
                    "compress IN -o OUT --target-size 9000 --target-psnr 30",
                    "decompress IN -o OUT --optimize", "info IN --target-size 9000",
                    "info IN -o OUT", "psnr IN", "decompress IN -o OUT --check",
                    "compare IN -o OUT"));

TEST(CliApp, HelpAndVersionGoToStandardOutput) {
  for (const char* pArgs : {"--help", "compress --help", "decompress -h", "help info", "psnr -h"}) {
    CliRun run = RunCli(Words(pArgs));
    EXPECT_EQ(run.nExit, 0) << pArgs;
    // rfind with a start position of 0 can only match at the front, so this asks that standard
    // output begins with the usage line.
    EXPECT_EQ(run.strOut.rfind("Usage: ondrel-cli", 0), 0u) << pArgs;
  }
  CliRun run = RunCli({"--version"});
  EXPECT_EQ(run.nExit, 0);
  EXPECT_EQ(run.strOut.rfind("ondrel-cli ", 0), 0u);
}

// A bitmap the codec cannot take: 8 bits per pixel whose colour table is not the grey ramp.
void WritePaletteBitmap(const std::string& strPath) {
  // CDib writes a well-formed 8-bit greyscale bitmap first, and only one byte of it is changed
  // afterwards.
  CDib dib(CSize(4, 4), CM_GRAY);
  CFile file(strPath, CFile::modeCreate | CFile::modeWrite);
  ASSERT_TRUE(dib.WriteBmp(&file));
  file.Close();
  std::string bytes = ReadAll(strPath);
  // 54 is the 14-byte file header plus the 40-byte info header of a standard bitmap. Each colour
  // table entry is 4 bytes, stored blue, green, red, reserved, hence +2 for red.
  bytes[54 + 4 * 7 + 2] = 0;  // red of entry 7
  WriteAll(strPath, bytes);
}

// Runs a batch of four inputs with -j 2: two good bitmaps, one missing file and one palette
// bitmap. The run exits 2 overall, the good outputs match the vectors, and the bad inputs produce
// nothing.
TEST(CliApp, EachFileOfABatchSucceedsOrFailsOnItsOwn) {
  TempDir dir;
  const std::string strPalette = dir.File("palette.bmp");
  WritePaletteBitmap(strPalette);
  const std::string strMissing = dir.File("missing.bmp");
  const std::string strOut = dir.File("out");
  CliRun run = RunCli({"compress", "-j", "2", "-o", strOut, TestDataPath("crop_101x67.bmp"),
                       strMissing, strPalette, TestDataPath("crop_gray_129x130.bmp")});
  EXPECT_EQ(run.nExit, 2);
  // Batch outputs go into the -o folder, named after the input with .let. They must equal the
  // single-file vectors even though two workers ran.
  EXPECT_TRUE(ReadAll(strOut + "/crop_101x67.let") == ReadAll(VectorPath("c1-default.let")));
  EXPECT_TRUE(ReadAll(strOut + "/crop_gray_129x130.let") == ReadAll(VectorPath("g1-default.let")));
  EXPECT_FALSE(std::filesystem::exists(strOut + "/missing.let"));
  EXPECT_FALSE(std::filesystem::exists(strOut + "/palette.let"));
  EXPECT_NE(run.strErr.find(strMissing + ": cannot open"), std::string::npos) << run.strErr;
  EXPECT_NE(run.strErr.find(strPalette + ": not a 24-bit colour or 8-bit greyscale bitmap"),
            std::string::npos)
      << run.strErr;
  // The summary counts every input: 2 done and 2 failed out of 4.
  EXPECT_NE(run.strErr.find("2 of 4 files done, 2 failed"), std::string::npos) << run.strErr;

  // Reports keep the order of the inputs whatever order the workers finish in.
  EXPECT_LT(run.strOut.find("crop_101x67.let"), run.strOut.find("crop_gray_129x130.let"));

  // A second run without -f finds both outputs there: exit 3 only.
  run = RunCli({"compress", "-j", "2", "-o", strOut, TestDataPath("crop_101x67.bmp"),
                TestDataPath("crop_gray_129x130.bmp")});
  // The exit is 3 and not 2, since no input failed; only the existing outputs stopped the run.
  EXPECT_EQ(run.nExit, 3);

  // Two inputs that would write one output are a usage error.
  run = RunCli(
      {"decompress", "-o", strOut, VectorPath("c1-default.let"), VectorPath("c1-default.let")});
  // Both inputs would decode to c1-default.bmp in the same folder, so the command line is refused
  // with exit 1.
  EXPECT_EQ(run.nExit, 1);
}

// Files run at once share the cores among their codecs; the files and the decoded bitmaps are
// the same bytes as those of one file run alone on every core.
TEST(CliApp, FilesRunAtOnceGiveTheSameBytesAsOneAlone) {
  TempDir dir;
  const std::vector<std::string> names = {"kodim01", "kodim03", "kodim05"};
  // Kept to compare with the count once the batch has returned.
  const int nCount = CWorkers::GetCount();
  std::vector<std::string> args = {"compress", "-j", "3", "-o", dir.File("batch")};
  for (const std::string& strName : names) args.push_back(TestDataPath(strName + ".bmp"));
  ASSERT_EQ(RunCli(args).nExit, 0);
  EXPECT_EQ(CWorkers::GetCount(), nCount);  // the share ends with the batch
  args = {"decompress", "-j", "3", "-o", dir.File("batch")};
  // Decoding the batch into the same folder puts each .bmp beside its .let.
  for (const std::string& strName : names) args.push_back(dir.File("batch/" + strName + ".let"));
  ASSERT_EQ(RunCli(args).nExit, 0);

  // Each image is also compressed and decoded alone with default settings, and the batch files
  // must equal these bytes.
  for (const std::string& strName : names) {
    const std::string strLet = dir.File(strName + ".let");
    const std::string strBmp = dir.File(strName + ".bmp");
    ASSERT_EQ(RunCli({"compress", TestDataPath(strName + ".bmp"), "-o", strLet}).nExit, 0);
    ASSERT_EQ(RunCli({"decompress", strLet, "-o", strBmp}).nExit, 0);
    EXPECT_TRUE(ReadAll(dir.File("batch/" + strName + ".let")) == ReadAll(strLet)) << strName;
    EXPECT_TRUE(ReadAll(dir.File("batch/" + strName + ".bmp")) == ReadAll(strBmp)) << strName;
  }
  // kodim01 also equals the committed vector, which ties the batch run to the shared table.
  EXPECT_TRUE(ReadAll(dir.File("batch/kodim01.let")) ==
              ReadAll(VectorPath("k1-kodim01-default.let")));
}

TEST(CliApp, ImageTooWideForTheLetHeaderIsRefused) {
  TempDir dir;
  const std::string strWide = dir.File("wide.bmp");
  {
    // A width of 65536 is the first value the message refuses; a height of 1 keeps the bitmap
    // small.
    CDib dib(CSize(65536, 1), CM_GRAY);
    CFile file(strWide, CFile::modeCreate | CFile::modeWrite);
    ASSERT_TRUE(dib.WriteBmp(&file));
  }
  // With no -o, the default output would be wide.let beside the input, which is checked to be
  // absent below.
  CliRun run = RunCli({"compress", strWide});
  EXPECT_EQ(run.nExit, 2);
  EXPECT_NE(run.strErr.find("too large for the .let format: width and height must be below 65536"),
            std::string::npos)
      << run.strErr;
  EXPECT_FALSE(std::filesystem::exists(dir.File("wide.let")));
}

TEST(CliApp, JsonReportsOneObjectPerFile) {
  TempDir dir;
  const std::string strMissing = dir.File("missing.bmp");
  CliRun run = RunCli({"compress", "--json", "-j", "2", "-o", dir.File("out"),
                       TestDataPath("crop_101x67.bmp"), strMissing});
  EXPECT_EQ(run.nExit, 2);
  std::vector<std::string> lines;
  std::istringstream in(run.strOut);
  // One report line is expected per input, in input order, whatever order the workers finish in.
  for (std::string strLine; std::getline(in, strLine);) lines.push_back(strLine);
  ASSERT_EQ(lines.size(), 2u) << run.strOut;
  for (const std::string& strLine : lines) {
    // Starting with '{', ending with '}' and holding equal counts of both braces is a light check
    // that each line is one whole object.
    EXPECT_EQ(strLine.front(), '{');
    EXPECT_EQ(strLine.back(), '}');
    EXPECT_EQ(std::count(strLine.begin(), strLine.end(), '{'),
              std::count(strLine.begin(), strLine.end(), '}'));
  }
  EXPECT_EQ(JsonField(lines[0], "input"), "\"" + TestDataPath("crop_101x67.bmp") + "\"");
  EXPECT_EQ(JsonField(lines[0], "output"), "\"" + dir.File("out") + "/crop_101x67.let\"");
  EXPECT_EQ(JsonField(lines[0], "width"), "101");
  EXPECT_EQ(JsonField(lines[0], "height"), "67");
  EXPECT_EQ(JsonField(lines[0], "color_mode"), "\"color\"");
  EXPECT_EQ(JsonField(lines[0], "wavelet"), "\"daub4\"");
  // 1052 bytes and PSNR 39.122 match the c1-default vector, since this is the same input with
  // default settings.
  EXPECT_EQ(JsonField(lines[0], "let"), "1052");
  EXPECT_EQ(JsonField(lines[0], "ratio"), "0.051683");
  EXPECT_EQ(JsonField(lines[0], "psnr"), "39.122");
  EXPECT_EQ(JsonField(lines[0], "error"), "null");
  // The timing only has to be present; JsonField gives "<missing>" for a key that is absent.
  EXPECT_NE(JsonField(lines[0], "seconds"), "<missing>");
  EXPECT_EQ(JsonField(lines[1], "psnr"), "null");
  EXPECT_EQ(JsonField(lines[1], "error").rfind("\"cannot open", 0), 0u);

  // info --json on the greyscale vector reports h1v1, the only sampling a greyscale image takes.
  run = RunCli({"info", "--json", VectorPath("g1-default.let")});
  ASSERT_EQ(run.nExit, 0);
  EXPECT_EQ(JsonField(run.strOut, "color_mode"), "\"gray\"");
  EXPECT_EQ(JsonField(run.strOut, "sample"), "\"h1v1\"");
  EXPECT_EQ(JsonField(run.strOut, "stream"), "1551");
  EXPECT_NE(run.strOut.find("\"ranges\":[{\"channel\":0,\"subband\":0,"), std::string::npos);
}

TEST(CliApp, InfoShowsHeaderSizesAndRanges) {
  CliRun run = RunCli({"info", VectorPath("c1-default.let")});
  ASSERT_EQ(run.nExit, 0) << run.strErr;
  // Block 64 has log2 6 and 7 subbands. Channel 1 of the 101 x 67 colour input, with the default
  // h2v2 sampling, holds each side halved and rounded up: (101+1)/2 = 51 and (67+1)/2 = 34. 63 is
  // the default step for every colour subband.
  for (const char* pText : {"block size      64 (log2 6, 7 subbands)", "header          197 bytes",
                            "file            1052 bytes", "channel 1       51 x 34 samples",
                            "steps color     63 63 63 63 63 63 63", "    2 6 "})
    EXPECT_NE(run.strOut.find(pText), std::string::npos) << pText << "\n" << run.strOut;
}

TEST(CliApp, PsnrPrintsThreeDecimalsOrNone) {
  CliRun run =
      RunCli({"psnr", TestDataPath("crop_101x67.bmp"), VectorPath("c1-default.recon.bmp")});
  EXPECT_EQ(run.nExit, 0);
  // This is the same 39.122 as the c1-default vector. Identical images and images of different
  // sizes both print none.
  EXPECT_EQ(run.strOut, "39.122\n");
  run = RunCli({"psnr", TestDataPath("crop_101x67.bmp"), TestDataPath("crop_101x67.bmp")});
  EXPECT_EQ(run.strOut, "none\n");
  run = RunCli({"psnr", TestDataPath("crop_101x67.bmp"), TestDataPath("crop_5x3.bmp")});
  EXPECT_EQ(run.strOut, "none\n");
  run = RunCli({"psnr", TestDataPath("crop_101x67.bmp"), VectorPath("c1-default.let")});
  // A .let is not a bitmap, so the file is refused with exit 2.
  EXPECT_EQ(run.nExit, 2);
}

TEST(CliApp, CompareAddsTheLumaMeasuresOrNone) {
  struct {
    const char* a;
    const char* b;
    const char* text;
  } const kRows[] = {
      // The byte PSNR of the grey image counts its row padding (equal bytes), luma PSNR not.
      {"crop_101x67.bmp", "c1-default.recon.bmp",
       "PSNR       39.122 dB\nluma PSNR  41.250 dB\nSSIM       0.961432\nMS-SSIM    0.989647\n"},
      {"crop_gray_129x130.bmp", "g1-default.recon.bmp",
       "PSNR       33.472 dB\nluma PSNR  33.372 dB\nSSIM       0.926842\nMS-SSIM    0.976308\n"},
      {"crop_101x67.bmp", "crop_101x67.bmp",
       "PSNR       none\nluma PSNR  none\nSSIM       1.000000\nMS-SSIM    1.000000\n"},
      {"crop_101x67.bmp", "crop_5x3.bmp",
       "PSNR       none\nluma PSNR  none\nSSIM       none\nMS-SSIM    none\n"},
  };
  for (const auto& row : kRows) {
    // Names containing "recon" are committed reconstructions under VectorPath; the others are test
    // inputs.
    const std::string strB = std::string(row.b).find("recon") != std::string::npos
                                 ? VectorPath(row.b)
                                 : TestDataPath(row.b);
    CliRun run = RunCli({"compare", TestDataPath(row.a), strB});
    ASSERT_EQ(run.nExit, 0) << run.strErr;
    EXPECT_EQ(run.strOut, row.text) << row.a << " " << row.b;
  }

  CliRun run = RunCli(
      {"compare", "--json", TestDataPath("crop_101x67.bmp"), VectorPath("c1-default.recon.bmp")});
  ASSERT_EQ(run.nExit, 0) << run.strErr;
  EXPECT_EQ(run.strOut.back(), '\n');
  EXPECT_EQ(JsonField(run.strOut, "command"), "\"compare\"");
  EXPECT_EQ(JsonField(run.strOut, "psnr"), "39.122");
  EXPECT_EQ(JsonField(run.strOut, "ssim"), "0.961432");
  run = RunCli(
      {"compare", "--json", TestDataPath("crop_101x67.bmp"), TestDataPath("crop_101x67.bmp")});
  EXPECT_EQ(JsonField(run.strOut, "psnr"), "null");
  EXPECT_EQ(JsonField(run.strOut, "luma_psnr"), "null");
  EXPECT_EQ(JsonField(run.strOut, "ms_ssim"), "1.000000");
  // compare needs two images, so passing only one is a usage error.
  EXPECT_EQ(RunCli({"compare", TestDataPath("crop_101x67.bmp")}).nExit, 1);
}

// The SSIM a compression reports is the one measured on what a decoder makes of its file,
// whichever way the file was made.
TEST(CliApp, CompressJsonReportsTheSsimOfTheDecodedFile) {
  // Each options string is tried with a colour and a grey input. Each file is compressed with
  // --json, decoded by the tool, and measured with compare --json, and the three measures must
  // match as text.
  for (const char* pOptions :
       {"", "--optimize", "--target-size 900", "--target-size 4000 --optimize"}) {
    for (const char* pInput : {"crop_101x67.bmp", "crop_gray_129x130.bmp"}) {
      TempDir dir;
      std::vector<std::string> args = {"compress", "--json", TestDataPath(pInput), "-o",
                                       dir.File("out.let")};
      for (const std::string& strWord : Words(pOptions)) args.push_back(strWord);
      CliRun run = RunCli(args);
      ASSERT_EQ(run.nExit, 0) << pOptions << " " << pInput << "\n" << run.strErr;
      ASSERT_EQ(RunCli({"decompress", dir.File("out.let"), "-o", dir.File("out.bmp")}).nExit, 0);
      CliRun compare = RunCli({"compare", "--json", TestDataPath(pInput), dir.File("out.bmp")});
      EXPECT_NE(JsonField(run.strOut, "ssim"), "null");
      for (const char* pKey : {"psnr", "ssim", "ms_ssim"})
        EXPECT_EQ(JsonField(run.strOut, pKey), JsonField(compare.strOut, pKey))
            << pKey << " " << pOptions << " " << pInput;
    }
  }
  // Without --json nothing is measured beyond the PSNR.
  TempDir dir;
  CliRun run = RunCli({"compress", TestDataPath("crop_101x67.bmp"), "-o", dir.File("out.let")});
  // The plain report must not mention SSIM.
  EXPECT_EQ(run.strOut.find("SSIM"), std::string::npos);
}

// The built executable, beside this test's build folder; the exit status as a shell sees it.
std::string ToolPath() {
  // /proc/self/exe names this test binary. The tool is expected at cli/ondrel-cli in the folder
  // above the binary's own folder.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  return (self.parent_path().parent_path() / "cli" / "ondrel-cli").string();
}

int RunTool(const std::string& strArgs) {
  // std::system runs the command through the shell, which discards both outputs, so only the
  // status counts.
  int nStatus = std::system((ToolPath() + " " + strArgs + " >/dev/null 2>&1").c_str());
  // Returns -1 when the shell did not exit normally, for example when killed by a signal, so the
  // result can never look like a tool exit code.
  return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

TEST(CliProcess, ExitStatusOfTheRealProgram) {
  // The test is skipped when the executable has not been built.
  if (!std::filesystem::exists(ToolPath())) GTEST_SKIP() << "no " << ToolPath();
  TempDir dir;
  const std::string strLet = dir.File("k.let");
  const std::string strRecon = dir.File("k-recon.bmp");
  const std::string strBmp = dir.File("k.bmp");
  EXPECT_EQ(
      RunTool("compress " + TestDataPath("kodim03.bmp") + " -o " + strLet + " --recon " + strRecon),
      0);
  EXPECT_EQ(RunTool("decompress " + strLet + " -o " + strBmp), 0);
  EXPECT_TRUE(ReadAll(strBmp) == ReadAll(strRecon));

  // A 300-byte prefix of the kodim03 .let is truncated, so decompress exits 2.
  WriteAll(dir.File("short.let"), ReadAll(strLet).substr(0, 300));
  EXPECT_EQ(RunTool("decompress " + dir.File("short.let")), 2);
  // k.bmp now exists and there is no -f, so decompress exits 3.
  EXPECT_EQ(RunTool("decompress " + strLet + " -o " + strBmp), 3);
  // --block 3 is a usage error, so compress exits 1.
  EXPECT_EQ(RunTool("compress --block 3 " + TestDataPath("kodim03.bmp")), 1);
}

}  // namespace
