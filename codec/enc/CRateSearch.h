// codec/enc/CRateSearch.h: the one-knob search behind every target: a knob q from 0 to 1 that makes
// files larger and better as it grows (a keep share, or a finer quantizer step), and a
// measure of each file (its size, or its PSNR) that grows with it, give the largest q whose
// size stays within a limit, or the smallest q whose PSNR reaches a floor. The measure need not
// be strictly monotone: the search keeps the best point that met the goal.
#pragma once

#include <functional>

#include "ondrel/ondrel_status.h"

struct RATEPOINT {
  double q = 0.0;
  double fValue = 0.0;  // the measure the goal is on: bytes or dB
  bool bValid = false;
};

class CRateSearch {
 public:
  // Evaluates the knob: fills fValue, returns false to stop the search (a failure or a cancel).
  using EvalFn = std::function<bool(double q, double& fValue)>;

  // bAtMost: the goal is fValue <= fTarget with q as large as possible (a size); otherwise
  // fValue >= fTarget with q as small as possible (a PSNR). fClose: the search is done once the
  // kept point is this close to the target (bytes as a share of the target for a size, dB for a
  // PSNR). fGuess: where to start. nMaxEvals bounds the work (at least 2), except that a walk
  // toward the end the goal lies toward goes on to that end before calling it unreachable.
  CRateSearch(bool bAtMost, double fTarget, double fClose, int nMaxEvals);

  // ONDREL_OK: GetBest() met the goal. ONDREL_ERR_UNREACHABLE: not even q = 0 (size) or q = 1
  // (PSNR) did; GetNearest() is that end. ONDREL_ERR_CANCELLED: the evaluation asked to stop
  // (it knows whether for a failure or at the user's wish).
  // fStride: the first step away from the guess while bracketing (it doubles after each).
  ondrel_status Run(const EvalFn& eval, double fGuess, double fStride = 0.08);

  const RATEPOINT& GetBest() const { return m_best; }
  const RATEPOINT& GetNearest() const { return m_nearest; }
  int GetEvaluations() const { return m_nEvals; }

 private:
  bool Meets(double fValue) const;
  bool Close(double fValue) const;

  bool m_bAtMost;
  double m_fTarget;
  double m_fClose;
  int m_nMaxEvals;
  int m_nEvals = 0;
  RATEPOINT m_best;
  RATEPOINT m_nearest;
};
