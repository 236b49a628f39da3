// codec/CLetFH.h: the header of a .let file in memory, its packed little-endian layout, and the
// sizes of its parts.
#pragma once

#include "codec/CWavImg.h"
#include "platform/Types.h"

class CLetFH {
 public:
  static constexpr int FIXED_SIZE = 15;

  int GetFixedSize() const { return FIXED_SIZE; }
  // P: one precision row for greyscale, two for colour, (log2 + 1) entries each.
  int GetPrecisionSize() const;
  // R: (log2 + 1) range entries per channel.
  int GetRangeEntries() const;
  // Both range tables: 8R bytes.
  int GetRangeSize() const;
  // 15 + P + 8R: everything before the stream.
  int GetSize() const;

  // Lays the first 15 bytes out in file order.
  void StoreFixed(BYTE* pOut) const;
  // Takes the first 15 bytes apart; TRUE when the magic and every enumerated field are valid.
  BOOL LoadFixed(const BYTE* pIn);
  // Lays the precisions and both range tables (GetPrecisionSize() + GetRangeSize() bytes) out.
  void StoreTables(BYTE* pOut) const;
  void LoadTables(const BYTE* pIn);

  BYTE m_byMagic[2] = {0x4C, 0x45};
  BYTE m_byColorMode = 0;
  WORD m_wWidth = 0;
  WORD m_wHeight = 0;
  BYTE m_bySampleMode = 0;
  BYTE m_byBlockLog2 = 0;
  BYTE m_byWavelet = 0;
  BYTE m_byEntropySchema = 0;
  DWORD m_dwDataSize = 0;
  BYTE m_byPrecision[2 * MAX_SUBBANDS] = {};
  float m_fRangeMin[MAX_RANGES] = {};
  float m_fRangeMax[MAX_RANGES] = {};
};
