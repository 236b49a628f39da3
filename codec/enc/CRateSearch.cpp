// codec/enc/CRateSearch.cpp: bracketing, then interpolation inside the bracket.
#include "codec/enc/CRateSearch.h"

#include <algorithm>
#include <cmath>

namespace {

// Sizes behave like exponentials of the knob, PSNRs like straight lines.
double Shape(bool bAtMost, double fValue) {
  return bAtMost ? std::log(std::max(fValue, 1.0)) : fValue;
}

}  // namespace

CRateSearch::CRateSearch(bool bAtMost, double fTarget, double fClose, int nMaxEvals)
    : m_bAtMost(bAtMost),
      m_fTarget(fTarget),
      m_fClose(fClose),
      m_nMaxEvals(std::max(2, nMaxEvals)) {}

bool CRateSearch::Meets(double fValue) const {
  return m_bAtMost ? fValue <= m_fTarget : fValue >= m_fTarget;
}

bool CRateSearch::Close(double fValue) const {
  return m_bAtMost ? fValue >= m_fTarget * (1.0 - m_fClose) : fValue <= m_fTarget + m_fClose;
}

ondrel_status CRateSearch::Run(const EvalFn& eval, double fGuess, double fStride) {
  m_nEvals = 0;
  m_best = RATEPOINT();
  m_nearest = RATEPOINT();
  // The point that meets the goal (at the "good" side) and the one that does not.
  RATEPOINT good;
  RATEPOINT bad;
  auto probe = [&](double q, RATEPOINT& point) {
    point.q = std::clamp(q, 0.0, 1.0);
    point.bValid = true;
    ++m_nEvals;
    if (!eval(point.q, point.fValue)) return false;
    if (Meets(point.fValue)) {
      // Largest q for a size, smallest for a PSNR.
      const bool bBetter = !m_best.bValid || (m_bAtMost ? point.q > m_best.q : point.q < m_best.q);
      if (bBetter) m_best = point;
    }
    return true;
  };

  // Meeting the goal lies toward q = 0 for a size and toward q = 1 for a PSNR.
  const double fTowardGood = m_bAtMost ? -1.0 : 1.0;
  RATEPOINT point;
  if (!probe(fGuess, point)) return ONDREL_ERR_CANCELLED;
  (Meets(point.fValue) ? good : bad) = point;
  // Bracket: walk from the guess until both sides are seen or an end is reached. Toward the
  // goal the walk goes on past the cap: a target is called unreachable only at the end the goal
  // lies toward, which the doubling strides reach in a few more evaluations.
  while (!(good.bValid && bad.bValid)) {
    if (good.bValid && m_nEvals >= m_nMaxEvals) break;
    const RATEPOINT& last = good.bValid ? good : bad;
    const double fDirection = good.bValid ? -fTowardGood : fTowardGood;
    const double fEnd = fDirection > 0 ? 1.0 : 0.0;
    if (last.q == fEnd) break;
    const double q = std::clamp(last.q + fDirection * fStride, 0.0, 1.0);
    fStride *= 2.0;
    if (!probe(q, point)) return ONDREL_ERR_CANCELLED;
    (Meets(point.fValue) ? good : bad) = point;
  }
  if (!good.bValid) {
    m_nearest = bad;
    return ONDREL_ERR_UNREACHABLE;
  }
  if (!bad.bValid) return ONDREL_OK;  // the whole range meets the goal

  const double fTarget = Shape(m_bAtMost, m_fTarget);
  while (m_nEvals < m_nMaxEvals && !Close(m_best.fValue) && std::fabs(good.q - bad.q) > 1e-4) {
    const double fGood = Shape(m_bAtMost, good.fValue);
    const double fBad = Shape(m_bAtMost, bad.fValue);
    double t = 0.5;
    if (fBad != fGood) t = (fTarget - fGood) / (fBad - fGood);
    // Aim a little inside the goal, and never too near the ends, so the bracket keeps shrinking.
    t = std::clamp(t * 0.98, 0.1, 0.9);
    const double q = good.q + (bad.q - good.q) * t;
    if (!probe(q, point)) return ONDREL_ERR_CANCELLED;
    (Meets(point.fValue) ? good : bad) = point;
  }
  return ONDREL_OK;
}
