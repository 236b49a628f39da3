// codec/enc/CPerceptWeights.h: how much an error in each luma coefficient is seen. The eye, and
// the structural similarity that models it, forgives an error in busy texture far more than
// the same error on a smooth surface: an error's share of what is seen goes roughly as one over
// the local variance of the picture plus a constant. Each coefficient weighs the pixels its
// basis function covers, so the symbol choice keeps small details on smooth surfaces and lets
// them go in texture. The weights are coded in a byte each (a sixteenth of an octave a step), in
// the order of the coefficients in the symbol buffer.
#pragma once

#include <array>
#include <vector>

#include "codec/CWavImg.h"
#include "platform/Types.h"

struct PERCEPT_PARAMS {
  // How far the weights follow the picture: the power of (2 x local variance + floor) they go
  // as, negated: 0 gives every coefficient weight 1 (the squared error alone), 1 the full ratio.
  double fStrength = 1.0;
  // The weights of a coefficient stay within this factor of 1 either way.
  double fRange = 8.0;
  // The constant beside the local variance (the structural similarity's second constant,
  // (0.03 x 255)^2, by default).
  double fFloor = 58.5225;
};

class CPerceptWeights {
 public:
  // Weight of each weight code.
  static const std::array<float, 256>& Table();
  static BYTE Code(double fWeight);
  // Code's answer without its logarithm for all but the weights next to a code's edge.
  static BYTE FastCode(double fWeight);

  // The weight of every pixel of a luma plane of nWidth x nHeight (row-major, top row first,
  // CSsim::GetLuma's): one over twice the local variance (in the Gaussian window of SSIM) plus
  // the floor, normalised to a mean of 1, blended toward 1 by the strength and kept within the
  // range.
  static std::vector<float> PixelWeights(const std::vector<float>& luma, int nWidth, int nHeight,
                                         const PERCEPT_PARAMS& params);

  // The weight codes of the luma (or grey) channel's coefficients under the settings (size,
  // block size, wavelet), from the pixel weights of the image: one vector per subband in the
  // symbol buffer's order, the subband's coefficients block by block, each block in scan order.
  // A coefficient weighs the mean of the pixels its basis function covers; padding past the
  // image weighs nothing. fSeam: the factor on the finest coefficients that reach an edge shared
  // with another block, toward 1 as the levels coarsen (PERCEPT_OPTIONS::fSeamWeight). ch: the
  // channel whose plane (and blocks) the pixels are, for a subsampled chroma plane.
  static std::vector<std::vector<BYTE>> Make(const std::vector<float>& pixels,
                                             const CWavImg& settings, double fSeam = 1.0,
                                             int ch = 0);
  // Make with every pixel of channel ch's plane at weight 1: only the padding and the seams
  // weigh otherwise.
  static std::vector<std::vector<BYTE>> MakeFlat(const CWavImg& settings, double fSeam, int ch);
};
