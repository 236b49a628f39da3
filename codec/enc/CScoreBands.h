// codec/enc/CScoreBands.h: step factors for a few groups of subbands of one image, chosen on the
// score of the file itself. The step ratios between subbands are constants that win on average
// over photographs; one photograph may gain by a finer or a coarser finest subband, or chroma,
// than they give. A factor pays only where it buys more score per byte than the same bytes spent
// on every subband alike, so each is judged against that slope, measured first.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

class CScoreBands {
 public:
  // Encodes with a factor on each (channel, subband)'s step, channel-major, at knob q, and tells
  // the score of its reconstruction and the logarithm of its size; false: the search stops.
  using TrialFn = std::function<bool(const std::vector<double>& factors, double q, double& fScore,
                                     double& fLogSize)>;

  enum : int { GROUP_FINEST = 1, GROUP_NEXT = 2, GROUP_CHROMA = 4 };
  // The (channel, subband) indices of each group in nGroups (GROUP_* bits), for n subbands and
  // C channels: the luma's finest subband, the luma's next finest, every chroma subband.
  static std::vector<std::vector<std::size_t>> Groups(int nGroups, int n, int C);

  // From factors at knob q (0 to 1): the file as it is, then one a little finer everywhere for
  // the slope, then each group in turn at 2^(-1/4) and 2^(1/4) times its factor, keeping
  // whichever gains most (or neither). False when a trial said stop.
  static bool Choose(const TrialFn& trial, double q,
                     const std::vector<std::vector<std::size_t>>& groups,
                     std::vector<double>& factors);
};
