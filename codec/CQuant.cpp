// codec/CQuant.cpp: Hilbert reordering, range measuring, the index <-> symbol tables, and the
// uniform quantizer of every (channel, subband).
#include "codec/CQuant.h"

#include <algorithm>

#include "codec/Hilbert.h"

namespace {

// Start values of the range measuring: any coefficient replaces them.
constexpr float RANGE_START_MIN = 9999999.0f;
constexpr float RANGE_START_MAX = -9999999.0f;

// Scan position of the first coefficient of subband s: 0, then 4^(s-1).
int SubbandStart(int s) { return s == 0 ? 0 : 1 << (2 * s - 2); }

// The index whose reconstruction point lies nearest to 0, or the end of the range nearest to 0.
// Ranges from a damaged file (not finite, or too wide for the arithmetic) can push the
// quotient out of 0..S or make it NaN; it is clamped so that it always indexes the tables.
int ZeroIndex(float fMin, float fMax, int nSteps) {
  if (fMin >= 0.0f) return 0;
  if (!(fMax > 0.0f)) return nSteps;
  double fZero = -static_cast<double>(fMin) * nSteps /
                     (static_cast<double>(fMax) - static_cast<double>(fMin)) +
                 0.5;
  if (!(fZero >= 0.0)) return 0;  // also NaN
  if (fZero >= static_cast<double>(nSteps)) return nSteps;
  return static_cast<int>(fZero);
}

}  // namespace

CQuant::CQuant(CWavImg* pWavImg, CCoef* pCoef) {
  FreeTables();
  m_pWavImg = pWavImg;
  const int nLog2 = m_pWavImg->GetBlockLog2();
  m_pScratch.assign(static_cast<size_t>(m_pWavImg->GetBlockArea()), 0.0f);
  m_pScan = HilbertScan(nLog2);

  const int nChannels = m_pWavImg->GetChannels();
  for (int ch = 0; ch < nChannels; ++ch) m_pPlanes[ch] = pCoef->GetPlane(ch);

  const int nSubbands = m_pWavImg->GetSubbands();
  const bool bScan = m_pWavImg->m_bScanRange != 0;
  m_pBands.resize(static_cast<size_t>(nChannels * nSubbands));
  for (int ch = 0; ch < nChannels; ++ch) {
    for (int s = 0; s < nSubbands; ++s) {
      const int i = ch * nSubbands + s;
      QUANTBAND& band = m_pBands[static_cast<size_t>(i)];
      band.fMin = bScan ? RANGE_START_MIN : m_pWavImg->m_fMin[i];
      band.fMax = bScan ? RANGE_START_MAX : m_pWavImg->m_fMax[i];
      band.fStep = 0.0f;
      band.nSize = m_pWavImg->GetSubbandSize(s);
      band.wSteps = static_cast<WORD>(m_pWavImg->GetPrecision(ch, s));
      band.pSymbol.assign(static_cast<size_t>(band.wSteps) + 1, 0);
      band.pIndex.assign(static_cast<size_t>(band.wSteps) + 1, 0);
    }
  }
  if (bScan) ToScanOrder();
  BuildTables();
}

CQuant::~CQuant() { FreeTables(); }

const QUANTBAND& CQuant::GetBand(int ch, int s) const {
  return m_pBands[static_cast<size_t>(ch * m_pWavImg->GetSubbands() + s)];
}

void CQuant::FreeTables() {
  m_pScratch.clear();
  m_pScan.clear();
  m_pBands.clear();
  for (float**& pPlane : m_pPlanes) pPlane = nullptr;
}

void CQuant::ToScanOrder() {
  const size_t nArea = m_pScratch.size();
  if (m_pScan.size() != nArea) return;
  for (int ch = 0; ch < m_pWavImg->GetChannels(); ++ch) {
    if (!m_pPlanes[ch]) continue;
    for (int b = 0; b < m_pWavImg->GetBlockCount(ch); ++b) {
      float* pBlock = m_pPlanes[ch][b];
      for (size_t p = 0; p < nArea; ++p) m_pScratch[p] = pBlock[m_pScan[p]];
      std::copy(m_pScratch.begin(), m_pScratch.end(), pBlock);
    }
  }
}

void CQuant::FromScanOrder() {
  const size_t nArea = m_pScratch.size();
  if (m_pScan.size() != nArea) return;
  for (int ch = 0; ch < m_pWavImg->GetChannels(); ++ch) {
    if (!m_pPlanes[ch]) continue;
    for (int b = 0; b < m_pWavImg->GetBlockCount(ch); ++b) {
      float* pBlock = m_pPlanes[ch][b];
      for (size_t p = 0; p < nArea; ++p) m_pScratch[static_cast<size_t>(m_pScan[p])] = pBlock[p];
      std::copy(m_pScratch.begin(), m_pScratch.end(), pBlock);
    }
  }
}

void CQuant::BuildTables() {
  const int nChannels = m_pWavImg->GetChannels();
  const int nSubbands = m_pWavImg->GetSubbands();

  if (m_pWavImg->m_bScanRange) {
    // The blocks are in scan order here, so each subband is one run of the block.
    for (int ch = 0; ch < nChannels; ++ch) {
      if (!m_pPlanes[ch]) continue;
      for (int b = 0; b < m_pWavImg->GetBlockCount(ch); ++b) {
        const float* pBlock = m_pPlanes[ch][b];
        for (int s = 0; s < nSubbands; ++s) {
          QUANTBAND& band = m_pBands[static_cast<size_t>(ch * nSubbands + s)];
          const float* pCoef = pBlock + SubbandStart(s);
          for (int i = 0; i < band.nSize; ++i) {
            if (band.fMin > pCoef[i]) band.fMin = pCoef[i];
            if (band.fMax < pCoef[i]) band.fMax = pCoef[i];
          }
        }
      }
    }
  }

  for (QUANTBAND& band : m_pBands) {
    const int nSteps = band.wSteps;
    // A range of no steps gives no meaning to a step; it is refused before any stage is built,
    // and here it just keeps every index at 0.
    band.fStep =
        nSteps == 0
            ? 0.0f
            : static_cast<float>((static_cast<double>(band.fMax) - static_cast<double>(band.fMin)) /
                                 nSteps);
    const int nZero = ZeroIndex(band.fMin, band.fMax, nSteps);

    // Symbols count outward from the zero index, the upper side first in each pass, so that
    // small magnitudes get small symbols.
    band.pSymbol[static_cast<size_t>(nZero)] = 0;
    int nSymbol = 1;
    for (int nUp = nZero + 1, nDown = nZero - 1; nUp <= nSteps || nDown >= 0;) {
      if (nUp <= nSteps) band.pSymbol[static_cast<size_t>(nUp++)] = nSymbol++;
      if (nDown >= 0) band.pSymbol[static_cast<size_t>(nDown--)] = nSymbol++;
    }
    for (int k = 0; k <= nSteps; ++k)
      band.pIndex[static_cast<size_t>(band.pSymbol[static_cast<size_t>(k)])] = k;
  }

  // These are the ranges a .let file stores and a decompression reads back.
  for (int i = 0; i < m_pWavImg->GetRangeCount(); ++i) {
    m_pWavImg->m_fMin[i] = m_pBands[static_cast<size_t>(i)].fMin;
    m_pWavImg->m_fMax[i] = m_pBands[static_cast<size_t>(i)].fMax;
  }
}

void CQuant::Quantize() {
  const int nSubbands = m_pWavImg->GetSubbands();
  for (int ch = 0; ch < m_pWavImg->GetChannels(); ++ch) {
    if (!m_pPlanes[ch]) continue;
    for (int b = 0; b < m_pWavImg->GetBlockCount(ch); ++b) {
      float* pBlock = m_pPlanes[ch][b];
      for (int s = 0; s < nSubbands; ++s) {
        const QUANTBAND& band = m_pBands[static_cast<size_t>(ch * nSubbands + s)];
        const int nSteps = band.wSteps;
        const double fMin = band.fMin;
        const double fStep = band.fStep;
        float* pCoef = pBlock + SubbandStart(s);
        for (int i = 0; i < band.nSize; ++i) {
          int k = 0;
          if (fStep != 0.0) {
            // Within 0..S for measured ranges; the clamp only keeps a non-finite value (or a
            // step that overflowed to infinity) from indexing outside the table.
            double fIndex = (static_cast<double>(pCoef[i]) - fMin) / fStep + 0.5;
            if (fIndex >= static_cast<double>(nSteps))
              k = nSteps;
            else if (fIndex > 0.0)
              k = static_cast<int>(fIndex);
          }
          pCoef[i] = static_cast<float>(band.pSymbol[static_cast<size_t>(k)]);
        }
      }
    }
  }
}

void CQuant::Dequantize() {
  const int nSubbands = m_pWavImg->GetSubbands();
  for (int ch = 0; ch < m_pWavImg->GetChannels(); ++ch) {
    if (!m_pPlanes[ch]) continue;
    for (int b = 0; b < m_pWavImg->GetBlockCount(ch); ++b) {
      float* pBlock = m_pPlanes[ch][b];
      for (int s = 0; s < nSubbands; ++s) {
        const QUANTBAND& band = m_pBands[static_cast<size_t>(ch * nSubbands + s)];
        const int nSteps = band.wSteps;
        float* pCoef = pBlock + SubbandStart(s);
        for (int i = 0; i < band.nSize; ++i) {
          // A symbol above S can only come from a damaged stream; it is taken as S.
          int nSymbol = 0;
          if (pCoef[i] >= static_cast<float>(nSteps))
            nSymbol = nSteps;
          else if (pCoef[i] > 0.0f)
            nSymbol = static_cast<int>(pCoef[i]);
          const int k = band.pIndex[static_cast<size_t>(nSymbol)];
          pCoef[i] = static_cast<float>(static_cast<double>(band.fMin) +
                                        k * static_cast<double>(band.fStep));
        }
      }
    }
  }
  FromScanOrder();
}
