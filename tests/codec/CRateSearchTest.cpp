// The one-knob search behind every target, on measures made in code: it brackets the target from
// any guess, keeps only points that meet the goal (the largest knob for a size, the smallest for
// a PSNR) even where the measure does not grow with the knob, says "unreachable" only of an end
// it has tried, keeps to its evaluation cap, and stops when its evaluation asks.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "codec/enc/CRateSearch.h"

namespace {

// A file size growing like an exponential of the knob: 100 bytes at 0, about 40 KB at 1.
double Size(double q) { return 100.0 * std::exp(6.0 * q); }
// A PSNR growing in a straight line: 20 dB at 0, 50 dB at 1.
double Psnr(double q) { return 20.0 + 30.0 * q; }
// Sizes that dip and rise again as the knob grows.
double WavySize(double q) { return Size(q) * (1.0 + 0.3 * std::sin(40.0 * q)); }
// Flat stretches: five sizes, none of them near a target between them.
double StepSize(double q) { return Size(std::floor(q * 5.0) / 5.0); }
// One jump across the target: never close to it, so only the cap ends the search.
double JumpSize(double q) { return q < 0.4321 ? 1000.0 : 10000.0; }
double FlatSize(double) { return 3000.0; }

struct RateCase {
  const char* name;
  std::function<double(double)> measure;
  bool bAtMost;  // a size (at most the target), else a PSNR (at least)
  double fTarget;
  double fClose;
  int nMaxEvals;
  double fGuess;
  double fStride;
  ondrel_status expected;
  bool bExpectClose;  // a found point within fClose of the target
};

std::string CaseName(const testing::TestParamInfo<RateCase>& info) { return info.param.name; }

class RateSearchCase : public testing::TestWithParam<RateCase> {};

TEST_P(RateSearchCase, KeepsTheExtremePointThatMeetsTheGoal) {
  const RateCase& c = GetParam();
  std::vector<std::pair<double, double>> probes;
  const CRateSearch::EvalFn eval = [&](double q, double& fValue) {
    EXPECT_GE(q, 0.0);
    EXPECT_LE(q, 1.0);
    fValue = c.measure(q);
    probes.emplace_back(q, fValue);
    return true;
  };
  CRateSearch search(c.bAtMost, c.fTarget, c.fClose, c.nMaxEvals);
  const ondrel_status status = search.Run(eval, c.fGuess, c.fStride);
  ASSERT_EQ(status, c.expected);
  EXPECT_EQ(search.GetEvaluations(), static_cast<int>(probes.size()));

  auto meets = [&](double fValue) { return c.bAtMost ? fValue <= c.fTarget : fValue >= c.fTarget; };
  if (status == ONDREL_ERR_UNREACHABLE) {
    // Said only of the end the goal lies toward, really evaluated.
    const double fEnd = c.bAtMost ? 0.0 : 1.0;
    EXPECT_EQ(search.GetNearest().q, fEnd);
    EXPECT_EQ(search.GetNearest().fValue, c.measure(fEnd));
    for (const auto& probe : probes) EXPECT_FALSE(meets(probe.second)) << "q " << probe.first;
    return;
  }
  // The evaluation cap holds wherever an answer was found.
  EXPECT_LE(search.GetEvaluations(), std::max(2, c.nMaxEvals));
  const RATEPOINT& best = search.GetBest();
  ASSERT_TRUE(best.bValid);
  EXPECT_TRUE(meets(best.fValue));
  EXPECT_EQ(best.fValue, c.measure(best.q));
  for (const auto& probe : probes) {
    if (!meets(probe.second)) continue;
    if (c.bAtMost)
      EXPECT_LE(probe.first, best.q);
    else
      EXPECT_GE(probe.first, best.q);
  }
  if (c.bExpectClose) {
    if (c.bAtMost)
      EXPECT_GE(best.fValue, c.fTarget * (1.0 - c.fClose));
    else
      EXPECT_LE(best.fValue, c.fTarget + c.fClose);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Measures, RateSearchCase,
    testing::Values(
        // Bracketing from either side, and from the ends.
        RateCase{"SizeFromBelow", Size, true, 5000.0, 0.004, 18, 0.1, 0.08, ONDREL_OK, true},
        RateCase{"SizeFromAbove", Size, true, 5000.0, 0.004, 18, 0.95, 0.08, ONDREL_OK, true},
        RateCase{"SizeFromTheTop", Size, true, 5000.0, 0.004, 18, 1.0, 0.05, ONDREL_OK, true},
        RateCase{"SizeNarrowStride", Size, true, 300.0, 0.004, 14, 0.9, 0.01, ONDREL_OK, true},
        RateCase{"PsnrFromBelow", Psnr, false, 37.3, 0.02, 18, 0.0, 0.08, ONDREL_OK, true},
        RateCase{"PsnrFromAbove", Psnr, false, 37.3, 0.02, 18, 0.9, 0.08, ONDREL_OK, true},
        // The whole range meets the goal, or none of it does.
        RateCase{"SizeEverywhere", Size, true, 1e9, 0.004, 18, 0.5, 0.08, ONDREL_OK, false},
        RateCase{"PsnrEverywhere", Psnr, false, 10.0, 0.02, 18, 0.5, 0.08, ONDREL_OK, false},
        RateCase{"SizeNowhere", Size, true, 50.0, 0.004, 18, 0.5, 0.08, ONDREL_ERR_UNREACHABLE,
                 false},
        RateCase{"PsnrNowhere", Psnr, false, 60.0, 0.02, 18, 0.2, 0.08, ONDREL_ERR_UNREACHABLE,
                 false},
        RateCase{"FlatAboveTheTarget", FlatSize, true, 2000.0, 0.004, 18, 0.5, 0.08,
                 ONDREL_ERR_UNREACHABLE, false},
        // A cap too small to walk from the guess to the end: the end is still tried before the
        // target is called unreachable.
        RateCase{"NowhereBeyondTheCap", Size, true, 50.0, 0.004, 3, 1.0, 0.01,
                 ONDREL_ERR_UNREACHABLE, false},
        // Measures that do not grow with the knob everywhere.
        RateCase{"FlatBelowTheTarget", FlatSize, true, 5000.0, 0.004, 18, 0.5, 0.08, ONDREL_OK,
                 false},
        RateCase{"Wavy", WavySize, true, 5000.0, 0.004, 18, 0.3, 0.08, ONDREL_OK, false},
        RateCase{"WavyFromAbove", WavySize, true, 2500.0, 0.004, 18, 0.9, 0.08, ONDREL_OK, false},
        RateCase{"FlatSteps", StepSize, true, 1500.0, 0.004, 12, 0.5, 0.08, ONDREL_OK, false},
        // Never close: the cap ends the search, with the best point so far.
        RateCase{"JumpUntilTheCap", JumpSize, true, 5000.0, 0.004, 8, 0.9, 0.08, ONDREL_OK, false},
        RateCase{"CapBelowTwo", Size, true, 5000.0, 0.004, 0, 0.1, 0.08, ONDREL_OK, false}),
    CaseName);

TEST(CRateSearch, SpendsTheWholeCapWhenNoPointIsClose) {
  int nCalls = 0;
  CRateSearch search(true, 5000.0, 0.004, 8);
  const ondrel_status status = search.Run(
      [&](double q, double& fValue) {
        ++nCalls;
        fValue = JumpSize(q);
        return true;
      },
      0.9);
  ASSERT_EQ(status, ONDREL_OK);
  EXPECT_EQ(nCalls, 8);
  EXPECT_LT(search.GetBest().q, 0.4321);
  EXPECT_GT(search.GetBest().q, 0.3);  // the bracket did shrink toward the jump
}

// An evaluation that says no stops the search at once, whichever phase it is in; the next Run
// of the same object starts afresh.
TEST(CRateSearch, StopsWhenTheEvaluationAsksAndRunsAgainAfresh) {
  for (int nStopAt : {1, 2, 3, 6}) {
    SCOPED_TRACE(nStopAt);
    CRateSearch search(true, 5000.0, 0.004, 18);
    int nCalls = 0;
    const ondrel_status stopped = search.Run(
        [&](double q, double& fValue) {
          fValue = Size(q);
          return ++nCalls < nStopAt;
        },
        0.1);
    EXPECT_EQ(stopped, ONDREL_ERR_CANCELLED);
    EXPECT_EQ(nCalls, nStopAt);

    CRateSearch fresh(true, 5000.0, 0.004, 18);
    auto eval = [](double q, double& fValue) {
      fValue = Size(q);
      return true;
    };
    ASSERT_EQ(search.Run(eval, 0.1), ONDREL_OK);
    ASSERT_EQ(fresh.Run(eval, 0.1), ONDREL_OK);
    EXPECT_EQ(search.GetBest().q, fresh.GetBest().q);
    EXPECT_EQ(search.GetEvaluations(), fresh.GetEvaluations());
  }
}

}  // namespace
