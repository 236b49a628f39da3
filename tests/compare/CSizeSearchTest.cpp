// tests/compare/CSizeSearchTest.cpp: the search's promise on made-up size curves: the step found
// fits the budget and the next step does not, whatever the curve's shape, and no step is
// encoded twice.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "compare/CSizeSearch.h"

namespace {

// size gives the file size for each knob; nMin to nMax is the knob range; nGuess is the first knob
// passed in; nBudget is the size limit in bytes.
struct SearchCase {
  const char* pName;
  std::function<std::uint64_t(int)> size;
  int nMin;
  int nMax;
  int nGuess;
  std::uint64_t nBudget;
};

// Lets gtest print a case by its name.
std::ostream& operator<<(std::ostream& os, const SearchCase& c) { return os << c.pName; }

class SizeSearchCurves : public testing::TestWithParam<SearchCase> {};

TEST_P(SizeSearchCurves, FoundStepFitsAndTheNextDoesNot) {
  const SearchCase& c = GetParam();
  std::set<int> tried;
  bool bRepeated = false;
  CSizeSearch search;
  const CSizeSearch::EResult nResult =
      search.Run(c.nMin, c.nMax, c.nGuess, c.nBudget, [&](int nKnob, std::vector<BYTE>& out) {
        EXPECT_GE(nKnob, c.nMin);
        EXPECT_LE(nKnob, c.nMax);
        bRepeated |= !tried.insert(nKnob).second;
        out.assign(c.size(nKnob), static_cast<BYTE>(nKnob));
        return true;
      });
  EXPECT_FALSE(bRepeated);
  // The search's own count of encodes must equal the number of distinct knobs it tried.
  EXPECT_EQ(search.GetEncodes(), static_cast<int>(tried.size()));
  bool bAnyFits = false;
  // A brute-force scan of the whole range decides which outcome is expected.
  for (int k = c.nMin; k <= c.nMax; ++k) bAnyFits |= c.size(k) <= c.nBudget;
  if (!bAnyFits) {
    ASSERT_EQ(nResult, CSizeSearch::EResult::tooSmall);
    // With an increasing curve such as NothingFits, the smallest file comes from nMin.
    EXPECT_EQ(search.GetSmallestBytes(), c.size(c.nMin));
    return;
  }
  ASSERT_EQ(nResult, CSizeSearch::EResult::found);
  const int k = search.GetKnob();
  EXPECT_LE(c.size(k), c.nBudget);
  EXPECT_EQ(search.GetData().size(), c.size(k));
  // When the found file is empty, k is compared with itself. FlatStretches gives 0 bytes for knobs
  // below 10.
  EXPECT_EQ(search.GetData().empty() ? k : search.GetData()[0], static_cast<BYTE>(k));
  if (k < c.nMax) {
    EXPECT_GT(c.size(k + 1), c.nBudget);
    EXPECT_EQ(search.GetNextBytes(), c.size(k + 1));
  } else {
    // At the top knob there is no next step, and 0 is reported.
    EXPECT_EQ(search.GetNextBytes(), 0u);
  }
}

// Linear: 100 + 10k ≤ 555 allows k ≤ 45, and k = 46 gives 560. Any fitting knob whose successor
// overflows passes the check. So with ABumpInTheCurve, both 39 (next to the bump at 40) and 60 are
// accepted.
const SearchCase kCurves[] = {
    {"Linear", [](int k) { return 100u + 10u * k; }, 1, 100, 50, 555},
    {"BudgetEqualToAStep", [](int k) { return 10u * k; }, 1, 100, 50, 300},
    {"FlatStretches", [](int k) { return 100u * (k / 10); }, 0, 100, 50, 450},
    {"GuessAtTheTop", [](int k) { return 10u * k; }, 1, 100, 100, 123},
    {"GuessAtTheBottom", [](int k) { return 10u * k; }, 1, 100, 1, 987},
    {"EverythingFits", [](int k) { return 10u * k; }, 0, 100, 50, 100000},
    {"NothingFits", [](int k) { return 1000u + k; }, 1, 100, 50, 10},
    {"ABumpInTheCurve", [](int k) { return k == 40 ? 100000u : 10u * k; }, 1, 100, 50, 600},
    {"FallsBelowTheBudgetAgain", [](int k) { return k >= 30 && k < 35 ? 10u : 10u * k; }, 1, 100,
     50, 200},
    {"WideRange", [](int k) { return static_cast<std::uint64_t>(k) * 3u; }, 1, 24000, 700, 51234},
    {"OneStep", [](int) { return 5u; }, 7, 7, 7, 5},
};

INSTANTIATE_TEST_SUITE_P(Curves, SizeSearchCurves, testing::ValuesIn(kCurves),
                         [](const testing::TestParamInfo<SearchCase>& param) {
                           return std::string(param.param.pName);
                         });

// ++nCalls < 3 is true for the first two calls and false for the third, so the search must stop as
// stopped after exactly three encodes and not try again.
TEST(SizeSearch, AnEncodeThatFailsStopsTheSearch) {
  CSizeSearch search;
  int nCalls = 0;
  const auto nResult = search.Run(1, 100, 50, 500, [&](int nKnob, std::vector<BYTE>& out) {
    out.assign(static_cast<std::size_t>(nKnob) * 10, 0);
    return ++nCalls < 3;
  });
  EXPECT_EQ(nResult, CSizeSearch::EResult::stopped);
  EXPECT_EQ(nCalls, 3);
}

}  // namespace
