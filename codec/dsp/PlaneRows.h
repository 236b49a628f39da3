// codec/dsp/PlaneRows.h: pixels of one bitmap row to the float samples of one line of a
// coefficient plane, the first stage of a compression. A colour sample is the weighted sum of
// the pixel's blue, green and red bytes, (blue x wBlue + green x wGreen) + red x wRed, with each
// byte and weight widened to double and the sum rounded once to float; a grey sample is the byte
// itself. Every path computes each sample with these operations in this order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/dsp/DspPath.h"

namespace dsp {

// The terms of one plane's weighted sum (Y, Cb or Cr) for every byte value v: v x wBlue, then
// v x wGreen, then v x wRed, each weight a float widened to double (the products are exact).
struct PlaneProducts {
  double fBlue[256];
  double fGreen[256];
  double fRed[256];
};
void MakePlaneProducts(float fBlue, float fGreen, float fRed, PlaneProducts* pProducts);

struct PlaneRowKernels {
  // nCount samples from the pixels at pPixel, pPixel + nStep, ... (nStep >= 3 bytes apart, each
  // pixel 3 bytes: blue, green, red). Reads no byte past the last pixel.
  void (*pLoadColor)(const std::uint8_t* pPixel, std::size_t nStep, const PlaneProducts& w,
                     float* pOut, int nCount);
  // nCount samples from the bytes at pPixel, pPixel + nStep, ... (nStep >= 1).
  void (*pLoadGray)(const std::uint8_t* pPixel, std::size_t nStep, float* pOut, int nCount);
};

const PlaneRowKernels& GetPlaneRowKernels();
const PlaneRowKernels& GetPlaneRowKernels(EDspPath path);

namespace sse2 {
extern const PlaneRowKernels kPlaneRows;
}
namespace avx2 {
extern const PlaneRowKernels kPlaneRows;
}

}  // namespace dsp
