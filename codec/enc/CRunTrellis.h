// codec/enc/CRunTrellis.h: the rate-distortion choice of the symbols of one (channel, subband),
// in the order the entropy coder sees them. Each value may go to its nearest point of the zero
// grid, to the next point toward zero, or to zero; a symbol's cost is its error (weighed per
// value) plus lambda times the bits of the bytes it makes. In a zero-run coded stream a kept
// symbol ends a run of zeros and starts another, so the choice is a shortest path over the
// places where a value could stay non-zero: from each such place to each of the next few, paying
// the run code between them, the error of every value zeroed on the way and the symbol's own
// literal. Lone small values inside long runs then go when their error is worth less than the
// run codes they split, and clusters of them are weighed together rather than one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/enc/CByteCosts.h"
#include "codec/enc/CZeroGrid.h"
#include "platform/Types.h"

struct TRELLIS_RESULT {
  double fDistortion = 0.0;  // sum of weight x scale x squared error
  double fSse = 0.0;         // sum of squared errors, in coefficient units
};

class CRunTrellis {
 public:
  // grid: the quantizer; costs: the bits of each byte of this stream; fLambda: distortion per
  // bit; fScale: the distortion of a unit squared error at weight 1; bRunCoded: the stream is
  // zero-run coded; pWeightTable: the weight of each weight code (256 entries), used when values
  // come with codes; fThreshold: values of at most this magnitude are zero outright (the
  // keep-information threshold), negative for none. The objects are referenced, not copied.
  CRunTrellis(const ZEROGRID& grid, const CByteCosts& costs, double fLambda, double fScale,
              bool bRunCoded, const float* pWeightTable, float fThreshold);

  // Values are chosen a slice at a time: the path restarts at each slice (a run that crosses it
  // is priced as two), which bounds the working memory and keeps each decision local. Slices
  // of a stream may so be chosen apart, in any order, with the same symbols.
  static constexpr std::size_t SLICE = std::size_t{1} << 16;

  // Writes the symbols of the n values to pSymbols; pWeights: a weight code per value, or null
  // for weight 1.
  TRELLIS_RESULT Quantize(const float* pValues, const BYTE* pWeights, std::size_t n,
                          BYTE* pSymbols) const;

  // Adds the bytes a stream of these symbols holds (run codes and literals when run-coded,
  // else the symbols themselves) to counts.
  static void Count(const BYTE* pSymbols, std::size_t n, bool bRunCoded,
                    CByteCosts::HISTOGRAM& counts);

 private:
  // The nearest grid offset of v (0 inside the threshold).
  int Nearest(float v) const;
  // A value that stays non-zero: its place in the slice and its grid offset.
  struct KEPT {
    std::uint32_t nPos;
    int nOffset;
  };
  struct PLACE;
  // Working memory of ChooseRuns, kept from one slice to the next.
  struct SCRATCH {
    std::vector<PLACE> places;
    std::vector<double> best;
    std::vector<int> from;
  };
  // Chooses a slice of a run-coded stream: the values kept, in order (every other is zero),
  // the weighed error of all the values set to zero and the sum of their squares.
  void ChooseRuns(const float* pValues, const BYTE* pWeights, std::size_t n, SCRATCH& scratch,
                  std::vector<KEPT>& kept, double& fZeroed, double& fSquares) const;
  // lambda x the bits of a run of nRun zeros.
  double RunCost(long long nRun) const {
    return nRun < SHORT_RUNS ? m_fShortRuns[nRun]
                             : m_fLambda * m_costs.Run(static_cast<std::uint32_t>(nRun));
  }

  // Runs up to 65 zeros take one byte of the run code: their costs are looked up.
  static constexpr int SHORT_RUNS = 66;
  double m_fShortRuns[SHORT_RUNS] = {};

  ZEROGRID m_grid;
  const CByteCosts& m_costs;
  double m_fLambda;
  double m_fScale;
  bool m_bRunCoded;
  const float* m_pWeightTable;
  float m_fThreshold;
  int m_pSymbol[256] = {};
};
