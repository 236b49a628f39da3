// tests/image/BmpBuilder.h: small bitmap files made in code, with every header field open to
// change, so that each test shows the one field it is about; and reading and writing them
// through CDib in memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "image/CDib.h"
#include "platform/CMemFile.h"
#include "platform/Types.h"

struct BmpFields {
  static constexpr std::int64_t kAuto = -1;

  DWORD nInfoSize = 40;
  std::int32_t nWidth = 2;
  std::int32_t nHeight = 2;
  WORD nBitCount = 24;
  DWORD dwCompression = 0;
  std::int64_t nSizeImage = kAuto;  // stride x |height|
  DWORD dwClrUsed = 0;
  std::int64_t nTableEntries = kAuto;  // biClrUsed, or what the bit count implies
  std::vector<DWORD> masks;            // after a 40-byte header, inside a larger one at byte 40
  DWORD nGap = 0;                      // bytes between colour table and pixels
  std::int64_t nOffBits = kAuto;
  std::int64_t nPixelBytes = kAuto;  // stride x |height|
};

inline void PutLe(std::vector<BYTE>& out, std::size_t nAt, std::uint64_t nValue, int nBytes) {
  for (int i = 0; i < nBytes; ++i) out[nAt + i] = static_cast<BYTE>(nValue >> (8 * i));
}

inline std::int64_t StrideFor(std::int64_t nWidth, WORD nBitCount) {
  return (nWidth * nBitCount + 31) / 32 * 4;
}

// Pixel byte i of the file is PixelByte(i): distinct neighbours, padding included.
inline BYTE PixelByte(std::size_t i) { return static_cast<BYTE>(i * 7 + 1); }

// Colour entry i is the grey ramp (i, i, i, 0).
inline std::vector<BYTE> MakeBmp(const BmpFields& s) {
  std::int64_t nRows = s.nHeight < 0 ? -static_cast<std::int64_t>(s.nHeight) : s.nHeight;
  std::int64_t nComputed = StrideFor(s.nWidth, s.nBitCount) * nRows;
  std::int64_t nEntries = s.nTableEntries;
  if (nEntries == BmpFields::kAuto) {
    nEntries = s.dwClrUsed;
    if (nEntries == 0) nEntries = s.nBitCount <= 8 ? (1 << s.nBitCount) : 0;
  }
  std::size_t nMaskBytes = s.nInfoSize == 40 ? 4 * s.masks.size() : 0;
  // A header declared shorter than 40 bytes still gets room for the fields written below.
  std::size_t nTable = 14 + (s.nInfoSize < 40 ? 40 : s.nInfoSize) + nMaskBytes;
  std::int64_t nOffBits = s.nOffBits == BmpFields::kAuto
                              ? static_cast<std::int64_t>(nTable + 4 * nEntries + s.nGap)
                              : s.nOffBits;
  std::int64_t nPixels = s.nPixelBytes == BmpFields::kAuto ? nComputed : s.nPixelBytes;
  std::size_t nHeadEnd = nTable + 4 * static_cast<std::size_t>(nEntries) + s.nGap;

  std::vector<BYTE> out(nHeadEnd + static_cast<std::size_t>(nPixels), 0);
  out[0] = 'B';
  out[1] = 'M';
  PutLe(out, 2, out.size(), 4);
  PutLe(out, 10, static_cast<std::uint64_t>(nOffBits), 4);
  PutLe(out, 14, s.nInfoSize, 4);
  PutLe(out, 18, static_cast<std::uint32_t>(s.nWidth), 4);
  PutLe(out, 22, static_cast<std::uint32_t>(s.nHeight), 4);
  PutLe(out, 26, 1, 2);
  PutLe(out, 28, s.nBitCount, 2);
  PutLe(out, 30, s.dwCompression, 4);
  PutLe(out, 34,
        static_cast<std::uint64_t>(s.nSizeImage == BmpFields::kAuto ? nComputed : s.nSizeImage), 4);
  PutLe(out, 46, s.dwClrUsed, 4);
  for (std::size_t i = 0; i < s.masks.size(); ++i)
    PutLe(out, 54 + 4 * i, s.masks[i], 4);  // after a 40-byte header and inside larger ones
  for (std::int64_t i = 0; i < nEntries; ++i) {
    std::size_t nAt = nTable + 4 * static_cast<std::size_t>(i);
    out[nAt] = out[nAt + 1] = out[nAt + 2] = static_cast<BYTE>(i);
  }
  for (std::size_t i = 0; i < static_cast<std::size_t>(nPixels); ++i)
    out[nHeadEnd + i] = PixelByte(i);
  return out;
}

inline BOOL Read(CDib& dib, const std::vector<BYTE>& bytes) {
  CMemFile file(bytes.data(), bytes.size());
  return dib.ReadBmp(&file);
}

inline std::vector<BYTE> Written(const CDib& dib) {
  CMemFile file;
  EXPECT_TRUE(dib.WriteBmp(&file));
  return file.GetData();
}

inline void ExpectEmpty(const CDib& dib) {
  EXPECT_EQ(dib.GetInfoHeader(), nullptr);
  EXPECT_EQ(dib.GetBits(), nullptr);
  EXPECT_EQ(dib.GetBitsSize(), 0u);
  EXPECT_EQ(dib.GetImageSize(), CSize(0, 0));
  EXPECT_EQ(dib.GetColorTableEntries(), 0);
  EXPECT_TRUE(dib.GetPalette().empty());
}
