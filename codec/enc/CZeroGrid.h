// codec/enc/CZeroGrid.h: quantizer grids whose reconstruction points include exactly 0.0f. The
// stored range [fMin, fMax] and steps S of a (channel, subband) are chosen so that every
// decoder, computing in float or in double, lands on the same points and on zero itself for
// the zero symbol: the coefficients that quantize to zero then cost no error at all.
#pragma once

#include <vector>

// One (channel, subband) grid: points (k - nZero) x fStep for k = 0 .. nSteps.
struct ZEROGRID {
  float fStep = 1.0f;  // a float of at most STEP_BITS significant bits
  int nZero = 0;       // index of the point 0.0f, 0 .. nSteps
  int nSteps = 1;      // S, 1 .. 255
  float fMin = 0.0f;   // -nZero x fStep, exact
  float fMax = 1.0f;   // (nSteps - nZero) x fStep, exact
};

class CZeroGrid {
 public:
  // Significant bits kept in a step. With S and the zero index below 2^8, every product and
  // difference of the range arithmetic then stays within the 24 bits of a float, so it is exact.
  static constexpr int STEP_BITS = 12;

  // The step nearest to fStep (> 0, finite) with at most STEP_BITS significant bits, kept away
  // from the subnormal range.
  static float RoundStep(double fStep);

  // The smallest grid of the given step covering [fMin, fMax] that puts a point on zero; with
  // more than nMaxSteps steps the step is widened until it fits. nMaxSteps is 1 .. 255.
  static ZEROGRID Fit(float fStep, float fMin, float fMax, int nMaxSteps);
  // The grid of a given step count S over [fMin, fMax] with a point on zero: the finest step
  // for which the values fit S steps (values past the ends are clamped by the quantizer).
  static ZEROGRID FitSteps(int nSteps, float fMin, float fMax);
  // The same grid for several channels that must share S (the chroma channels share one
  // precision row): each keeps its zero index, the step count becomes the largest of them.
  static void ShareSteps(std::vector<ZEROGRID*>& grids);

  // The grid of the same step narrowed to nSteps (below its own), the zero index moved in
  // proportion: values past its ends are clamped by the quantizer. A stream whose (channel,
  // subband)s all have at most 63 steps is zero-run coded, which a sparse subband may need more
  // than its few largest values need their own points.
  static ZEROGRID Narrow(const ZEROGRID& grid, int nSteps);

  // Index -> symbol by the decoder's numbering: 0 at the zero index, then alternately above and
  // below. pSymbol receives nSteps + 1 entries.
  static void BuildSymbols(const ZEROGRID& grid, int* pSymbol);

  // The zero index a decoder derives from the stored range (its float arithmetic); equals
  // grid.nZero for every grid made here.
  static int DecoderZero(float fMin, float fMax, int nSteps);
};
