// codec/CWavImg.cpp: the settings record and the derived counts every stage shares.
#include "codec/CWavImg.h"

#include <cmath>
#include <cstring>

// Zeroes the range tables before calling Clear, because Clear leaves them as they are; the other
// fields get their cleared values from Clear.
CWavImg::CWavImg() {
  // The ranges are meaningful only once measured or read; zero keeps copies deterministic.
  std::memset(m_fMin, 0, sizeof(m_fMin));
  std::memset(m_fMax, 0, sizeof(m_fMax));
  Clear();
}

CWavImg::~CWavImg() { Clear(); }

// CopyFrom writes every field, the range tables included, so a copy starts from nothing.
CWavImg::CWavImg(const CWavImg& other) { CopyFrom(other); }

CWavImg& CWavImg::operator=(const CWavImg& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

// Every precision is zeroed here, so a cleared record fails IsRunnable until precisions are set
// through SetDefaultOptions, SetOptions or Init.
void CWavImg::Clear() {
  m_nColorMode = CM_NONE;
  m_nWidth = 0;
  m_nHeight = 0;
  m_nSampleMode = SM_H2V2;
  m_nBlockSize = 8;
  m_nLevels = 4;
  m_nWavelet = WT_STD_HAAR;
  m_nEntropySchema = ES_BY_SUBBAND_SPACE;
  std::memset(m_Precision, 0, sizeof(m_Precision));
  for (float& fKeep : m_fKeep) fKeep = 0.0f;
  m_bScanRange = 0;
}

// BitsToSteps(6) is 63, and memset writes that byte into every entry of both precision rows,
// PRECISION_ROW entries each.
void CWavImg::SetDefaultOptions() {
  m_nSampleMode = SM_H2V2;
  m_nBlockSize = 64;
  m_nLevels = 4;
  m_nWavelet = WT_DAUB4;
  m_nEntropySchema = ES_ONE_STEP;
  std::memset(m_Precision, BitsToSteps(6), sizeof(m_Precision));
  m_fKeep[0] = 4.0f;
  m_fKeep[1] = 1.0f;
  m_fKeep[2] = 1.0f;
  m_bScanRange = 1;
}

// Only stores the values; whether they are usable is left to IsRunnable.
void CWavImg::SetImage(const CDib& dib) {
  m_nColorMode = dib.GetColorMode();
  CSize size = dib.GetImageSize();
  m_nWidth = size.cx;
  m_nHeight = size.cy;
}

// The arrays are read with the new block size and the held colour mode, so a colour image with
// block 64 (7 subbands) reads 3 keeps, 14 precision bytes and 21 floats for each range table.
void CWavImg::SetOptions(BYTE bScanRange, int nSampleMode, int nBlockSize, int nLevels,
                         int nWavelet, const float* pKeep, int nEntropySchema,
                         const BYTE* pPrecision, const float* pMin, const float* pMax) {
  m_bScanRange = bScanRange;
  m_nSampleMode = nSampleMode;
  m_nBlockSize = nBlockSize;
  m_nLevels = nLevels;
  m_nWavelet = nWavelet;
  m_nEntropySchema = nEntropySchema;

  // Counts are taken after the scalars are stored, so they follow the new block size. A block
  // size beyond what the tables hold would overrun them: the copies stop at the table sizes.
  const int nChannels = GetChannels();
  const int nSubbands = GetSubbands() < MAX_SUBBANDS ? GetSubbands() : MAX_SUBBANDS;
  if (pKeep) {
    for (int ch = 0; ch < nChannels; ++ch) m_fKeep[ch] = pKeep[ch];
  }
  if (pPrecision) {
    // Colour carries two packed rows, one for channel 0 and one shared by channels 1 and 2; grey
    // carries one.
    const int nRows = nChannels == 3 ? 2 : 1;
    for (int row = 0; row < nRows; ++row)
      std::memcpy(m_Precision[row], pPrecision + row * nSubbands, static_cast<size_t>(nSubbands));
  }
  const size_t nRanges = static_cast<size_t>(nChannels * nSubbands) * sizeof(float);
  if (pMin) std::memcpy(m_fMin, pMin, nRanges);
  if (pMax) std::memcpy(m_fMax, pMax, nRanges);
}

void CWavImg::Init(BYTE bScanRange, int nColorMode, int nWidth, int nHeight, int nSampleMode,
                   int nBlockSize, int nLevels, int nWavelet, const float* pKeep,
                   int nEntropySchema, const BYTE* pPrecision, const float* pMin,
                   const float* pMax) {
  m_nColorMode = nColorMode;
  m_nWidth = nWidth;
  m_nHeight = nHeight;
  SetOptions(bScanRange, nSampleMode, nBlockSize, nLevels, nWavelet, pKeep, nEntropySchema,
             pPrecision, pMin, pMax);
}

// The self check matters because memcpy on overlapping buffers is undefined.
CWavImg& CWavImg::CopyFrom(const CWavImg& other) {
  if (this == &other) return *this;
  m_nColorMode = other.m_nColorMode;
  m_nWidth = other.m_nWidth;
  m_nHeight = other.m_nHeight;
  m_nSampleMode = other.m_nSampleMode;
  m_nBlockSize = other.m_nBlockSize;
  m_nLevels = other.m_nLevels;
  m_nWavelet = other.m_nWavelet;
  m_nEntropySchema = other.m_nEntropySchema;
  std::memcpy(m_Precision, other.m_Precision, sizeof(m_Precision));
  std::memcpy(m_fKeep, other.m_fKeep, sizeof(m_fKeep));
  m_bScanRange = other.m_bScanRange;
  std::memcpy(m_fMin, other.m_fMin, sizeof(m_fMin));
  std::memcpy(m_fMax, other.m_fMax, sizeof(m_fMax));
  return *this;
}

void CWavImg::CopyTo(CWavImg& other) const { other.CopyFrom(*this); }

// The checks run in order, and the first that fails returns false.
bool CWavImg::IsRunnable() const {
  if (m_nColorMode != CM_GRAY && m_nColorMode != CM_COLOR) return false;
  if (m_nWidth <= 0 || m_nHeight <= 0) return false;
  if (m_nSampleMode < SM_H1V1 || m_nSampleMode > SM_H2V2) return false;
  if (m_nWavelet < WT_STD_HAAR || m_nWavelet > WT_DAUB8) return false;
  if (m_nEntropySchema < ES_ONE_STEP || m_nEntropySchema > ES_BY_SUBBAND_SPACE) return false;
  if (m_nLevels != 4) return false;
  if (m_nBlockSize < 1 || m_nBlockSize > (1 << MAX_BLOCK_LOG2)) return false;
  // A power of two has a single bit set: 64 & 63 is 0, but 48 & 47 is 32.
  if ((m_nBlockSize & (m_nBlockSize - 1)) != 0) return false;
  // Every count must stay within int: the planes hold whole blocks.
  long long nTotal = 0;
  for (int ch = 0; ch < GetChannels(); ++ch) {
    long long nAcross =
        (static_cast<long long>(GetPlaneWidth(ch)) + m_nBlockSize - 1) / m_nBlockSize;
    long long nDown =
        (static_cast<long long>(GetPlaneHeight(ch)) + m_nBlockSize - 1) / m_nBlockSize;
    nTotal += nAcross * nDown * m_nBlockSize * m_nBlockSize;
  }
  if (nTotal > 0x7FFFFFFF) return false;
  // A subband without steps has no quantizer.
  for (int ch = 0; ch < GetChannels(); ++ch)
    for (int s = 0; s < GetSubbands(); ++s)
      if (GetPrecision(ch, s) == 0) return false;
  return true;
}

int CWavImg::GetChannels() const { return m_nColorMode == CM_COLOR ? 3 : 1; }

// Chroma is halved across for H2V1 and H2V2, rounding up: width 101 gives (101 + 1) >> 1 = 51. For
// f = 1 the expression leaves the width unchanged.
int CWavImg::GetPlaneWidth(int ch) const {
  int f = (ch != 0 && m_nSampleMode != SM_H1V1) ? 2 : 1;
  return (m_nWidth + f - 1) >> (f - 1);
}

// Only H2V2 halves chroma vertically.
int CWavImg::GetPlaneHeight(int ch) const {
  int f = (ch != 0 && m_nSampleMode == SM_H2V2) ? 2 : 1;
  return (m_nHeight + f - 1) >> (f - 1);
}

// A partial block counts as a whole one: 51 pixels in blocks of 8 gives 7 blocks.
int CWavImg::GetBlocksAcross(int ch) const {
  return (GetPlaneWidth(ch) + m_nBlockSize - 1) / m_nBlockSize;
}

int CWavImg::GetBlocksDown(int ch) const {
  return (GetPlaneHeight(ch) + m_nBlockSize - 1) / m_nBlockSize;
}

int CWavImg::GetBlockCount(int ch) const { return GetBlocksAcross(ch) * GetBlocksDown(ch); }

int CWavImg::GetBlockArea() const { return m_nBlockSize * m_nBlockSize; }

// The + 0.5 rounds away any floating-point error in the logarithm ratio, so 64 gives exactly 6.
int CWavImg::GetBlockLog2() const {
  return static_cast<int>(std::log(static_cast<double>(m_nBlockSize)) / std::log(2.0) + 0.5);
}

int CWavImg::GetSubbands() const { return GetBlockLog2() + 1; }

// Subband 0 is the single coarsest coefficient, and subband s holds 3 x 4^(s - 1). For block 8
// that is 1 + 3 + 12 + 48 = 64, the whole block area.
int CWavImg::GetSubbandSize(int s) const { return s == 0 ? 1 : 3 << (2 * s - 2); }

int CWavImg::GetSubbandLength(int ch, int s) const { return GetSubbandSize(s) * GetBlockCount(ch); }

int CWavImg::GetSubbandTotal(int s) const {
  int nTotal = 0;
  for (int ch = 0; ch < GetChannels(); ++ch) nTotal += GetSubbandLength(ch, s);
  return nTotal;
}

int CWavImg::GetChannelLength(int ch) const {
  int nTotal = 0;
  for (int s = 0; s < GetSubbands(); ++s) nTotal += GetSubbandLength(ch, s);
  return nTotal;
}

int CWavImg::GetTotalLength() const {
  int nTotal = 0;
  for (int ch = 0; ch < GetChannels(); ++ch) nTotal += GetChannelLength(ch);
  return nTotal;
}

// This is the count of entries used in m_fMin and m_fMax, indexed ch x GetSubbands() + s.
int CWavImg::GetRangeCount() const { return GetSubbands() * GetChannels(); }

// Channels 1 and 2 share row 1.
int CWavImg::GetPrecision(int ch, int s) const { return m_Precision[ch == 0 ? 0 : 1][s]; }

// 6 bits gives 63 steps. 0 bits gives 0, which IsRunnable refuses.
int CWavImg::BitsToSteps(int nBits) { return (1 << nBits) - 1; }
