// tests/cli/CCompareFormatsTest.cpp: ondrel-cli compare-formats: every format's file is within
// the .let file's size and its next step is over it, the files written are those reported and
// are never replaced without -f, and wrong command lines and mismatched files are refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "CliTestUtil.h"

namespace {

// The "formats" array's objects, one string each.
std::vector<std::string> FormatObjects(const std::string& strJson) {
  std::vector<std::string> objects;
  // Each object is taken from its opening "{\"format\"" to the first '}' after it, so this works
  // only while the objects hold flat fields; with no "formats" array in the text, pos starts at
  // npos and the result is empty.
  std::string::size_type pos = strJson.find("\"formats\":[");
  while (pos != std::string::npos) {
    const std::string::size_type nStart = strJson.find("{\"format\"", pos);
    if (nStart == std::string::npos) break;
    const std::string::size_type nEnd = strJson.find('}', nStart);
    objects.push_back(strJson.substr(nStart, nEnd - nStart + 1));
    pos = nEnd;
  }
  return objects;
}

// std::atoll reads the leading digits only, so a field that is missing or not a number counts as
// 0.
long long Number(const std::string& strText) { return std::atoll(strText.c_str()); }

// The .let vector's own byte count is the target every format is measured against.
TEST(CompareFormats, EachFormatIsTheLargestFileNotOverTheLetFile) {
  TempDir dir;
  const std::string strLet = VectorPath("c1-default.let");
  const long long nLetBytes = static_cast<long long>(ReadAll(strLet).size());
  CliRun run = RunCli({"compare-formats", TestDataPath("crop_101x67.bmp"), "--like", strLet,
                       "--json", "-o", dir.File("peers")});
  ASSERT_EQ(run.nExit, 0) << run.strErr;
  // The report's "size" is the target size, here taken from the --like file.
  EXPECT_EQ(Number(JsonField(run.strOut, "size")), nLetBytes);
  const std::vector<std::string> formats = FormatObjects(run.strOut);
  // Without --formats, the run is expected to report three formats.
  ASSERT_EQ(formats.size(), 3u) << run.strOut;
  for (const std::string& strFormat : formats) {
    SCOPED_TRACE(strFormat);
    EXPECT_EQ(JsonField(strFormat, "status"), "\"ok\"");
    const long long nBytes = Number(JsonField(strFormat, "bytes"));
    EXPECT_LE(nBytes, nLetBytes);
    // bytes at or under the target, with the next step over it, brackets the largest setting that
    // fits: for example, 1040 bytes with a next step of 1090 against a 1052-byte .let.
    EXPECT_GT(Number(JsonField(strFormat, "next_step_bytes")), nLetBytes);
    // The file written is the one measured.
    std::string strFile = JsonField(strFormat, "file");
    // JsonField gives the value with its quotes, so the first and last characters are dropped to
    // get the path.
    strFile = strFile.substr(1, strFile.size() - 2);
    EXPECT_EQ(static_cast<long long>(ReadAll(strFile).size()), nBytes);
  }

  // Run again: the files are there and stay as they were without -f.
  const std::string strJpeg = dir.File("peers/crop_101x67.jpg");
  // Marker text in the existing JPEG shows whether a later run replaced it.
  WriteAll(strJpeg, "kept");
  run = RunCli({"compare-formats", TestDataPath("crop_101x67.bmp"), "--like", strLet, "-o",
                dir.File("peers"), "--formats", "jpeg"});
  // Exit code 3 means an output already exists and -f was not given; the marker must survive the
  // refused run.
  EXPECT_EQ(run.nExit, 3);
  EXPECT_EQ(ReadAll(strJpeg), "kept");
  EXPECT_NE(run.strErr.find("already exists"), std::string::npos) << run.strErr;
  run = RunCli({"compare-formats", TestDataPath("crop_101x67.bmp"), "--like", strLet, "-o",
                dir.File("peers"), "--formats", "jpeg", "-f"});
  EXPECT_EQ(run.nExit, 0) << run.strErr;
  EXPECT_NE(ReadAll(strJpeg), "kept");
}

// With --size, the tool writes the .let itself into the -o folder, named after the image, and the
// formats are then measured against that file.
TEST(CompareFormats, ASizeMakesTheLetFileAndTheFormatsMeetIt) {
  TempDir dir;
  CliRun run = RunCli({"compare-formats", TestDataPath("crop_gray_129x130.bmp"), "--size", "3000",
                       "--formats", "webp,jp2", "--json", "-o", dir.Path().string()});
  ASSERT_EQ(run.nExit, 0) << run.strErr;
  const long long nLetBytes =
      static_cast<long long>(ReadAll(dir.File("crop_gray_129x130.let")).size());
  // The .let the tool makes stays within the size that was asked for.
  EXPECT_LE(nLetBytes, 3000);
  EXPECT_EQ(Number(JsonField(run.strOut, "size")), nLetBytes);
  const std::vector<std::string> formats = FormatObjects(run.strOut);
  ASSERT_EQ(formats.size(), 2u);
  // The formats are reported in the order --formats lists them, so webp comes first.
  EXPECT_EQ(JsonField(formats[0], "format"), "\"webp\"");
  for (const std::string& strFormat : formats)
    EXPECT_LE(Number(JsonField(strFormat, "bytes")), nLetBytes);

  // Below what a format can make: reported with its smallest file, not a failure.
  run = RunCli({"compare-formats", TestDataPath("crop_101x67.bmp"), "--size", "250", "--formats",
                "jpeg", "--json"});
  EXPECT_EQ(run.nExit, 0) << run.strErr;
  const std::vector<std::string> jpeg = FormatObjects(run.strOut);
  ASSERT_EQ(jpeg.size(), 1u);
  // A target below the format's smallest file still exits 0; the entry is marked too_small and its
  // smallest_bytes lies above the target.
  EXPECT_EQ(JsonField(jpeg[0], "status"), "\"too_small\"");
  EXPECT_GT(Number(JsonField(jpeg[0], "smallest_bytes")), 250);
}

TEST(CompareFormats, WrongCommandLinesAndMismatchedFilesAreRefused) {
  const std::string strImage = TestDataPath("crop_101x67.bmp");
  const std::string strLet = VectorPath("c1-default.let");
  // Each case gives the arguments after the subcommand, the expected exit code, and a part of the
  // error line; exit 1 is for command lines, exit 2 for images or .let files that are refused.
  const struct {
    std::vector<std::string> args;
    int nExit;
    const char* pMessage;
  } kCases[] = {
      {{strImage}, 1, "either --size BYTES or --like FILE.let"},
      {{strImage, "--size", "100", "--like", strLet}, 1, "either --size"},
      {{"--size", "100"}, 1, "no input image"},
      {{strImage, strImage, "--size", "100"}, 1, "one image"},
      {{strImage, "--size", "0"}, 1, "not a size in bytes"},
      {{strImage, "--size", "-5"}, 1, "not a size in bytes"},
      {{strImage, "--size", "12kb"}, 1, "not a size in bytes"},
      {{strImage, "--like", strLet, "--formats", "jpeg,gif"}, 1, "'gif' is not jpeg, webp or jp2"},
      {{strImage, "--like", strLet, "--optimize"}, 1, "--optimize goes with --size"},
      {{strImage, "--like", strLet, "--json=yes"}, 1, "takes no value"},
      {{strImage, "--like"}, 1, "needs a value"},
      {{TestDataPath("crop_gray_129x130.bmp"), "--like", strLet},
       2,
       "holds a 101 x 67 color image"},
      {{strImage, "--like", TestDataPath("crop_101x67.bmp")}, 2, "not a .let file"},
      {{TestDataPath("no-such-image.bmp"), "--size", "1000"}, 2, "cannot open"},
  };
  // Each case's arguments are run after "compare-formats".
  for (const auto& c : kCases) {
    std::vector<std::string> args = {"compare-formats"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CliRun run = RunCli(args);
    EXPECT_EQ(run.nExit, c.nExit) << c.pMessage;
    EXPECT_NE(run.strErr.find(c.pMessage), std::string::npos) << run.strErr;
    // A refused run writes nothing to standard output.
    EXPECT_TRUE(run.strOut.empty()) << run.strOut;
  }
  CliRun help = RunCli({"help", "compare-formats"});
  EXPECT_EQ(help.nExit, 0);
  // rfind at position 0 checks that the help text begins with the usage line.
  EXPECT_EQ(help.strOut.rfind("Usage: ondrel-cli compare-formats", 0), 0u);
}

}  // namespace
