// tests/support/TestImages.h: small images made in code, and file helpers for codec tests.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/CDib.h"
#include "platform/CFile.h"

// A colour or grey image whose pixels mix a gradient with deterministic noise, so that every
// wavelet, subband and quantizer step sees real work. Padding bytes stay 0.
inline void FillPattern(CDib& dib, unsigned nSeed = 1) {
  const CSize size = dib.GetImageSize();
  const int nBytes = dib.GetBitCount() / 8;
  const DWORD nStride = dib.GetStride();
  std::uint32_t state = 2463534242u ^ nSeed;
  for (int y = 0; y < size.cy; ++y) {
    BYTE* pRow = dib.GetBits() + static_cast<size_t>(y) * nStride;
    for (int x = 0; x < size.cx * nBytes; ++x) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      pRow[x] = static_cast<BYTE>((x * 7 + y * 11) % 200 + (state % 56));
    }
  }
}

inline std::vector<BYTE> ReadWholeFile(const std::string& strPath) {
  std::ifstream in(strPath, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool LoadBmp(const std::string& strPath, CDib& dib) {
  CFile file;
  if (!file.Open(strPath, CFile::modeRead)) return false;
  return dib.ReadBmp(&file) != FALSE;
}

// Pixel rows only, without the header: what two images agree on when their headers may differ.
inline std::vector<BYTE> PixelBytes(const CDib& dib) {
  return std::vector<BYTE>(dib.GetBits(), dib.GetBits() + dib.GetBitsSize());
}
