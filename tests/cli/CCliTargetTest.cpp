// The tool's targets and --optimize: the file meets the target, the report and the JSON say what
// was asked and what was chosen, given options stay fixed, and an unreachable target fails the
// file with exit 2 and writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CliTestUtil.h"
#include "TestPaths.h"

namespace {

// Compresses crop_101x67.bmp through the in-process tool with --target-size or --target-psnr, with
// and without --optimize. Each written file is checked against its target and against the JSON
// fields kind, bytes, optimize, let and psnr, and decoding it must give the --recon bitmap.
// Further tests check that options given beside --optimize appear unchanged in the file's header.
// They also check that a target no file can meet exits 2, leaves the folder empty and reports the
// nearest result.
struct TargetRow {
  const char* name;
  const char* options;
  double fMinSize;  // bytes; 0 for a PSNR target
  // The upper bound in bytes, also expected in the JSON "bytes" field; 0 selects the PSNR branch.
  double fMaxSize;
  // The lowest PSNR accepted, used only when fMaxSize is 0.
  double fMinPsnr;
};

class CliTarget : public testing::TestWithParam<TargetRow> {};

TEST_P(CliTarget, WritesAFileMeetingItThatDecodesToTheReconstruction) {
  const TargetRow& row = GetParam();
  TempDir dir;
  const std::string strLet = dir.File("out.let");
  std::vector<std::string> args = {"compress", TestDataPath("crop_101x67.bmp"), "-o",    strLet,
                                   "--recon",  dir.File("recon.bmp"),           "--json"};
  for (const std::string& strWord : Words(row.options)) args.push_back(strWord);
  CliRun run = RunCli(args);
  ASSERT_EQ(run.nExit, 0) << run.strErr;
  const double fSize = static_cast<double>(std::filesystem::file_size(strLet));
  // A positive fMaxSize marks a size target. The rows allow 95 to 100 percent of it, for example
  // 2375 to 2500 for a target of 2500.
  if (row.fMaxSize > 0.0) {
    EXPECT_LE(fSize, row.fMaxSize);
    EXPECT_GE(fSize, row.fMinSize);
    EXPECT_EQ(JsonField(run.strOut, "kind"), "\"size\"");
    EXPECT_EQ(JsonField(run.strOut, "bytes"), std::to_string(static_cast<long long>(row.fMaxSize)));
  } else {
    // The JSON psnr is parsed as a number so it can be compared with the target.
    EXPECT_GE(std::stod(JsonField(run.strOut, "psnr")), row.fMinPsnr);
    EXPECT_EQ(JsonField(run.strOut, "kind"), "\"psnr\"");
  }
  const bool bOptimize = std::string(row.options).find("--optimize") != std::string::npos;
  EXPECT_EQ(JsonField(run.strOut, "optimize"), bOptimize ? "true" : "false");
  // let must report the written file's own size as a whole number.
  EXPECT_EQ(JsonField(run.strOut, "let"), std::to_string(static_cast<long long>(fSize)));

  CliRun decode = RunCli({"decompress", strLet, "-o", dir.File("decoded.bmp")});
  ASSERT_EQ(decode.nExit, 0) << decode.strErr;
  EXPECT_TRUE(SamePixelRows(dir.File("decoded.bmp"), dir.File("recon.bmp")));
  CliRun psnr = RunCli({"psnr", TestDataPath("crop_101x67.bmp"), dir.File("decoded.bmp")});
  ASSERT_EQ(psnr.nExit, 0);
  // Only the first six characters are compared, which covers all three decimals only while the
  // PSNR has two digits before the point.
  EXPECT_EQ(psnr.strOut.substr(0, 6), JsonField(run.strOut, "psnr").substr(0, 6));
}

INSTANTIATE_TEST_SUITE_P(
    Targets, CliTarget,
    testing::Values(TargetRow{"SizeByKeep", "--target-size 2500", 2375, 2500, 0},
                    TargetRow{"SizeOptimised", "--target-size 2500 --optimize", 2375, 2500, 0},
                    TargetRow{
                        "SizeOptimisedFixedKnobs",
                        "--target-size 3000 --optimize --block 32 --wavelet daub6 --sample h1v1",
                        2850, 3000, 0},
                    TargetRow{"PsnrByKeep", "--target-psnr 33", 0, 0, 33.0},
                    TargetRow{"PsnrOptimised", "--target-psnr 35.5 --optimize", 0, 0, 35.5}),
    [](const testing::TestParamInfo<TargetRow>& param) { return param.param.name; });

// Runs --optimize with block, wavelet and schema given. Both the report's settings line and info's
// header must show the given values.
TEST(CliTargets, GivenOptionsStayAsGivenAndTheChoiceIsReported) {
  TempDir dir;
  const std::string strLet = dir.File("out.let");
  CliRun run = RunCli({"compress", TestDataPath("crop_101x67.bmp"), "-o", strLet, "--optimize",
                       "--block", "32", "--wavelet", "daub6", "--schema", "by-subband"});
  ASSERT_EQ(run.nExit, 0) << run.strErr;
  EXPECT_NE(run.strOut.find("settings "), std::string::npos) << run.strOut;
  EXPECT_NE(run.strOut.find("block 32 daub6 by-subband"), std::string::npos) << run.strOut;
  CliRun info = RunCli({"info", strLet, "--json"});
  ASSERT_EQ(info.nExit, 0);
  EXPECT_EQ(JsonField(info.strOut, "block_size"), "32");
  EXPECT_EQ(JsonField(info.strOut, "wavelet"), "\"daub6\"");
  EXPECT_EQ(JsonField(info.strOut, "schema"), "\"by-subband\"");
  // No target: the size of the file the settings give, at a better PSNR.
  CliRun given =
      RunCli({"compress", TestDataPath("crop_101x67.bmp"), "-o", dir.File("given.let"), "--block",
              "32", "--wavelet", "daub6", "--schema", "by-subband", "--json"});
  ASSERT_EQ(given.nExit, 0);
  // With no target, the optimised file must be no larger than the file the same given settings
  // produce without --optimize.
  EXPECT_LE(std::filesystem::file_size(strLet), std::filesystem::file_size(dir.File("given.let")));
}

TEST(CliTargets, AnUnreachableTargetFailsTheFileAndWritesNothing) {
  for (const char* pOptions : {"--target-size 50", "--target-size 50 --optimize",
                               "--target-psnr 90", "--target-psnr 90 --optimize"}) {
    TempDir dir;
    std::vector<std::string> args = {"compress", TestDataPath("crop_101x67.bmp"), "-o",
                                     dir.File("out.let"), "--json"};
    for (const std::string& strWord : Words(pOptions)) args.push_back(strWord);
    CliRun run = RunCli(args);
    EXPECT_EQ(run.nExit, 2) << pOptions;
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.let"))) << pOptions;
    // Nothing at all may be left in the folder, not even a temporary file.
    EXPECT_TRUE(dir.Entries().empty()) << pOptions;
    // The JSON still reports the nearest result that was reached.
    EXPECT_NE(JsonField(run.strOut, "nearest"), "<missing>") << pOptions << run.strOut;
    const bool bSize = std::string(pOptions).find("size") != std::string::npos;
    // A size target's message names the smallest file, and a PSNR target's names the highest PSNR.
    EXPECT_NE(run.strErr.find(bSize ? "smallest file" : "highest PSNR"), std::string::npos)
        << run.strErr;
  }
}

}  // namespace
