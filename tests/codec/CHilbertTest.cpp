// Scan order of a block: known walks for sides 2 and 4, and for every side up to 4096 a
// permutation whose first 4^k positions are the top-left 2^k square.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "codec/format/Hilbert.h"

namespace {

std::vector<std::pair<int, int>> RowsCols(const std::vector<int>& scan, int nSide) {
  std::vector<std::pair<int, int>> cells;
  for (int nIndex : scan) cells.emplace_back(nIndex / nSide, nIndex % nSide);
  return cells;
}

}  // namespace

TEST(Hilbert, OneSampleBlockHasOneElementScan) { EXPECT_EQ(HilbertScan(0), std::vector<int>{0}); }

TEST(Hilbert, SideTwoWalksClockwise) {
  std::vector<std::pair<int, int>> expected = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  EXPECT_EQ(RowsCols(HilbertScan(1), 2), expected);
}

TEST(Hilbert, SideFourFollowsTheCurve) {
  std::vector<std::pair<int, int>> expected = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 2}, {0, 3},
                                               {1, 3}, {1, 2}, {2, 2}, {2, 3}, {3, 3}, {3, 2},
                                               {3, 1}, {2, 1}, {2, 0}, {3, 0}};
  EXPECT_EQ(RowsCols(HilbertScan(2), 4), expected);
}

TEST(Hilbert, OutOfRangeLogGivesNoTable) {
  EXPECT_TRUE(HilbertScan(-1).empty());
  EXPECT_TRUE(HilbertScan(13).empty());
}

class HilbertSides : public testing::TestWithParam<int> {};

// Each subband must be one run of scan positions, and the walk must move one step at a time,
// visit every position once and end in the bottom-left corner.
TEST_P(HilbertSides, PermutationWithSubbandPrefixes) {
  const int nLog2 = GetParam();
  const int nSide = 1 << nLog2;
  const std::vector<int> scan = HilbertScan(nLog2);
  ASSERT_EQ(scan.size(), static_cast<size_t>(nSide) * static_cast<size_t>(nSide));

  // Scan position p lies in subband k (4^(k-1) <= p < 4^k), whose square has side 2^k; with the
  // walk a permutation, the first 4^k positions then fill exactly the top-left 2^k square.
  std::vector<char> seen(scan.size(), 0);
  int nFaults = 0;
  int nSubband = 0;
  for (size_t p = 0; p < scan.size() && nFaults < 5; ++p) {
    while ((static_cast<size_t>(1) << (2 * nSubband)) <= p) ++nSubband;
    const int nIndex = scan[p];
    bool bOk = nIndex >= 0 && static_cast<size_t>(nIndex) < scan.size() &&
               !seen[static_cast<size_t>(nIndex)] && nIndex / nSide < (1 << nSubband) &&
               nIndex % nSide < (1 << nSubband);
    if (bOk && p > 0) {
      int nRowStep = nIndex / nSide - scan[p - 1] / nSide;
      int nColStep = nIndex % nSide - scan[p - 1] % nSide;
      bOk = std::abs(nRowStep) + std::abs(nColStep) == 1;
    }
    if (!bOk) {
      ADD_FAILURE() << "scan position " << p << " -> index " << nIndex;
      ++nFaults;
      continue;
    }
    seen[static_cast<size_t>(nIndex)] = 1;
  }
  EXPECT_EQ(scan.back(), (nSide - 1) * nSide);
}

INSTANTIATE_TEST_SUITE_P(Sides, HilbertSides, testing::Values(1, 2, 3, 4, 6, 9, 12));

// The first subband's order flips with the parity of the block's logarithm.
TEST(Hilbert, FirstSubbandOrderAlternatesWithParity) {
  std::vector<std::pair<int, int>> odd = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  std::vector<std::pair<int, int>> even = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int nLog2 = 1; nLog2 <= 7; ++nLog2) {
    const int nSide = 1 << nLog2;
    std::vector<int> scan = HilbertScan(nLog2);
    scan.resize(4);
    EXPECT_EQ(RowsCols(scan, nSide), nLog2 % 2 ? odd : even) << "log2 " << nLog2;
  }
}
