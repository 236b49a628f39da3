// fuzz/entropy_decode.cpp: arbitrary encoded streams under valid settings, through the band
// decoder the program runs. The first bytes pick the settings (colour mode, size, block size,
// schema, precisions); the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/CCoef.h"
#include "codec/CEntropy.h"
#include "codec/CQuant.h"
#include "codec/CWavImg.h"
#include "codec/dec/CBandDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
  if (nSize < 6) return 0;
  CWavImg settings;
  const int nColorMode = pData[0] & 1;
  const int nWidth = 1 + pData[1] % 40;
  const int nHeight = 1 + pData[2] % 40;
  const int nLog2 = pData[3] % 7;
  const int nSchema = pData[4] % 3;
  BYTE precision[2 * MAX_SUBBANDS];
  for (int i = 0; i < 2 * MAX_SUBBANDS; ++i)
    precision[i] = static_cast<BYTE>(1 + ((pData[5] + 37 * i) % 255));
  float fMin[MAX_RANGES];
  float fMax[MAX_RANGES];
  for (int i = 0; i < MAX_RANGES; ++i) {
    fMin[i] = -10.0f - static_cast<float>(i);
    fMax[i] = 5.0f + static_cast<float>(i);
  }
  settings.Init(0, nColorMode, nWidth, nHeight, pData[5] % 3, 1 << nLog2, 4, pData[5] % 5, nullptr,
                nSchema, precision, fMin, fMax);
  if (!settings.IsRunnable()) return 0;

  // The decoder users run: a band of block rows at a time, into an image.
  const BYTE* pStream = pData + 6;
  const DWORD nStream = static_cast<DWORD>(nSize - 6);
  CDib bandDib(CSize(nWidth, nHeight), nColorMode);
  CCoef bandCoef(&settings, &bandDib);
  if (!bandCoef.HasPlanes()) return 0;
  CQuant bandQuant(&settings, &bandCoef);
  CEntropy bandEntropy(&settings, &bandQuant);
  CBandDecoder decoder(&settings, &bandCoef, &bandQuant, &bandEntropy);
  const DWORD nBand = decoder.Decode(pStream, nStream, &bandDib);

  // The whole planes at once must accept exactly the same streams and give the same pixels.
  CDib dib(CSize(nWidth, nHeight), nColorMode);
  CCoef coef(&settings, &dib);
  CQuant quant(&settings, &coef);
  CEntropy entropy(&settings, &quant);
  const DWORD nWhole = entropy.Decode(pStream, nStream);
  if (nBand != nWhole) __builtin_trap();
  if (nWhole != 0) {
    quant.Dequantize();
    coef.Inverse();
    coef.StoreImage(&dib);
    const std::size_t nBytes = static_cast<std::size_t>(dib.GetBitsSize());
    if (std::memcmp(dib.GetBits(), bandDib.GetBits(), nBytes) != 0) __builtin_trap();
  }
  return 0;
}
