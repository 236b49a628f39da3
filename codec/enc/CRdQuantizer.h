// codec/enc/CRdQuantizer.h: the symbol choice of the optimising encoder for one run of coefficients
// that the entropy coder sees one after the other (a (channel, subband) in stream order): each
// value goes to its nearest point of a zero grid, except that a lone +-1 among zeros, whose
// literal breaks a zero run and so costs far more than its magnitude suggests, is dropped to 0
// when the value is close enough to zero for the error it adds to be worth the bytes saved.
#pragma once

#include <cstddef>

#include "codec/enc/CZeroGrid.h"
#include "platform/Types.h"

class CRdQuantizer {
 public:
  // fIsolated: a lone +-1 is kept only when |v| / step reaches it (0.5 keeps every one; 1.0
  // and more drop them all); fHalfIsolated the same for a +-1 beside one zero. fThreshold: values
  // of at most this magnitude are zero outright (thresholding of the keep-information share);
  // negative for none.
  CRdQuantizer(const ZEROGRID& grid, float fIsolated, float fHalfIsolated, float fThreshold);

  // Writes the symbols of the n values to pSymbols and returns the squared error of their
  // reconstruction points against the values (in coefficient units).
  double Quantize(const float* pValues, std::size_t n, BYTE* pSymbols) const;

 private:
  ZEROGRID m_grid;
  float m_fIsolated;
  float m_fHalfIsolated;
  float m_fThreshold;
  int m_pSymbol[256] = {};
};
