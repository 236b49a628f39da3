// codec/coef/CKeepThreshold.h: the keep-information threshold: the magnitude below which all but
// a share of a channel's coefficients fall, the value an ascending sort of the magnitudes puts
// at the keep index, found without sorting or copying. CCoef thresholds its planes with it and
// the optimising encoder finds the default encoder's thresholds on its own copy of the
// coefficients with it, so both agree on every keep share.
#pragma once

#include <cstddef>
#include <vector>

class CKeepThreshold {
 public:
  // Some coefficients, in any layout: p[0 .. n-1].
  struct SPAN {
    const float* p;
    std::size_t n;
  };
  // The index in the ascending order of n magnitudes at which keeping fKeep percent (0 < fKeep
  // < 100) cuts: trunc(n (1 - fKeep / 100) - 1), computed in double, within 0 .. n-1.
  static std::size_t KeepIndex(std::size_t n, float fKeep);
  // The magnitude at nIndex (< the spans' total) of the ascending order of every |value| of the
  // spans; the same for any cut of the values into spans and any worker count. 0 without values.
  static float Select(const std::vector<SPAN>& spans, std::size_t nIndex);
};
