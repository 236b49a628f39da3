// app/CTargetLogic.h: what the options dialog's target row means, apart from its controls: the
// goal a choice of kind, value and "Optimize settings" asks for, the values a row starts from
// for an image, and what a size means in bits per pixel. GUI-free.
#pragma once

#include <string>

#include "codec/enc/EncodeGoal.h"
#include "platform/Geometry.h"

class CTargetLogic {
 public:
  static constexpr double kBytesPerKB = 1024.0;
  static constexpr double kDefaultPsnr = 35.0;  // dB at which most photographs look clean

  // The goal for a kind (GOAL_*; anything else is the settings as chosen), the row's value (KB
  // for a size, dB for a PSNR) and the check box. Without "Optimize settings" a target is met by
  // the keep alone, every other knob fixed as the user set it.
  static ENCODE_GOAL MakeGoal(int nKind, double fValue, bool bOptimize);
  // The size a row starts from for an image whose bitmap file has nBmpBytes: a tenth of it, in
  // KB with one decimal, at least 1 KB; 10 KB without an image.
  static double DefaultSizeKB(double fBmpBytes);
  // The largest size the row offers: twice the bitmap's, at least 10 KB.
  static double MaxSizeKB(double fBmpBytes);
  // "0.123 bits per pixel" for fSizeKB over an image of sizeImage; "" for an empty image.
  static std::string SizeInfo(double fSizeKB, CSize sizeImage);
  // Bytes a sample of nSamplePixels gets for a size target of fTargetBytes over nImagePixels:
  // the same bits per pixel (0 for an empty image).
  static double SampleTargetBytes(double fTargetBytes, long long nImagePixels,
                                  long long nSamplePixels);
  // The goal for a sample of sizeSample cut from an image of sizeImage: a size is a budget for
  // the whole image, so the sample gets its share; any other goal is the same for both.
  static ENCODE_GOAL SampleGoal(const ENCODE_GOAL& goal, CSize sizeImage, CSize sizeSample);
};
