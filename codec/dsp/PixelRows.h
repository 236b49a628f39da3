// codec/dsp/PixelRows.h: reconstructed samples to the bytes of one bitmap row. Each pixel value
// is computed in double precision from the float samples, + 0.5, truncated toward zero and
// clamped to 0..255 (a NaN gives 0); colour pixels are blue, green, red from Y, Cb, Cr with the
// codec's back-conversion weights, in the same order of operations on every path.
#pragma once

#include <cstdint>

#include "codec/dsp/DspPath.h"

namespace dsp {

struct PixelRowKernels {
  // nWidth grey bytes from nWidth samples.
  void (*pStoreGray)(const float* pLuma, std::uint8_t* pRow, int nWidth);
  // nWidth pixels (3 bytes each) from nWidth samples of Y, Cb and Cr.
  void (*pStoreColor)(const float* pY, const float* pCb, const float* pCr, std::uint8_t* pRow,
                      int nWidth);
};

const PixelRowKernels& GetPixelRowKernels();
const PixelRowKernels& GetPixelRowKernels(EDspPath path);

namespace sse2 {
extern const PixelRowKernels kPixelRows;
}
namespace avx2 {
extern const PixelRowKernels kPixelRows;
}

}  // namespace dsp
