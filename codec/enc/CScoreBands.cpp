// codec/enc/CScoreBands.cpp: a coordinate walk over the groups' factors, on measured scores.
#include "codec/enc/CScoreBands.h"

#include <algorithm>

namespace {

constexpr double FACTORS[] = {0.8408964152537145, 1.189207115002721};  // 2^(-1/4), 2^(1/4)
// How much finer than the file the common step's slope is measured.
constexpr double PROBE = 0.02;
// A gain of score (dB) below this is the rounding of the slope's arithmetic, not the file's.
constexpr double MIN_GAIN = 1e-6;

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

bool CScoreBands::Choose(const TrialFn& trial, double q,
                         const std::vector<std::vector<std::size_t>>& groups,
                         std::vector<double>& factors) {
  double fScore = 0.0;
  double fLogSize = 0.0;
  double fProbeScore = 0.0;
  double fProbeLog = 0.0;
  if (!trial(factors, q, fScore, fLogSize) ||
      !trial(factors, std::min(1.0, q + PROBE), fProbeScore, fProbeLog))
    return false;
  // Score per logarithm of the size along the common step.
  const double fSlope =
      fProbeLog > fLogSize ? (fProbeScore - fScore) / (fProbeLog - fLogSize) : 0.0;
  for (const std::vector<std::size_t>& group : groups) {
    const std::vector<double> base = factors;
    double fBestGain = MIN_GAIN;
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
