// codec/CWavImg.h: the settings of one compression and the geometry every stage agrees on:
// colour mode and size, the user's options, the measured ranges, and every derived count.
#pragma once

#include "image/CDib.h"
#include "platform/Types.h"

// Numeric values of these enumerations are stored in .let files.
enum : int { SM_H1V1 = 0, SM_H2V1 = 1, SM_H2V2 = 2 };
enum : int { WT_STD_HAAR = 0, WT_NONSTD_HAAR = 1, WT_DAUB4 = 2, WT_DAUB6 = 3, WT_DAUB8 = 4 };
enum : int { ES_ONE_STEP = 0, ES_BY_SUBBAND = 1, ES_BY_SUBBAND_SPACE = 2 };

constexpr int MAX_CHANNELS = 3;
constexpr int MAX_BLOCK_LOG2 = 12;                       // a .let file carries blocks up to 4096
constexpr int MAX_SUBBANDS = MAX_BLOCK_LOG2 + 1;         // 13
constexpr int MAX_RANGES = MAX_CHANNELS * MAX_SUBBANDS;  // 39
constexpr int PRECISION_ROW = 24;

class CWavImg {
 public:
  CWavImg();
  virtual ~CWavImg();
  CWavImg(const CWavImg& other);
  CWavImg& operator=(const CWavImg& other);

  // Colour mode CM_NONE, size 0 x 0 and the cleared option set; leaves the range tables.
  void Clear();
  // The program's default options; leaves colour mode, size and the range tables.
  void SetDefaultOptions();
  // Colour mode and size from the image.
  void SetImage(const CDib& dib);
  // Stores the scalars, then fills each array whose argument is not null (packed as described
  // with each array below, counted with the new block size and the held colour mode).
  void SetOptions(BYTE bScanRange, int nSampleMode, int nBlockSize, int nLevels, int nWavelet,
                  const float* pKeep, int nEntropySchema, const BYTE* pPrecision, const float* pMin,
                  const float* pMax);
  void Init(BYTE bScanRange, int nColorMode, int nWidth, int nHeight, int nSampleMode,
            int nBlockSize, int nLevels, int nWavelet, const float* pKeep, int nEntropySchema,
            const BYTE* pPrecision, const float* pMin, const float* pMax);
  CWavImg& CopyFrom(const CWavImg& other);
  void CopyTo(CWavImg& other) const;

  // TRUE when the fields describe something the codec can run: a grey or colour image of at
  // least one pixel, enumerations in range, a power-of-two block of 1 to 4096 and at least one
  // step in every precision in use. The stages rely on this; Compress and Decompress check it.
  bool IsRunnable() const;

  int GetChannels() const;
  int GetPlaneWidth(int ch) const;
  int GetPlaneHeight(int ch) const;
  int GetBlocksAcross(int ch) const;
  int GetBlocksDown(int ch) const;
  int GetBlockCount(int ch) const;
  int GetBlockArea() const;
  int GetBlockLog2() const;
  int GetSubbands() const;
  int GetSubbandSize(int s) const;
  int GetSubbandLength(int ch, int s) const;
  int GetSubbandTotal(int s) const;
  int GetChannelLength(int ch) const;
  int GetTotalLength() const;
  int GetRangeCount() const;
  int GetPrecision(int ch, int s) const;
  static int BitsToSteps(int nBits);

  int m_nColorMode;
  int m_nWidth;
  int m_nHeight;
  int m_nSampleMode;
  int m_nBlockSize;
  int m_nLevels;
  int m_nWavelet;
  int m_nEntropySchema;
  // Steps per subband: row 0 for channel 0, row 1 for channels 1 and 2. b bits = 2^b - 1 steps.
  BYTE m_Precision[2][PRECISION_ROW];
  // Percent of each channel's coefficients kept by thresholding; 100 or more: no thresholding.
  float m_fKeep[MAX_CHANNELS];
  // 1: compressing (measure ranges, collect symbols); 0: decompressing (ranges from a file).
  BYTE m_bScanRange;
  // Range of channel c, subband s at index c x GetSubbands() + s.
  float m_fMin[MAX_RANGES];
  float m_fMax[MAX_RANGES];
};
