// codec/enc/CScoreBands.cpp: a coordinate walk over the groups' factors, on measured scores.
#include "codec/enc/CScoreBands.h"

namespace {

constexpr double FACTORS[] = {0.8408964152537145, 1.189207115002721};  // 2^(-1/4), 2^(1/4)

}  // namespace

std::vector<std::vector<std::size_t>> CScoreBands::Groups(int nGroups, int n, int C) {
  std::vector<std::vector<std::size_t>> groups;
  if (n < 2) return groups;
  if (nGroups & GROUP_FINEST) groups.push_back({static_cast<std::size_t>(n - 1)});
  if (nGroups & GROUP_NEXT) groups.push_back({static_cast<std::size_t>(n - 2)});
  if (C == 3 && (nGroups & GROUP_CHROMA)) {
    groups.emplace_back();
    for (int i = n; i < C * n; ++i) groups.back().push_back(static_cast<std::size_t>(i));
  }
  return groups;
}

bool CScoreBands::Choose(const TrialFn& trial, double q, double fProbe, double fScore,
                         double fLogSize, const std::vector<std::vector<std::size_t>>& groups,
                         std::vector<double>& factors) {
  double fProbeScore = 0.0;
  double fProbeLog = 0.0;
  if (!trial(factors, q + fProbe, fProbeScore, fProbeLog)) return false;
  // Score per logarithm of the size along the common step.
  const double fSlope =
      fProbeLog > fLogSize ? (fProbeScore - fScore) / (fProbeLog - fLogSize) : 0.0;
  for (const std::vector<std::size_t>& group : groups) {
    const std::vector<double> base = factors;
    double fBestGain = 0.0;
    double fBestScore = fScore;
    double fBestLog = fLogSize;
    std::vector<double> best = base;
    for (double fFactor : FACTORS) {
      std::vector<double> tried = base;
      for (std::size_t i : group) tried[i] *= fFactor;
      double fTriedScore = 0.0;
      double fTriedLog = 0.0;
      if (!trial(tried, q, fTriedScore, fTriedLog)) return false;
      const double fGain = (fTriedScore - fScore) - fSlope * (fTriedLog - fLogSize);
      if (fGain > fBestGain) {
        fBestGain = fGain;
        fBestScore = fTriedScore;
        fBestLog = fTriedLog;
        best = tried;
      }
    }
    factors = best;
    fScore = fBestScore;
    fLogSize = fBestLog;
  }
  return true;
}
