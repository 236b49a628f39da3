// The score-chosen step factors: a group takes a factor only where its score gains more than the
// same change of size buys on every subband, and a trial that stops the search stops the choice.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "codec/enc/CScoreBands.h"

namespace {

// A model file of two subbands on one channel: the size grows with the knob and with finer
// steps, the score by fSlope per log of the size along the knob, plus whatever each subband's
// own factor adds over that.
struct MODEL {
  double fSlope = 10.0;
  double fExtra[2] = {0.0, 0.0};  // score over the slope's at the finer factor of each subband
  int nTrials = 0;
  int nStopAt = -1;

  bool Trial(const std::vector<double>& factors, double q, double& fScore, double& fLog) {
    if (nTrials++ == nStopAt) return false;
    fLog = 10.0 * q;
    fScore = fSlope * fLog;
    for (int s = 0; s < 2; ++s) {
      const double fFiner = -std::log2(factors[static_cast<std::size_t>(s)]) * 4.0;  // in quarters
      fLog += 0.1 * fFiner;
      fScore += fSlope * 0.1 * fFiner + (fFiner > 0.0 ? fExtra[s] : 0.0);
    }
    return true;
  }
};

}  // namespace

TEST(CScoreBands, TakesAFactorOnlyWhereItBeatsTheCommonStep) {
  struct CASE {
    double fExtra0, fExtra1;
    double fWant0, fWant1;
  };
  const double fFiner = std::pow(2.0, -0.25);
  const CASE cases[] = {
      {0.0, 0.0, 1.0, 1.0},     // on the common slope: nothing to gain
      {0.5, 0.0, fFiner, 1.0},  // the first subband gains by being finer
      {0.0, -0.5, 1.0, 1.0},    // the second would lose: it stays
      {0.5, 0.5, fFiner, fFiner},
  };
  for (const CASE& c : cases) {
    MODEL model;
    model.fExtra[0] = c.fExtra0;
    model.fExtra[1] = c.fExtra1;
    std::vector<double> factors = {1.0, 1.0};
    const auto trial = [&](const std::vector<double>& f, double q, double& s, double& l) {
      return model.Trial(f, q, s, l);
    };
    ASSERT_TRUE(CScoreBands::Choose(trial, 0.5, {{0}, {1}}, factors));
    EXPECT_NEAR(factors[0], c.fWant0, 1e-12) << c.fExtra0 << " " << c.fExtra1;
    EXPECT_NEAR(factors[1], c.fWant1, 1e-12) << c.fExtra0 << " " << c.fExtra1;
  }
}

TEST(CScoreBands, StopsWhereATrialSaysStop) {
  for (int nStop = 0; nStop < 6; ++nStop) {
    MODEL model;
    model.nStopAt = nStop;
    std::vector<double> factors = {1.0, 1.0};
    const auto trial = [&](const std::vector<double>& f, double q, double& s, double& l) {
      return model.Trial(f, q, s, l);
    };
    EXPECT_FALSE(CScoreBands::Choose(trial, 0.5, {{0}, {1}}, factors)) << nStop;
    EXPECT_EQ(model.nTrials, nStop + 1);
  }
}

TEST(CScoreBands, GroupsNameTheirSubbands) {
  using G = std::vector<std::vector<std::size_t>>;
  EXPECT_EQ(CScoreBands::Groups(CScoreBands::GROUP_FINEST | CScoreBands::GROUP_NEXT, 10, 3),
            (G{{9}, {8}}));
  EXPECT_EQ(CScoreBands::Groups(CScoreBands::GROUP_CHROMA, 2, 3), (G{{2, 3, 4, 5}}));
  EXPECT_TRUE(CScoreBands::Groups(CScoreBands::GROUP_CHROMA, 10, 1).empty());
}
