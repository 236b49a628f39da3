// app/CTargetLogic.cpp: the target row's arithmetic.
#include "app/CTargetLogic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Kinds other than size, PSNR and SSIM fall back to GOAL_SETTINGS with a target of 0. A size
// arrives in KB and is stored in bytes. Only a target without "Optimize settings" fixes knobs, and
// then all of them except the keep. Example: MakeGoal(GOAL_SIZE, 50, false) gives fTarget 51200
// and nFixed = nAll & ~FIX_KEEP.
ENCODE_GOAL CTargetLogic::MakeGoal(int nKind, double fValue, bool bOptimize) {
  ENCODE_GOAL goal;
  goal.nKind =
      nKind == GOAL_SIZE || nKind == GOAL_PSNR || nKind == GOAL_SSIM ? nKind : GOAL_SETTINGS;
  goal.fTarget = goal.nKind == GOAL_SIZE                              ? fValue * kBytesPerKB
                 : goal.nKind == GOAL_PSNR || goal.nKind == GOAL_SSIM ? fValue
                                                                      : 0.0;
  goal.bOptimize = bOptimize;
  const unsigned nAll =
      FIX_SAMPLE | FIX_BLOCK | FIX_WAVELET | FIX_SCHEMA | FIX_KEEP | FIX_PRECISION;
  goal.nFixed = goal.nKind != GOAL_SETTINGS && !goal.bOptimize ? nAll & ~FIX_KEEP : 0u;
  return goal;
}

// Example: a 1,048,576-byte bitmap is 1024 KB, which gives 102.4 KB. Without an image, 100 KB
// gives 10 KB.
double CTargetLogic::DefaultSizeKB(double fBmpBytes) {
  // A tenth of the bitmap's size is a size target most images reach with little loss.
  const double fBitmapKB = fBmpBytes > 0.0 ? fBmpBytes / kBytesPerKB : 100.0;
  return std::max(1.0, std::round(fBitmapKB) / 10.0);
}

// Example: a 1,048,576-byte bitmap gives 2048 KB; any bitmap under 5 KB gives the 10 KB floor.
double CTargetLogic::MaxSizeKB(double fBmpBytes) {
  // A .let file of more than twice the bitmap's size is no target anyone wants.
  return std::max(10.0, std::ceil(2.0 * std::max(0.0, fBmpBytes) / kBytesPerKB));
}

std::string CTargetLogic::SizeInfo(double fSizeKB, CSize sizeImage) {
  const double fPixels = static_cast<double>(sizeImage.cx) * sizeImage.cy;
  // A zero or negative area returns "" instead of dividing by it.
  if (!(fPixels > 0.0)) return std::string();
  char sz[48];
  // Example: 10 KB over 640 x 480 is 10240 * 8 / 307200 = 0.267 bits per pixel.
  std::snprintf(sz, sizeof sz, "%.3f bits per pixel", fSizeKB * kBytesPerKB * 8.0 / fPixels);
  return sz;
}

double CTargetLogic::SampleTargetBytes(double fTargetBytes, long long nImagePixels,
                                       long long nSamplePixels) {
  if (nImagePixels <= 0) return 0.0;
  // Example: 51200 bytes for 1,000,000 pixels gives a 250,000-pixel sample 12800 bytes.
  return fTargetBytes * static_cast<double>(nSamplePixels) / static_cast<double>(nImagePixels);
}

ENCODE_GOAL CTargetLogic::SampleGoal(const ENCODE_GOAL& goal, CSize sizeImage, CSize sizeSample) {
  ENCODE_GOAL sample = goal;
  if (goal.nKind == GOAL_SIZE)
    sample.fTarget =
        SampleTargetBytes(goal.fTarget, static_cast<long long>(sizeImage.cx) * sizeImage.cy,
                          static_cast<long long>(sizeSample.cx) * sizeSample.cy);
  return sample;
}
