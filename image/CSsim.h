// image/CSsim.h: structural similarity (SSIM) and its multi-scale form (MS-SSIM) between two
// images of the same size, measured on luma, beside the byte PSNR of CDib (and a PSNR of luma).
// GUI-free; the encoder's searches call the plane entries many times, so the kernel is separable,
// streams eleven rows at a time and sums in one fixed order (the same inputs give the same bits).
//
// The measure, exactly:
//  - Luma: an 8-bit grey image's grey values; a 24-bit image's 0.299 R + 0.587 G + 0.114 B,
//    summed in that order in double and rounded to float (GetLuma). Scale 0 … 255.
//  - Window: the Gaussian of sigma 1.5 sampled at the 11 offsets -5 … 5 and divided by its sum,
//    applied along rows, then along columns (the 11 x 11 window is their product). Only windows
//    wholly inside the image count (no padding): (W - 10) x (H - 10) of them. Along an axis of
//    n < 11 samples the window is the same Gaussian sampled at the n offsets i - (n - 1) / 2,
//    divided by its sum: one window position covering the whole axis.
//  - Per window: mu, sigma^2 and sigma_ab are the weighted mean, E[x^2] - mu^2 and
//    E[ab] - mu_a mu_b; with C1 = (0.01 x 255)^2, C2 = (0.03 x 255)^2,
//    l = (2 mu_a mu_b + C1) / (mu_a^2 + mu_b^2 + C1), cs = (2 sigma_ab + C2) /
//    (sigma_a^2 + sigma_b^2 + C2), SSIM = l x cs. The image's SSIM is the mean over the windows,
//    added in row order from the top, left to right, in one double.
//  - MS-SSIM: up to 5 scales; each next scale is the 2 x 2 mean of the last (an odd last row or
//    column dropped). A scale is added only while both sides of the halved image stay at least
//    11. MS-SSIM = product over the scales 1 … M-1 of max(mean cs, 0)^w_j, times
//    max(mean SSIM at scale M, 0)^w_M, with w = 0.0448, 0.2856, 0.3001, 0.2363, 0.1333 as
//    published when M = 5 and the first M of them divided by their sum when fewer fit (so an
//    image under 22 samples a side has MS-SSIM = SSIM).
// Identical images give exactly 1; swapping the two images gives exactly the same value.
#pragma once

#include <cstddef>
#include <vector>

#include "image/CDib.h"
#include "platform/Types.h"

class CSsim {
 public:
  static constexpr int WINDOW = 11;
  static constexpr int SCALES = 5;

  // SSIM and MS-SSIM of two images of the same width and height, each an 8-bit grey image
  // (CM_GRAY) or a 24-bit one; either pointer may be null. FALSE for an empty image, different
  // sizes, any other depth or a failed allocation (nothing written then).
  [[nodiscard]] static BOOL Compare(const CDib& a, const CDib& b, double* pSsim, double* pMsSsim);

  // The PSNR of the two images' luma planes (GetLuma), 20 log10(255 / sqrt(mse)) with the
  // squared differences added in double in raster order; -1.0 when they are identical, as for
  // CDib::GetPsnr. The same images as Compare, FALSE as there.
  [[nodiscard]] static BOOL LumaPsnr(const CDib& a, const CDib& b, double* pPsnr);

  // The image's luma as above, top row first, width x height floats. FALSE (plane emptied) for
  // an empty image, a depth other than 8-bit grey or 24 bits, or a failed allocation.
  [[nodiscard]] static BOOL GetLuma(const CDib& dib, std::vector<float>* pLuma);

  // The same measures on two luma planes of nWidth x nHeight samples (scale 0 … 255). Row y
  // from the top starts at p + y x nStride elements; a negative stride walks bottom-up storage.
  // FALSE for a width or height below 1, a null plane or a failed allocation.
  [[nodiscard]] static BOOL Ssim(const BYTE* pA, std::ptrdiff_t nStrideA, const BYTE* pB,
                                 std::ptrdiff_t nStrideB, int nWidth, int nHeight, double* pValue);
  [[nodiscard]] static BOOL Ssim(const float* pA, std::ptrdiff_t nStrideA, const float* pB,
                                 std::ptrdiff_t nStrideB, int nWidth, int nHeight, double* pValue);
  [[nodiscard]] static BOOL MsSsim(const BYTE* pA, std::ptrdiff_t nStrideA, const BYTE* pB,
                                   std::ptrdiff_t nStrideB, int nWidth, int nHeight,
                                   double* pValue);
  [[nodiscard]] static BOOL MsSsim(const float* pA, std::ptrdiff_t nStrideA, const float* pB,
                                   std::ptrdiff_t nStrideB, int nWidth, int nHeight,
                                   double* pValue);

  // The local variance E[x^2] - mu^2 of a luma plane in the SSIM window centred on every sample,
  // the plane's edges repeated beyond it (a map of the plane's size, top row first, below 0 only
  // by rounding and then 0): how busy the picture is where an error falls, for weighing errors
  // as SSIM sees them. The same taps and sums as the measure. FALSE (map emptied) for a width or
  // height below 1, a null plane or a failed allocation.
  [[nodiscard]] static BOOL LocalVariance(const float* p, std::ptrdiff_t nStride, int nWidth,
                                          int nHeight, std::vector<float>* pVariance);

  // How many scales MS-SSIM uses for an image of this size (1 … SCALES; 0 when empty).
  static int GetScales(int nWidth, int nHeight);
};
