// codec/CQuant.h: per-(channel, subband) uniform quantization of the coefficient planes, in
// place, with every block reordered along a Hilbert scan so that its subbands follow one another.
#pragma once

#include <vector>

#include "codec/CCoef.h"
#include "codec/CWavImg.h"

// One (channel, subband): its range, its steps and the index <-> symbol tables.
struct QUANTBAND {
  float fMin = 0.0f;
  float fMax = 0.0f;
  WORD wSteps = 0;  // S; S + 1 reconstruction points fMin + k x fStep, k = 0..S
  int nSize = 0;    // coefficients of this subband in one block
  float fStep = 0.0f;
  std::vector<int> pSymbol;  // quantization index -> symbol, S + 1 entries
  std::vector<int> pIndex;   // symbol -> quantization index, S + 1 entries
};

class CQuant {
 public:
  // Compression (m_bScanRange set): reorders every block into scan order, measures every range
  // and writes the ranges into the settings' m_fMin / m_fMax. Decompression: takes the ranges
  // from the settings and leaves the planes alone. The settings must be runnable.
  CQuant(CWavImg* pWavImg, CCoef* pCoef);
  ~CQuant();
  CQuant(const CQuant&) = delete;
  CQuant& operator=(const CQuant&) = delete;

  // Every coefficient becomes its symbol (an integral float 0..S). Compression only.
  void Quantize();
  // Every symbol becomes its reconstruction point; then every block returns to row-major order.
  // A symbol above S (only a damaged stream can carry one) is taken as S.
  void Dequantize();

  // The reconstruction point of every symbol of every (channel, subband) record, in the record
  // order of GetBand: fMin + k x fStep in double, stored as float, with k = pIndex[symbol]. What
  // Dequantize writes, for a decoder that writes the points itself a band of blocks at a time.
  std::vector<std::vector<float>> GetReconstructionPoints() const;

  float** GetPlane(int ch) const { return m_pPlanes[ch]; }
  const QUANTBAND& GetBand(int ch, int s) const;

  void ToScanOrder();
  void FromScanOrder();

 private:
  // ToScanOrder and the range measuring of every (channel, subband), in one pass.
  void ScanAndMeasure();
  void BuildTables();
  void FreeTables();
  // Dequantize of block b of channel ch alone, with the points and a scratch block of
  // GetBlockArea() floats. Blocks may be dequantized in parallel, each with its own scratch.
  void DequantizeBlock(int ch, int b, const std::vector<std::vector<float>>& points,
                       float* pScratch) const;

  std::vector<QUANTBAND> m_pBands;  // channel-major: record ch x GetSubbands() + s
  float** m_pPlanes[MAX_CHANNELS] = {nullptr, nullptr, nullptr};
  CWavImg* m_pWavImg = nullptr;
  std::vector<int> m_pScan;       // scan position -> row-major index within a block
  std::vector<float> m_pScratch;  // one block
};
