// codec/enc/Tuning.h: what an optimised file is judged by, for each tuning of --optimize, and the
// luma SSIM on a scale of decibels that the judgement and the searches share.
#pragma once

// What one tuning weighs. The symbol choice minimises the squared error, the chroma channels'
// at fChromaWeight of the share the RGB PSNR gives them and the luma's weighed per coefficient
// by CPerceptWeights at fStrength, plus fMu x (the luma step)^2 per bit. A file is judged by its
// score: fPsnrShare x the PSNR of the RGB (or grey) bytes + fSsimShare x the luma SSIM in
// decibels, -10 log10(1 - SSIM).
struct TUNING {
  double fPsnrShare = 1.0;
  double fSsimShare = 0.0;
  double fChromaWeight = 1.0;
  double fStrength = 0.0;
  double fMu = 0.1;

  // The constants of TUNE_BALANCED, TUNE_PSNR and TUNE_SSIM.
  static TUNING Of(int nTune);
  double Score(double fPsnr, double fSsim) const;
};

// The SSIM in decibels, -10 log10(1 - SSIM) (99 for a perfect match), and back.
double SsimDb(double fSsim);
double SsimOfDb(double fDb);
