// codec/coef/CBlockTransform.cpp: the wavelet filters of CCoef's blocks: taps, the separable and
// the non-separable decomposition of one block, and single lines and steps.
#include "codec/coef/CBlockTransform.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "codec/coef/WaveletTaps.h"
#include "codec/dsp/WaveletLanes.h"

namespace {

// Lanes processed together; a tile of them for one column step stays in the first-level cache.
constexpr int LANES = 32;

using dsp::WaveletTaps;

// Working memory of one thread for the block transforms: a tile of LANES rows turned into
// lanes, and the extended line of every lane. Kept per thread so that blocks transform in
// parallel without allocating per block.
struct BlockScratch {
  std::vector<float> tile;
  std::vector<float> line;
  void Reserve(int B, int L) {
    const std::size_t nLanes = static_cast<std::size_t>(std::min(B, LANES));
    const std::size_t nTile = static_cast<std::size_t>(B) * nLanes;
    const std::size_t nLine = (static_cast<std::size_t>(B) + static_cast<std::size_t>(L)) * nLanes;
    if (tile.size() < nTile) tile.resize(nTile);
    if (line.size() < nLine) line.resize(nLine);
  }
};

BlockScratch& ThreadScratch(int B, int L) {
  thread_local BlockScratch scratch;
  scratch.Reserve(B, L);
  return scratch;
}

// Applies fn to the first nLines rows of a block (row stride B), nLen samples each, as lanes:
// LANES rows at a time are gathered into a tile (sample-major), transformed, and put back.
template <typename Fn>
void RowsAsLanes(float* pBlock, int B, int nLines, int nLen, float* pTile, Fn fn) {
  for (int r0 = 0; r0 < nLines; r0 += LANES) {
    const int W = std::min(LANES, nLines - r0);
    for (int l = 0; l < W; ++l) {
      const float* pRow = pBlock + static_cast<std::size_t>(r0 + l) * B;
      for (int i = 0; i < nLen; ++i) pTile[i * W + l] = pRow[i];
    }
    fn(pTile, static_cast<std::size_t>(W), W);
    for (int l = 0; l < W; ++l) {
      float* pRow = pBlock + static_cast<std::size_t>(r0 + l) * B;
      for (int i = 0; i < nLen; ++i) pRow[i] = pTile[i * W + l];
    }
  }
}

// Applies fn to the first nLines columns of a block in place: the columns already are lanes
// (sample i of column c at i x B + c), LANES of them at a time.
template <typename Fn>
void ColumnsAsLanes(float* pBlock, int B, int nLines, Fn fn) {
  for (int c0 = 0; c0 < nLines; c0 += LANES) {
    const int W = std::min(LANES, nLines - c0);
    fn(pBlock + c0, static_cast<std::size_t>(B), W);
  }
}

}  // namespace

CBlockTransform::CBlockTransform(const CWavImg* pSettings) : m_pSettings(pSettings) {
  const int nBlockSize = pSettings->m_nBlockSize;
  m_fRootBlock = static_cast<float>(std::sqrt(static_cast<double>(nBlockSize)));
  // A step of n samples needs n + L - 2 scratch entries; n never exceeds the block side.
  m_scratch.assign(static_cast<std::size_t>(nBlockSize) + MAX_TAPS, 0.0f);
  SetWavelet(pSettings->m_nWavelet);
}

void CBlockTransform::SetWavelet(int nType) {
  const float* pTaps = nullptr;
  int L = 0;
  switch (nType) {
    case WT_STD_HAAR:
    case WT_NONSTD_HAAR:
      pTaps = kHaarTaps;
      L = 2;
      break;
    case WT_DAUB4:
      pTaps = kDaub4Taps;
      L = 4;
      break;
    case WT_DAUB6:
      pTaps = kDaub6Taps;
      L = 6;
      break;
    case WT_DAUB8:
      pTaps = kDaub8Taps;
      L = 8;
      break;
    default:
      return;
  }
  const float* h = pTaps;
  for (int k = 0; k < L; ++k) {
    m_fLowPass[k] = h[k];
    // g[k] = (-1)^k h[L-1-k]
    m_fHighPass[k] = (k % 2 == 0) ? h[L - 1 - k] : -h[L - 1 - k];
  }
  for (int m = 0; m < L / 2; ++m) {
    m_fSynthEven[2 * m] = h[L - 2 - 2 * m];
    m_fSynthEven[2 * m + 1] = h[2 * m + 1];
    m_fSynthOdd[2 * m] = h[L - 1 - 2 * m];
    m_fSynthOdd[2 * m + 1] = -h[2 * m];
  }
  m_nTaps = L;
}

// Rows first, then columns, each line scaled and decomposed on its own; rows are turned into
// lanes through a tile, columns are lanes in place.
void CBlockTransform::ForwardBlockStd(float* pBlock) const {
  if (m_pSettings == nullptr || m_nTaps == 0) return;
  const int B = m_pSettings->m_nBlockSize;
  const int nLevels = m_pSettings->m_nLevels;
  const WaveletTaps t = GetWaveletTaps();
  BlockScratch& s = ThreadScratch(B, m_nTaps);
  auto line = [&](float* p, std::size_t nStep, int W) {
    dsp::GetWaveletLaneKernels().pForward(p, nStep, B, W, nLevels, m_fRootBlock, t, s.line.data());
  };
  RowsAsLanes(pBlock, B, B, B, s.tile.data(), line);
  ColumnsAsLanes(pBlock, B, B, line);
}

void CBlockTransform::InverseBlockStd(float* pBlock) const {
  if (m_pSettings == nullptr || m_nTaps == 0) return;
  const int B = m_pSettings->m_nBlockSize;
  const int nLevels = m_pSettings->m_nLevels;
  const WaveletTaps t = GetWaveletTaps();
  BlockScratch& s = ThreadScratch(B, m_nTaps);
  auto line = [&](float* p, std::size_t nStep, int W) {
    dsp::GetWaveletLaneKernels().pInverse(p, nStep, B, W, nLevels, m_fRootBlock, t, s.line.data());
  };
  ColumnsAsLanes(pBlock, B, B, line);
  RowsAsLanes(pBlock, B, B, B, s.tile.data(), line);
}

void CBlockTransform::ForwardBlockNonStd(float* pBlock) const {
  if (m_pSettings == nullptr || m_nTaps == 0) return;
  const int B = m_pSettings->m_nBlockSize;
  const float fSide = static_cast<float>(B);
  for (int i = 0; i < B * B; ++i) pBlock[i] = pBlock[i] / fSide;
  const WaveletTaps t = GetWaveletTaps();
  BlockScratch& s = ThreadScratch(B, m_nTaps);
  // Down to n = 2 whatever the level count; a one-sample block has no step at all.
  for (int n = B; n >= 2; n /= 2) {
    auto step = [&](float* p, std::size_t nStep, int W) {
      dsp::GetWaveletLaneKernels().pAnalysis(p, nStep, n, W, t, s.line.data());
    };
    RowsAsLanes(pBlock, B, n, n, s.tile.data(), step);
    ColumnsAsLanes(pBlock, B, n, step);
  }
}

void CBlockTransform::InverseBlockNonStd(float* pBlock) const {
  if (m_pSettings == nullptr || m_nTaps == 0) return;
  const int B = m_pSettings->m_nBlockSize;
  const WaveletTaps t = GetWaveletTaps();
  BlockScratch& s = ThreadScratch(B, m_nTaps);
  for (int n = 2; n <= B; n *= 2) {
    auto step = [&](float* p, std::size_t nStep, int W) {
      dsp::GetWaveletLaneKernels().pSynthesis(p, nStep, n, W, t, s.line.data());
    };
    ColumnsAsLanes(pBlock, B, n, step);
    RowsAsLanes(pBlock, B, n, n, s.tile.data(), step);
  }
  const float fSide = static_cast<float>(B);
  for (int i = 0; i < B * B; ++i) pBlock[i] = pBlock[i] * fSide;
}

void CBlockTransform::ForwardLine(float* p, int nStep) {
  if (m_pSettings == nullptr || m_nTaps == 0) return;
  const int B = m_pSettings->m_nBlockSize;
  if (static_cast<std::size_t>(B) + m_nTaps - 2 > m_scratch.size()) return;
  const WaveletTaps t = GetWaveletTaps();
  dsp::GetWaveletLaneKernels().pForward(p, static_cast<std::size_t>(nStep), B, 1,
                                        m_pSettings->m_nLevels, m_fRootBlock, t, m_scratch.data());
}

void CBlockTransform::InverseLine(float* p, int nStep) {
  if (m_pSettings == nullptr || m_nTaps == 0) return;
  const int B = m_pSettings->m_nBlockSize;
  if (static_cast<std::size_t>(B) + m_nTaps - 2 > m_scratch.size()) return;
  const WaveletTaps t = GetWaveletTaps();
  dsp::GetWaveletLaneKernels().pInverse(p, static_cast<std::size_t>(nStep), B, 1,
                                        m_pSettings->m_nLevels, m_fRootBlock, t, m_scratch.data());
}

// The sums are rounded to float after every term, in the order a = x * h + a; a file's
// coefficients depend on it.
void CBlockTransform::AnalysisStep(float* p, int nStep, int n) {
  const int L = m_nTaps;
  if (L < 2 || n < 2 || static_cast<std::size_t>(n) + L - 2 > m_scratch.size()) return;
  const WaveletTaps t = GetWaveletTaps();
  dsp::GetWaveletLaneKernels().pAnalysis(p, static_cast<std::size_t>(nStep), n, 1, t,
                                         m_scratch.data());
}

void CBlockTransform::SynthesisStep(float* p, int nStep, int n) {
  const int L = m_nTaps;
  if (L < 2 || n < 2 || static_cast<std::size_t>(n) + L - 2 > m_scratch.size()) return;
  const WaveletTaps t = GetWaveletTaps();
  dsp::GetWaveletLaneKernels().pSynthesis(p, static_cast<std::size_t>(nStep), n, 1, t,
                                          m_scratch.data());
}
