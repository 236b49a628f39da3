// codec/enc/Tuning.cpp: the tunings' constants and scores.
#include "codec/enc/Tuning.h"

#include <cmath>

#include "codec/enc/EncodeGoal.h"

double SsimDb(double fSsim) { return fSsim >= 1.0 ? 99.0 : -10.0 * std::log10(1.0 - fSsim); }

double SsimOfDb(double fDb) { return 1.0 - std::pow(10.0, -fDb / 10.0); }

TUNING TUNING::Of(int nTune) {
  TUNING t;
  // TUNE_PSNR keeps the struct defaults (no SSIM share, full chroma weight, no perceptual
  // strength); any unknown nTune takes the balanced constants.
  switch (nTune) {
    case TUNE_PSNR:
      break;
    case TUNE_SSIM:
      t.fPsnrShare = 0.05;
      t.fSsimShare = 1.0;
      t.fChromaWeight = 0.3;
      t.fStrength = 0.25;
      break;
    default:
      t.fPsnrShare = 1.0;
      t.fSsimShare = 1.0;
      t.fChromaWeight = 0.5;
      t.fStrength = 0.25;
      break;
  }
  return t;
}

// Under TUNE_BALANCED, a PSNR of 40 dB and an SSIM of 0.99 score 40 + 20 = 60.
double TUNING::Score(double fPsnr, double fSsim) const {
  return fPsnrShare * fPsnr + fSsimShare * SsimDb(fSsim);
}
