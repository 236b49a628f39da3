// fuzz/entropy_decode.cpp: arbitrary encoded streams under valid settings. The first bytes pick
// the settings (colour mode, size, block size, schema, precisions); the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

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
  const DWORD nWhole = entropy.Decode(pData + 6, static_cast<DWORD>(nSize - 6));

  // The block-row decoder must accept exactly what Decode accepts, and its rows of
  // reconstruction points must be the planes Decode and Dequantize leave.
  CDib rowDib(CSize(nWidth, nHeight), nColorMode);
  CCoef rowCoef(&settings, &rowDib);
  CQuant rowQuant(&settings, &rowCoef);
  CEntropy rows(&settings, &rowQuant);
  const DWORD nRows = rows.ReadStreams(pData + 6, static_cast<DWORD>(nSize - 6));
  if (nRows != nWhole) __builtin_trap();
  if (nWhole != 0) {
    quant.Dequantize();
    const std::vector<std::vector<float>> points = rowQuant.GetReconstructionPoints();
    const std::size_t nBytes = sizeof(float) * static_cast<std::size_t>(settings.GetBlockArea());
    for (int ch = 0; ch < settings.GetChannels(); ++ch) {
      for (int r = 0; r < settings.GetBlocksDown(ch); ++r) rows.FillDequantizedBlockRow(ch, r, points);
      for (int b = 0; b < settings.GetBlockCount(ch); ++b) {
        if (std::memcmp(coef.GetPlane(ch)[b], rowCoef.GetPlane(ch)[b], nBytes) != 0)
          __builtin_trap();
      }
    }
    coef.Inverse();
    coef.StoreImage(&dib);
  }
  return 0;
}
