// tests/app/CBatchRunTest.cpp: File > Batch Compress without its window: which files a folder
// gives, outputs that never collide, a run whose .let files are the command line's byte for
// byte, the settings as chosen carried whole, failures with their reasons, nothing replaced
// without leave, progress within each file, Cancel of the files waiting and running, and the CSV.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "app/CBatchRun.h"
#include "app/CTargetLogic.h"
#include "cli/CCliApp.h"
#include "support/MessageRecorder.h"
#include "support/TestEncoder.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

CWavImg Defaults() {
  CWavImg settings;
  settings.SetDefaultOptions();
  return settings;
}

ENCODE_GOAL Settings() { return ENCODE_GOAL(); }

// A folder with two photographs, a subfolder with one more, a text file and a .let file.
class BatchFolder : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.Path() / "in" / "sub");
    fs::copy_file(TestDataPath("crop_101x67.bmp"), In("b.bmp"));
    fs::copy_file(SmallFilePath("golden-13x7.bmp"), In("a.bmp"));
    fs::copy_file(TestDataPath("crop_5x3.bmp"), In("sub/c.bmp"));
    WriteAll(In("notes.txt"), "not an image");
    fs::copy_file(SmallFilePath("golden-13x7.let"), In("old.let"));
  }
  std::string In(const std::string& strName) const { return dir.File("in/" + strName); }
  std::string Out(const std::string& strName) const { return dir.File("out/" + strName); }

  MessageRecorder messages;
  TempDir dir;
};

}  // namespace

TEST_F(BatchFolder, FoldersGiveTheirImagesSortedAndEachFileOnce) {
  EXPECT_EQ(CBatchRun::CollectInputs({dir.File("in")}, false),
            (std::vector<std::string>{In("a.bmp"), In("b.bmp")}));
  // Recursive, and a file also named on its own: once, where it came first.
  EXPECT_EQ(CBatchRun::CollectInputs({In("b.bmp"), dir.File("in")}, true),
            (std::vector<std::string>{In("b.bmp"), In("a.bmp"), In("sub/c.bmp")}));
  // A file named on its own is taken whatever it holds: the run says why it fails.
  EXPECT_EQ(CBatchRun::CollectInputs({In("notes.txt")}, false),
            (std::vector<std::string>{In("notes.txt")}));
}

TEST(CBatchRun, OutputsNeverCollide) {
  EXPECT_EQ(
      CBatchRun::PlanOutputs({"/a/x.png", "/b/x.bmp", "/c/y.jpg", "/d/x"}, "/out"),
      (std::vector<std::string>{"/out/x.let", "/out/x (2).let", "/out/y.let", "/out/x (3).let"}));
}

TEST_F(BatchFolder, RunMakesTheCommandLinesFilesAndSaysWhyOthersFailed) {
  const std::vector<std::string> inputs = {In("a.bmp"), In("b.bmp"), In("notes.txt"),
                                           In("sub/c.bmp")};
  const std::vector<std::string> outputs = CBatchRun::PlanOutputs(inputs, dir.File("out"));
  fs::create_directories(dir.File("out"));
  WriteAll(Out("c.let"), "keep me");  // there before: not replaced without leave
  CBatchRun batch(inputs, outputs, Defaults(), Settings());
  EXPECT_EQ(batch.ExistingOutputs(), std::vector<std::string>{Out("c.let")});
  std::vector<double> shares;
  batch.Run(false, 2, [&](double f) {
    shares.push_back(f);
    return true;
  });
  const std::vector<BATCH_ROW> rows = batch.GetRows();
  ASSERT_EQ(rows.size(), 4u);
  for (int i : {0, 1}) {
    SCOPED_TRACE(rows[i].strInput);
    EXPECT_EQ(rows[i].nState, BATCH_ROW::done);
    EXPECT_EQ(rows[i].nAfter, fs::file_size(outputs[i]));
    EXPECT_GT(rows[i].dSsim, 0.0);
    EXPECT_LE(rows[i].dSsim, 1.0);
    // The command line with the same settings makes the same file.
    std::ostringstream out, err;
    ASSERT_EQ(CCliApp(out, err).Run({"compress", inputs[i], "-o", dir.File("cli.let"), "-f"}), 0)
        << err.str();
    EXPECT_EQ(ReadAll(outputs[i]), ReadAll(dir.File("cli.let")));
  }
  EXPECT_GT(rows[1].dPsnr, 20.0);
  EXPECT_GT(rows[1].nRaw, 10u * rows[1].nAfter);  // a photograph's ratio is well above 10:1
  EXPECT_EQ(rows[2].nState, BATCH_ROW::failed);
  EXPECT_FALSE(rows[2].strError.empty());
  EXPECT_EQ(rows[3].nState, BATCH_ROW::failed);
  EXPECT_NE(rows[3].strError.find("exists"), std::string::npos) << rows[3].strError;
  EXPECT_EQ(ReadAll(Out("c.let")), "keep me");
  // Told within each file as well as after it, never going down, ending at the whole.
  EXPECT_GT(shares.size(), 4u);
  EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
  EXPECT_EQ(shares.back(), 1.0);
  EXPECT_TRUE(messages.Entries().empty());

  // With leave, the file is replaced.
  CBatchRun again({In("sub/c.bmp")}, {Out("c.let")}, Defaults(), Settings());
  again.Run(true, 1, [](double) { return true; });
  EXPECT_EQ(again.GetRows()[0].nState, BATCH_ROW::done);
  EXPECT_NE(ReadAll(Out("c.let")), "keep me");
}

TEST_F(BatchFolder, TargetsReachTheirGoalAndCancelStopsTheFilesNotStarted) {
  ENCODE_GOAL size;
  size.nKind = GOAL_SIZE;
  size.fTarget = 1500.0;
  size.nFixed = FIX_SAMPLE | FIX_BLOCK | FIX_WAVELET | FIX_SCHEMA | FIX_PRECISION;
  CBatchRun sized({In("b.bmp")}, {Out("b.let")}, Defaults(), size);
  sized.Run(false, 1, [](double) { return true; });
  ASSERT_EQ(sized.GetRows()[0].nState, BATCH_ROW::done) << sized.GetRows()[0].strError;
  EXPECT_LE(fs::file_size(Out("b.let")), 1500u);

  // An SSIM goal reaches its SSIM, optimised or not (the settings as given fall short of it).
  CBatchRun given({In("b.bmp")}, {Out("g.let")}, Defaults(), Settings());
  given.Run(true, 1, [](double) { return true; });
  EXPECT_LT(given.GetRows()[0].dSsim, 0.98);
  for (const bool bOptimize : {false, true}) {
    ENCODE_GOAL ssim;
    ssim.nKind = GOAL_SSIM;
    ssim.fTarget = 0.98;
    ssim.bOptimize = bOptimize;
    if (!bOptimize) ssim.nFixed = size.nFixed;
    CBatchRun alike({In("b.bmp")}, {Out("s.let")}, Defaults(), ssim);
    alike.Run(true, 1, [](double) { return true; });
    const BATCH_ROW row = alike.GetRows()[0];
    ASSERT_EQ(row.nState, BATCH_ROW::done) << row.strError;
    EXPECT_GE(row.dSsim, 0.98) << "optimised: " << bOptimize;
  }

  CBatchRun cancelled({In("a.bmp"), In("b.bmp"), In("sub/c.bmp")},
                      {Out("1.let"), Out("2.let"), Out("3.let")}, Defaults(), Settings());
  // Cancelled once the first file has ended.
  cancelled.Run(false, 1, [&](double) { return cancelled.GetRows()[0].nState != BATCH_ROW::done; });
  const std::vector<BATCH_ROW> rows = cancelled.GetRows();
  EXPECT_EQ(rows[0].nState, BATCH_ROW::done);
  EXPECT_EQ(rows[1].nState, BATCH_ROW::cancelled);
  EXPECT_EQ(rows[2].nState, BATCH_ROW::cancelled);
  EXPECT_FALSE(fs::exists(Out("2.let")));
}

TEST_F(BatchFolder, SettingsAsChosenAreCarriedWhole) {
  // Precisions set subband by subband or row by row, block and keep: the command line's file with
  // the same options, also when a target moves the keep.
  struct CASE {
    const char* pszInput;
    int nBlock;
    std::vector<int> gray, color;  // steps per subband, or one value for the whole row
    float fKeep;                   // of channel 0; 0: the default
    double fTargetSize;            // 0: the settings as they are
    std::vector<std::string> args;
  };
  const CASE cases[] = {
      {"b.bmp",
       16,
       {255, 63, 31, 15, 7},
       {31, 31, 15, 7, 3},
       50.0f,
       0.0,
       {"--block", "16", "--steps-gray", "255,63,31,15,7", "--steps-color", "31,31,15,7,3",
        "--keep", "50"}},
      {"gray.bmp", 0, {15}, {7}, 0.0f, 0.0, {"--bits-gray", "4", "--bits-color", "3"}},
      {"b.bmp",
       0,
       {31},
       {15},
       0.0f,
       1500.0,
       {"--bits-gray", "5", "--bits-color", "4", "--target-size", "1500"}},
  };
  fs::copy_file(TestDataPath("crop_gray_129x130.bmp"), In("gray.bmp"));
  for (const CASE& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    CWavImg settings = Defaults();
    if (c.nBlock) settings.m_nBlockSize = c.nBlock;
    if (c.fKeep > 0.0f) settings.m_fKeep[0] = c.fKeep;
    for (int row = 0; row < 2; ++row) {
      const std::vector<int>& steps = row == 0 ? c.gray : c.color;
      for (int s = 0; s < PRECISION_ROW; ++s)
        settings.m_Precision[row][s] = static_cast<BYTE>(
            steps[std::min<std::size_t>(static_cast<std::size_t>(s), steps.size() - 1)]);
    }
    ENCODE_GOAL goal;
    if (c.fTargetSize > 0.0)
      goal = CTargetLogic::MakeGoal(GOAL_SIZE, c.fTargetSize / 1024.0, false);
    CBatchRun batch({In(c.pszInput)}, {Out("batch.let")}, settings, goal);
    batch.Run(true, 1, [](double) { return true; });
    ASSERT_EQ(batch.GetRows()[0].nState, BATCH_ROW::done) << batch.GetRows()[0].strError;
    std::vector<std::string> args = {"compress", In(c.pszInput), "-o", Out("cli.let"), "-f"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::ostringstream out, err;
    ASSERT_EQ(CCliApp(out, err).Run(args), 0) << err.str();
    EXPECT_EQ(ReadAll(Out("batch.let")), ReadAll(Out("cli.let")));
  }

  // An optimised batch starts from the settings as chosen and searches every knob, as the
  // program's own optimised compression does: without a target their file's size is kept.
  CWavImg settings = Defaults();
  settings.m_fKeep[0] = settings.m_fKeep[1] = settings.m_fKeep[2] = 20.0f;
  const ENCODE_GOAL goal = CTargetLogic::MakeGoal(GOAL_SETTINGS, 0.0, true);
  CBatchRun batch({In("b.bmp")}, {Out("opt.let")}, settings, goal);
  batch.Run(true, 1, [](double) { return true; });
  ASSERT_EQ(batch.GetRows()[0].nState, BATCH_ROW::done) << batch.GetRows()[0].strError;
  EXPECT_EQ(ReadAll(Out("opt.let")), EncoderLet(In("b.bmp"), settings, goal));
}

TEST_F(BatchFolder, CancelStopsTheRunningFilesPartWayAndWritesNothing) {
  // Two photographs searched at once, cancelled when a tenth of the work is done.
  const std::vector<std::string> inputs = {TestDataPath("kodim01.bmp"),
                                           TestDataPath("kodim03.bmp")};
  CBatchRun batch(inputs, CBatchRun::PlanOutputs(inputs, dir.File("out")), Defaults(),
                  CTargetLogic::MakeGoal(GOAL_SETTINGS, 0.0, true));
  std::vector<double> shares;
  std::vector<BATCH_ROW> atCancel;
  batch.Run(false, 2, [&](double f) {
    shares.push_back(f);
    if (f < 0.1) return true;
    if (atCancel.empty()) atCancel = batch.GetRows();
    return false;
  });
  ASSERT_EQ(atCancel.size(), 2u);
  EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
  const std::vector<BATCH_ROW> rows = batch.GetRows();
  int nPartWay = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].strInput);
    EXPECT_EQ(rows[i].nState, BATCH_ROW::cancelled) << rows[i].strError;
    EXPECT_FALSE(fs::exists(rows[i].strOutput));
    EXPECT_LT(rows[i].fDone, 1.0);
    nPartWay += atCancel[i].nState == BATCH_ROW::running && atCancel[i].fDone > 0.0;
  }
  EXPECT_GE(nPartWay, 1);
  // No partial or temporary file either.
  EXPECT_TRUE(fs::is_empty(dir.File("out")));
  EXPECT_TRUE(messages.Entries().empty());
}

TEST(CBatchRun, CsvQuotesWhatNeedsIt) {
  BATCH_ROW done;
  done.strInput = "/p/a, \"b\".bmp";
  done.strOutput = "/o/a.let";
  done.nState = BATCH_ROW::done;
  done.nBefore = 1000;
  done.nAfter = 100;
  done.nRaw = 3000;
  done.dPsnr = 35.123;
  done.dSsim = 0.95;
  done.dSeconds = 0.5;
  BATCH_ROW failed;
  failed.strInput = "/p/x.txt";
  failed.strOutput = "/o/x.let";
  failed.nState = BATCH_ROW::failed;
  failed.nBefore = 12;
  failed.strError = "not an image\nat all";
  EXPECT_EQ(CBatchRun::Csv({done, failed}),
            "file,output,state,bytes before,bytes after,ratio,PSNR dB,SSIM,seconds,reason\r\n"
            "\"/p/a, \"\"b\"\".bmp\",/o/a.let,done,1000,100,30.0:1,35.12,0.9500,0.50,\r\n"
            "/p/x.txt,/o/x.let,failed,12,,,,,,\"not an image\nat all\"\r\n");
}
