// codec/CQuant.cpp: Hilbert reordering, range measuring, the index <-> symbol tables, and the
// uniform quantizer of every (channel, subband).
#include "codec/CQuant.h"

#include <algorithm>
#include <cstddef>

#include "codec/dsp/QuantRows.h"
#include "codec/format/Hilbert.h"
#include "codec/util/CWorkers.h"

namespace {

// Start values of the range measuring: any coefficient replaces them.
constexpr float RANGE_START_MIN = 9999999.0f;
constexpr float RANGE_START_MAX = -9999999.0f;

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

// Calls fn(b, scratch) for blocks 0 .. nBlocks-1 on the workers: the blocks are cut into a few
// consecutive parts per worker, each with its own scratch block of nArea floats.
template <typename Fn>
void ForEachBlock(int nBlocks, size_t nArea, Fn fn) {
  const int nParts = std::min(nBlocks, CWorkers::GetCount() * 4);
  CWorkers::ParallelFor(nParts, [&](int nPart) {
    std::vector<float> scratch(nArea);
    const int bFrom = static_cast<int>(static_cast<long long>(nBlocks) * nPart / nParts);
    const int bTo = static_cast<int>(static_cast<long long>(nBlocks) * (nPart + 1) / nParts);
    for (int b = bFrom; b < bTo; ++b) fn(b, scratch.data());
  });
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
  if (bScan) ScanAndMeasure();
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
    ForEachBlock(m_pWavImg->GetBlockCount(ch), nArea, [&](int b, float* pScratch) {
      float* pBlock = m_pPlanes[ch][b];
      // Copied out in memory order and gathered from the copy in cache, as in ScanAndMeasure.
      std::copy(pBlock, pBlock + nArea, pScratch);
      for (size_t p = 0; p < nArea; ++p) pBlock[p] = pScratch[static_cast<size_t>(m_pScan[p])];
    });
  }
}

void CQuant::FromScanOrder() {
  const size_t nArea = m_pScratch.size();
  if (m_pScan.size() != nArea) return;
  for (int ch = 0; ch < m_pWavImg->GetChannels(); ++ch) {
    if (!m_pPlanes[ch]) continue;
    ForEachBlock(m_pWavImg->GetBlockCount(ch), nArea, [&](int b, float* pScratch) {
      float* pBlock = m_pPlanes[ch][b];
      for (size_t p = 0; p < nArea; ++p) pScratch[static_cast<size_t>(m_pScan[p])] = pBlock[p];
      std::copy(pScratch, pScratch + nArea, pBlock);
    });
  }
}

// ToScanOrder and the range measuring in one pass over the blocks. The blocks of a channel are
// cut into consecutive parts, each measured on its own from the start values; the parts are then
// merged in block order with the same comparisons, which gives exactly the ranges one pass over
// all blocks in order gives (the first of equal extremes is kept in both).
void CQuant::ScanAndMeasure() {
  const size_t nArea = m_pScratch.size();
  if (m_pScan.size() != nArea) return;
  const int nSubbands = m_pWavImg->GetSubbands();
  for (int ch = 0; ch < m_pWavImg->GetChannels(); ++ch) {
    if (!m_pPlanes[ch]) continue;
    const int nBlocks = m_pWavImg->GetBlockCount(ch);
    const int nParts = std::min(nBlocks, CWorkers::GetCount() * 4);
    std::vector<float> partMin(static_cast<size_t>(nParts) * nSubbands, RANGE_START_MIN);
    std::vector<float> partMax(static_cast<size_t>(nParts) * nSubbands, RANGE_START_MAX);
    const dsp::QuantRowKernels& measure = dsp::GetQuantRowKernels();
    CWorkers::ParallelFor(nParts, [&](int nPart) {
      std::vector<float> scratch(nArea);
      float* pMin = partMin.data() + static_cast<size_t>(nPart) * nSubbands;
      float* pMax = partMax.data() + static_cast<size_t>(nPart) * nSubbands;
      const int bFrom = static_cast<int>(static_cast<long long>(nBlocks) * nPart / nParts);
      const int bTo = static_cast<int>(static_cast<long long>(nBlocks) * (nPart + 1) / nParts);
      for (int b = bFrom; b < bTo; ++b) {
        float* pBlock = m_pPlanes[ch][b];
        // The block is copied out in memory order, which the processor fetches ahead, and
        // gathered back along the scan from the copy in cache: gathered straight from the plane,
        // every scattered read would wait for memory.
        std::copy(pBlock, pBlock + nArea, scratch.begin());
        for (size_t p = 0; p < nArea; ++p) pBlock[p] = scratch[static_cast<size_t>(m_pScan[p])];
        for (int s = 0; s < nSubbands; ++s) {
          const float* pCoef = pBlock + SubbandStart(s);
          const int nSize = m_pWavImg->GetSubbandSize(s);
          measure.pMeasure(pCoef, static_cast<size_t>(nSize), &pMin[s], &pMax[s]);
        }
      }
    });
    for (int nPart = 0; nPart < nParts; ++nPart) {
      for (int s = 0; s < nSubbands; ++s) {
        QUANTBAND& band = m_pBands[static_cast<size_t>(ch * nSubbands + s)];
        const float fMin = partMin[static_cast<size_t>(nPart) * nSubbands + s];
        const float fMax = partMax[static_cast<size_t>(nPart) * nSubbands + s];
        if (band.fMin > fMin) band.fMin = fMin;
        if (band.fMax < fMax) band.fMax = fMax;
      }
    }
  }
}

void CQuant::BuildTables() {
  // The ranges are measured by now (ScanAndMeasure) or come from the file.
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
  // The index rule and its clamp, which keeps a non-finite value (or a step that overflowed to
  // infinity) from indexing outside the table, live in the kernel.
  const dsp::QuantRowKernels& quant = dsp::GetQuantRowKernels();
  for (int ch = 0; ch < m_pWavImg->GetChannels(); ++ch) {
    if (!m_pPlanes[ch]) continue;
    CWorkers::ParallelFor(
        m_pWavImg->GetBlockCount(ch),
        [&](int b) {
          float* pBlock = m_pPlanes[ch][b];
          for (int s = 0; s < nSubbands; ++s) {
            const QUANTBAND& band = m_pBands[static_cast<size_t>(ch * nSubbands + s)];
            quant.pQuantize(pBlock + SubbandStart(s), static_cast<size_t>(band.nSize), band.fMin,
                            band.fStep, band.wSteps, band.pSymbol.data());
          }
        },
        std::max(1, 4096 / m_pWavImg->GetBlockArea()));
  }
}

std::vector<std::vector<float>> CQuant::GetReconstructionPoints() const {
  std::vector<std::vector<float>> points(m_pBands.size());
  for (size_t r = 0; r < m_pBands.size(); ++r) {
    const QUANTBAND& band = m_pBands[r];
    points[r].resize(static_cast<size_t>(band.wSteps) + 1);
    for (int nSymbol = 0; nSymbol <= band.wSteps; ++nSymbol) {
      const int k = band.pIndex[static_cast<size_t>(nSymbol)];
      points[r][static_cast<size_t>(nSymbol)] =
          static_cast<float>(static_cast<double>(band.fMin) + k * static_cast<double>(band.fStep));
    }
  }
  return points;
}

// The block is dequantized in scan order into the scratch block at its row-major places, which
// is FromScanOrder done in the same pass.
void CQuant::DequantizeBlock(int ch, int b, const std::vector<std::vector<float>>& points,
                             float* pScratch) const {
  if (ch < 0 || ch >= m_pWavImg->GetChannels() || !m_pPlanes[ch]) return;
  const int nSubbands = m_pWavImg->GetSubbands();
  const size_t nArea = m_pScratch.size();
  const bool bReorder = m_pScan.size() == nArea;
  float* pBlock = m_pPlanes[ch][b];
  const dsp::QuantRowKernels& dequant = dsp::GetQuantRowKernels();
  for (int s = 0; s < nSubbands; ++s) {
    const size_t nBand = static_cast<size_t>(ch * nSubbands + s);
    const QUANTBAND& band = m_pBands[nBand];
    const int nStart = SubbandStart(s);
    // A symbol above S can only come from a damaged stream; the kernel takes it as S.
    dequant.pDequantize(pBlock + nStart, static_cast<size_t>(band.nSize), band.wSteps,
                        points[nBand].data(), bReorder ? m_pScan.data() + nStart : nullptr,
                        bReorder ? pScratch : pScratch + nStart);
  }
  std::copy(pScratch, pScratch + nArea, pBlock);
}

void CQuant::Dequantize() {
  const std::vector<std::vector<float>> points = GetReconstructionPoints();
  const size_t nArea = m_pScratch.size();
  for (int ch = 0; ch < m_pWavImg->GetChannels(); ++ch) {
    if (!m_pPlanes[ch]) continue;
    ForEachBlock(m_pWavImg->GetBlockCount(ch), nArea,
                 [&](int b, float* pScratch) { DequantizeBlock(ch, b, points, pScratch); });
  }
}
