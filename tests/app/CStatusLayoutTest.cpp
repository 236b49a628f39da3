// tests/app/CStatusLayoutTest.cpp: the status bar's panes in a width too small for all: what
// shows always fits, groups go together from the least important, elidable panes shrink before
// they go, and the most important pane is never hidden.
#include <gtest/gtest.h>

#include <numeric>

#include "app/CStatusLayout.h"

namespace {

using PANE = CStatusLayout::PANE;

// A label and value pair of importance 1, another of 2, an elidable summary (3) and the
// readout (4), 10 pixels apart.
const std::vector<PANE> kPanes = {{40, 40, 1, 1}, {60, 60, 1, 1},  {50, 50, 2, 2},
                                  {70, 70, 2, 2}, {300, 80, 3, 3}, {250, 80, 4, 4}};
constexpr int kSpacing = 10;

int Used(const std::vector<int>& widths) {
  int n = 0, nShown = 0;
  for (int w : widths)
    if (w > 0) {
      n += w;
      ++nShown;
    }
  return n + kSpacing * std::max(0, nShown - 1);
}

}  // namespace

TEST(CStatusLayout, EverythingShowsWhereThereIsRoom) {
  const std::vector<int> widths = CStatusLayout::Widths(kPanes, 2000, kSpacing);
  for (std::size_t i = 0; i < kPanes.size(); ++i) EXPECT_EQ(widths[i], kPanes[i].nWidth);
}

TEST(CStatusLayout, ShownPanesAlwaysFitAndTheReadoutStays) {
  for (int nAvailable : {900, 820, 700, 600, 450, 300, 200, 90}) {
    const std::vector<int> w = CStatusLayout::Widths(kPanes, nAvailable, kSpacing);
    EXPECT_LE(Used(w), nAvailable) << nAvailable;
    EXPECT_GE(w[5], 80) << nAvailable;
    // A group shows whole or not at all.
    EXPECT_EQ(w[0] > 0, w[1] > 0);
    EXPECT_EQ(w[2] > 0, w[3] > 0);
  }
}

TEST(CStatusLayout, LeastImportantGoesFirstAndElidableShrinksBeforeItGoes) {
  // 40 + 60 + 50 + 70 + 300 + 250 + 5 x 10 = 820: 20 short drops the first pair.
  std::vector<int> w = CStatusLayout::Widths(kPanes, 800, kSpacing);
  EXPECT_EQ(w[0], 0);
  EXPECT_EQ(w[1], 0);
  EXPECT_EQ(w[2], 50);
  EXPECT_EQ(w[4], 300);
  // Short by more than both pairs: the summary is elided to the exact rest, not hidden.
  w = CStatusLayout::Widths(kPanes, 500, kSpacing);
  EXPECT_EQ(w[2], 0);
  EXPECT_EQ(w[4], 500 - 250 - kSpacing);
  // Short by more than its minimum too: the summary goes, the readout shrinks last.
  w = CStatusLayout::Widths(kPanes, 200, kSpacing);
  EXPECT_EQ(w[4], 0);
  EXPECT_EQ(w[5], 200);
}
