// fuzz/entropy_decode.cpp: arbitrary encoded streams under valid settings. The first bytes pick
// the settings (colour mode, size, block size, schema, precisions); the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/CCoef.h"
#include "codec/CEntropy.h"
#include "codec/CQuant.h"
#include "codec/CWavImg.h"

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
  settings.Init(0, nColorMode, nWidth, nHeight, pData[5] % 3, 1 << nLog2, 4, pData[5] % 5,
                nullptr, nSchema, precision, fMin, fMax);
  if (!settings.IsRunnable()) return 0;

  CDib dib(CSize(nWidth, nHeight), nColorMode);
  CCoef coef(&settings, &dib);
  if (!coef.HasPlanes()) return 0;
  CQuant quant(&settings, &coef);
  CEntropy entropy(&settings, &quant);
  if (entropy.Decode(pData + 6, static_cast<DWORD>(nSize - 6)) != 0) {
    quant.Dequantize();
    coef.Inverse();
    coef.StoreImage(&dib);
  }
  return 0;
}
