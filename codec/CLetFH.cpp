// codec/CLetFH.cpp: packing and unpacking of the .let header, little-endian and unaligned.
#include "codec/CLetFH.h"

#include <cstring>

#include "platform/LittleEndian.h"

// P is in bytes: one precision row for greyscale, two for colour, each of (log2 + 1) entries. For
// example, colour with log2 3 gives 2 * 4 = 8 bytes.
int CLetFH::GetPrecisionSize() const {
  return (m_byColorMode == CM_COLOR ? 2 : 1) * (m_byBlockLog2 + 1);
}

// For example, colour with log2 3 gives 4 * 3 = 12 entries.
int CLetFH::GetRangeEntries() const {
  return (m_byBlockLog2 + 1) * (m_byColorMode == CM_COLOR ? 3 : 1);
}

// Each entry takes a 4-byte float in the minimum table and another in the maximum table.
int CLetFH::GetRangeSize() const { return GetRangeEntries() * 8; }

int CLetFH::GetSize() const { return GetFixedSize() + GetPrecisionSize() + GetRangeSize(); }

// Offsets 3, 5 and 11 are unaligned, so the fields are written byte by byte through the
// little-endian helpers.
void CLetFH::StoreFixed(BYTE* pOut) const {
  pOut[0] = m_byMagic[0];
  pOut[1] = m_byMagic[1];
  pOut[2] = m_byColorMode;
  PutLe16(pOut + 3, m_wWidth);
  PutLe16(pOut + 5, m_wHeight);
  pOut[7] = m_bySampleMode;
  pOut[8] = m_byBlockLog2;
  pOut[9] = m_byWavelet;
  pOut[10] = m_byEntropySchema;
  PutLe32(pOut + 11, m_dwDataSize);
}

// Every field is read before it is checked, so a FALSE result leaves the rejected values in the
// members.
BOOL CLetFH::LoadFixed(const BYTE* pIn) {
  m_byMagic[0] = pIn[0];
  m_byMagic[1] = pIn[1];
  m_byColorMode = pIn[2];
  m_wWidth = GetLe16(pIn + 3);
  m_wHeight = GetLe16(pIn + 5);
  m_bySampleMode = pIn[7];
  m_byBlockLog2 = pIn[8];
  m_byWavelet = pIn[9];
  m_byEntropySchema = pIn[10];
  m_dwDataSize = GetLe32(pIn + 11);
  return m_byMagic[0] == 0x4C && m_byMagic[1] == 0x45 && m_byColorMode <= CM_COLOR &&
         m_bySampleMode <= SM_H2V2 && m_byBlockLog2 <= MAX_BLOCK_LOG2 && m_byWavelet <= WT_DAUB8 &&
         m_byEntropySchema <= ES_BY_SUBBAND_SPACE;
}

// The table sizes come from the colour mode and block log2, so these must be set (LoadFixed)
// before LoadTables reads.
void CLetFH::StoreTables(BYTE* pOut) const {
  const int nPrecision = GetPrecisionSize();
  const int nRanges = GetRangeEntries();
  std::memcpy(pOut, m_byPrecision, static_cast<size_t>(nPrecision));
  BYTE* p = pOut + nPrecision;
  // All minima are written before all maxima, not in pairs.
  for (int i = 0; i < nRanges; ++i, p += 4) PutLeFloat(p, m_fRangeMin[i]);
  for (int i = 0; i < nRanges; ++i, p += 4) PutLeFloat(p, m_fRangeMax[i]);
}

void CLetFH::LoadTables(const BYTE* pIn) {
  const int nPrecision = GetPrecisionSize();
  const int nRanges = GetRangeEntries();
  std::memcpy(m_byPrecision, pIn, static_cast<size_t>(nPrecision));
  const BYTE* p = pIn + nPrecision;
  for (int i = 0; i < nRanges; ++i, p += 4) m_fRangeMin[i] = GetLeFloat(p);
  for (int i = 0; i < nRanges; ++i, p += 4) m_fRangeMax[i] = GetLeFloat(p);
}
