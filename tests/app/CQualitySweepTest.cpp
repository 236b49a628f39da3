// tests/app/CQualitySweepTest.cpp: the chart's settings at a keep follow the keep search's
// rule (the colour channels at their ratio to the luminance), rounded only to the tenths the
// options dialog holds, so a point is both what the search would try and what Compress uses.
#include <gtest/gtest.h>

#include <cmath>

#include "app/CQualitySweep.h"
#include "codec/enc/CKeepSearch.h"

namespace {

CWavImg Keeps(float f0, float f1, float f2) {
  CWavImg w;
  w.SetDefaultOptions();
  w.m_nColorMode = CM_COLOR;
  w.m_fKeep[0] = f0;
  w.m_fKeep[1] = f1;
  w.m_fKeep[2] = f2;
  return w;
}

}  // namespace

TEST(CQualitySweep, KeepsFollowTheSearchRuleRoundedToTheDialogsTenths) {
  const struct {
    CWavImg settings;
    int nKeep;
    float f1, f2;  // expected colour keeps
  } kCases[] = {
      {Keeps(4.0f, 1.0f, 1.0f), 400, 10.0f, 10.0f},  // the defaults' 4 : 1 : 1, exact
      {Keeps(4.0f, 1.0f, 1.0f), 100, 2.5f, 2.5f},
      {Keeps(4.0f, 1.0f, 1.0f), 5, 0.1f, 0.1f},            // 0.125 % holds as 0.1 %
      {Keeps(4.0f, 1.0f, 1.0f), 1, 0.1f, 0.1f},            // never below the dialog's 0.1 %
      {Keeps(0.2f, 0.1f, 0.3f), 3, 0.2f, 0.5f},            // 0.15 and 0.45: halves round up
      {Keeps(10.0f, 30.0f, 100.0f), 500, 100.0f, 100.0f},  // capped at everything
  };
  for (const auto& c : kCases) {
    const CWavImg w = CQualitySweep::SettingsAt(c.settings, c.nKeep);
    EXPECT_FLOAT_EQ(w.m_fKeep[0], c.nKeep / 10.0f) << c.nKeep;
    EXPECT_FLOAT_EQ(w.m_fKeep[1], c.f1) << c.nKeep;
    EXPECT_FLOAT_EQ(w.m_fKeep[2], c.f2) << c.nKeep;
    // The search's own settings at the same luminance keep, rounded the dialog's way.
    const CWavImg s = CKeepSearch::WithKeep(c.settings, c.nKeep / 10.0);
    for (int ch = 0; ch < 3; ++ch) {
      const double fTenths = std::max(1.0, std::floor(s.m_fKeep[ch] * 10.0 + 0.5 + 1e-6));
      EXPECT_FLOAT_EQ(w.m_fKeep[ch], static_cast<float>(std::min(1000.0, fTenths)) / 10.0f);
    }
  }
}

TEST(CQualitySweep, SweepsAscendingWithTheCurrentKeep) {
  const std::vector<int> keeps = CQualitySweep::SweepKeeps(37);
  EXPECT_TRUE(std::is_sorted(keeps.begin(), keeps.end()));
  EXPECT_NE(std::find(keeps.begin(), keeps.end(), 37), keeps.end());
  EXPECT_EQ(keeps.front(), 5);
  EXPECT_EQ(keeps.back(), 1000);
  EXPECT_EQ(CQualitySweep::SweepKeeps(40).size(), keeps.size() - 1);  // 40 is a step already
}
