// codec/CCoef.cpp: the coefficient planes: colour conversion and tiling on the way in, the
// wavelet transforms and thresholding in place, chroma restoration and rounding on the way out.
#include "codec/CCoef.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>

#include "codec/coef/CBlockTransform.h"
#include "codec/coef/CKeepThreshold.h"
#include "codec/coef/CPlaneWriter.h"
#include "codec/dsp/PlaneRows.h"
#include "codec/dsp/ThresholdRows.h"
#include "codec/util/CWorkers.h"

#if defined(__SANITIZE_ADDRESS__)
#define ONDREL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ONDREL_ASAN 1
#endif
#endif
#if defined(ONDREL_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// The channels' planes share one block. Under AddressSanitizer a poisoned line after each keeps
// an overrun of one plane into the next visible, as separate blocks would.
#if defined(ONDREL_ASAN)
constexpr std::size_t PLANE_GUARD = 64 / sizeof(float);
void PoisonGuard(float* p) { ASAN_POISON_MEMORY_REGION(p, PLANE_GUARD * sizeof(float)); }
void UnpoisonBlock(void* p, std::size_t nBytes) { ASAN_UNPOISON_MEMORY_REGION(p, nBytes); }
#else
constexpr std::size_t PLANE_GUARD = 0;
void PoisonGuard(float*) {}
void UnpoisonBlock(void*, std::size_t) {}
#endif

// Colour conversion weights (red, green, blue) of Y, Cb and Cr. They are single-precision
// constants, widened to double for the weighted sum.
struct ColorWeights {
  float fRed;
  float fGreen;
  float fBlue;
};
constexpr ColorWeights kWeights[MAX_CHANNELS] = {
    {0.2989f, 0.5866f, 0.1145f},
    {-0.1688f, -0.3312f, 0.5f},
    {0.5f, -0.4184f, -0.0816f},
};

// 1 to 4096, a power of two: the block sides a .let file can carry.
bool IsValidBlockSize(int nBlockSize) {
  return nBlockSize >= 1 && nBlockSize <= (1 << MAX_BLOCK_LOG2) &&
         (nBlockSize & (nBlockSize - 1)) == 0;
}

// The image is the one the settings describe: a grey or colour image of at least one pixel,
// of the settings' size and depth, with a pixel array large enough for its rows.
bool ImageMatches(const CWavImg& settings, const CDib* pDib) {
  if (pDib == nullptr || pDib->GetBits() == nullptr) return false;
  WORD nBits = 0;
  if (settings.m_nColorMode == CM_COLOR) {
    nBits = 24;
  } else if (settings.m_nColorMode == CM_GRAY) {
    nBits = 8;
  } else {
    return false;
  }
  if (pDib->GetBitCount() != nBits) return false;
  if (settings.m_nWidth <= 0 || settings.m_nHeight <= 0) return false;
  if (pDib->GetImageSize() != CSize(settings.m_nWidth, settings.m_nHeight)) return false;
  const std::size_t nNeeded = CPlaneWriter::RowStride(settings.m_nWidth, nBits / 8) *
                              static_cast<std::size_t>(settings.m_nHeight);
  return pDib->GetBitsSize() >= nNeeded;
}

}  // namespace

CCoef::CCoef(CWavImg* pSettings, CDib* pDib, bool bReleaseImage) {
  // A mismatched image or an impossible block size leaves the object without planes; every
  // operation then does nothing.
  if (pSettings == nullptr || !ImageMatches(*pSettings, pDib) ||
      !IsValidBlockSize(pSettings->m_nBlockSize)) {
    return;
  }
  FreePlanes();
  m_pSettings = pSettings;
  if (pSettings->m_nSampleMode == SM_H2V1) {
    m_nHSample = 2;
    m_nVSample = 1;
  } else if (pSettings->m_nSampleMode == SM_H2V2) {
    m_nHSample = 2;
    m_nVSample = 2;
  } else {
    m_nHSample = 1;
    m_nVSample = 1;
  }
  m_pTransform = std::make_unique<CBlockTransform>(pSettings);
  AllocPlanes();
  if (pSettings->m_bScanRange) {
    if (bReleaseImage) {
      LoadImageReleasing(pDib);
    } else {
      LoadImage(pDib);
    }
  }
}

CCoef::~CCoef() { FreePlanes(); }

void CCoef::FreePlanes() {
  DropPlanes();
  m_pTransform.reset();
  m_nHSample = 1;
  m_nVSample = 1;
  m_pSettings = nullptr;
}

void CCoef::FreePlane(int ch) {
  if (ch < 0 || ch >= MAX_CHANNELS) return;
  float* const pStore = m_pStore[ch];
  const std::size_t nBytes = m_nStoreSize[ch] * sizeof(float);
  m_pPlane[ch] = nullptr;
  std::vector<float*>().swap(m_blocks[ch]);
  m_pStore[ch] = nullptr;
  m_nStoreSize[ch] = 0;
  if (std::all_of(m_pStore, m_pStore + MAX_CHANNELS, [](const float* p) { return p == nullptr; })) {
    UnpoisonBlock(m_store.Get(), m_store.GetSize());
    m_store.Reset();
    return;
  }
  // The channels share one block, which goes with the last of them; until then the pages that
  // held this channel alone go back now.
  if (pStore != nullptr) CPageBuffer::ReleasePages(pStore, nBytes);
}

void CCoef::DropPlanes() {
  for (int ch = 0; ch < MAX_CHANNELS; ++ch) {
    m_pPlane[ch] = nullptr;
    std::vector<float*>().swap(m_blocks[ch]);
    m_pStore[ch] = nullptr;
    m_nStoreSize[ch] = 0;
  }
  // Whole, so that the next planes (of the next file, say) find its pages still mapped.
  UnpoisonBlock(m_store.Get(), m_store.GetSize());
  m_store.Reset();
}

void CCoef::AllocPlanes() {
  DropPlanes();
  if (m_pSettings == nullptr) return;
  const int nChannels = m_pSettings->GetChannels();

  // Counted in size_t so that a huge image cannot wrap; the later stages count a channel's
  // coefficients in int, so a channel is limited to INT_MAX of them.
  const std::size_t nSide = static_cast<std::size_t>(m_pSettings->m_nBlockSize);
  const std::size_t nArea = nSide * nSide;
  std::size_t nBlocks[MAX_CHANNELS] = {0, 0, 0};
  for (int ch = 0; ch < nChannels; ++ch) {
    const std::size_t nAcross = static_cast<std::size_t>(m_pSettings->GetBlocksAcross(ch));
    const std::size_t nDown = static_cast<std::size_t>(m_pSettings->GetBlocksDown(ch));
    if (nAcross == 0 || nDown == 0) return;
    if (nAcross > INT_MAX / nDown) throw std::bad_alloc();
    nBlocks[ch] = nAcross * nDown;
    if (nBlocks[ch] > INT_MAX / nArea) throw std::bad_alloc();
  }

  // One block for all channels, chroma first: a decoder working a band at a time touches only
  // the first rows of each plane, which then share the block's first pages. Each channel starts
  // on a cache line. A decoder's planes are zero-filled, so that a plane a decoder leaves partly
  // unfilled still gives the same reconstruction on every run; a compression loads every sample
  // right after, so it skips the fill. A large block comes zeroed from the system and is not
  // touched here: its pages are faulted in by the stages' parallel writes.
  constexpr std::size_t LINE = 64 / sizeof(float);
  const int order[MAX_CHANNELS] = {1, 2, 0};
  std::size_t nOffset[MAX_CHANNELS] = {0, 0, 0};
  std::size_t nLines[MAX_CHANNELS] = {0, 0, 0};  // each channel's floats in whole cache lines
  std::size_t nTotal = 0;
  for (int ch : order) {
    if (ch >= nChannels) continue;
    nOffset[ch] = nTotal;
    nLines[ch] = (nBlocks[ch] * nArea + LINE - 1) / LINE * LINE;
    nTotal += nLines[ch] + PLANE_GUARD;
  }
  m_store = CPageBuffer(nTotal * sizeof(float), !m_pSettings->m_bScanRange);
  for (int ch = 0; ch < nChannels; ++ch) {
    m_pStore[ch] = m_store.As<float>() + nOffset[ch];
    if (PLANE_GUARD > 0) PoisonGuard(m_pStore[ch] + nLines[ch]);
    m_nStoreSize[ch] = nBlocks[ch] * nArea;
    m_blocks[ch].resize(nBlocks[ch]);
    for (std::size_t k = 0; k < nBlocks[ch]; ++k) m_blocks[ch][k] = m_pStore[ch] + k * nArea;
    m_pPlane[ch] = m_blocks[ch].data();
  }
}

void CCoef::SetBlockRowMemory(int ch, int nRow, float* pRow) {
  if (m_pSettings == nullptr || ch < 0 || ch >= MAX_CHANNELS || m_pPlane[ch] == nullptr ||
      pRow == nullptr || nRow < 0 || nRow >= m_pSettings->GetBlocksDown(ch)) {
    return;
  }
  const std::size_t nAcross = static_cast<std::size_t>(m_pSettings->GetBlocksAcross(ch));
  const std::size_t nArea = static_cast<std::size_t>(m_pSettings->GetBlockArea());
  for (std::size_t bx = 0; bx < nAcross; ++bx)
    m_blocks[ch][static_cast<std::size_t>(nRow) * nAcross + bx] = pRow + bx * nArea;
}

void CCoef::LoadImage(const CDib* pDib) { LoadBands(pDib, nullptr); }

void CCoef::LoadImageReleasing(CDib* pDib) { LoadBands(pDib, pDib); }

void CCoef::LoadBands(const CDib* pDib, CDib* pRelease) {
  if (m_pSettings == nullptr || !HasPlanes() || !ImageMatches(*m_pSettings, pDib)) return;
  const CWavImg& s = *m_pSettings;
  const int nChannels = s.GetChannels();
  std::function<void(int)> loaders[MAX_CHANNELS];
  for (int ch = 0; ch < nChannels; ++ch) {
    if (m_pPlane[ch] == nullptr) return;
    loaders[ch] = BlockLoader(pDib, ch);
  }
  // A band is one block row of the planes with the fewest rows (the chroma planes when
  // subsampled vertically): nStep image rows, which hold every pixel that its blocks and the
  // luma blocks beside them read, and nothing else reads.
  const int nVMax = nChannels == 3 ? m_nVSample : 1;
  const int B = s.m_nBlockSize;
  const int nStep = B * nVMax;
  const std::size_t nStride = CPlaneWriter::RowStride(s.m_nWidth, nChannels);
  std::vector<std::pair<int, int>> blocks;  // (channel, block) of one band
  for (int nTop = 0; nTop < s.m_nHeight; nTop += nStep) {
    const int nBand = nTop / nStep;
    blocks.clear();
    for (int ch = 0; ch < nChannels; ++ch) {
      const int nV = ch == 0 ? nVMax : 1;  // block rows of this channel in the band
      const int nAcross = s.GetBlocksAcross(ch);
      const int nDown = s.GetBlocksDown(ch);
      for (int r = nBand * nV; r < std::min(nDown, (nBand + 1) * nV); ++r)
        for (int bx = 0; bx < nAcross; ++bx) blocks.emplace_back(ch, r * nAcross + bx);
    }
    CWorkers::ParallelFor(
        static_cast<int>(blocks.size()),
        [&](int i) {
          const std::pair<int, int>& b = blocks[static_cast<std::size_t>(i)];
          loaders[b.first](b.second);
        },
        BlockGrain());
    if (pRelease == nullptr) continue;
    // The rows loaded so far lie together at the end of the bitmap (bottom-up).
    const int nBottom = std::min(s.m_nHeight, nTop + nStep);
    CPageBuffer::ReleasePages(
        pRelease->GetBits() + static_cast<std::size_t>(s.m_nHeight - nBottom) * nStride,
        static_cast<std::size_t>(nBottom) * nStride);
  }
}

void CCoef::LoadChannel(const CDib* pDib, int ch) {
  if (m_pSettings == nullptr || ch < 0 || ch >= MAX_CHANNELS || m_pPlane[ch] == nullptr ||
      !ImageMatches(*m_pSettings, pDib)) {
    return;
  }
  // Every block reads its own pixels: the blocks load in parallel.
  CWorkers::ParallelFor(static_cast<int>(m_blocks[ch].size()), BlockLoader(pDib, ch), BlockGrain());
}

std::function<void(int)> CCoef::BlockLoader(const CDib* pDib, int ch) const {
  const CWavImg& s = *m_pSettings;
  const int hs = ch == 0 ? 1 : m_nHSample;
  const int vs = ch == 0 ? 1 : m_nVSample;
  const bool bColor = s.m_nColorMode == CM_COLOR;
  const int nBytesPerPixel = s.GetChannels();
  const std::size_t nStride = CPlaneWriter::RowStride(s.m_nWidth, nBytesPerPixel);
  // Image rows count from the top; the bitmap holds them bottom-up.
  const BYTE* pTopRow = pDib->GetBits() + static_cast<std::size_t>(s.m_nHeight - 1) * nStride;

  const int B = s.m_nBlockSize;
  const int nPlaneWidth = s.GetPlaneWidth(ch);
  const int nPlaneHeight = s.GetPlaneHeight(ch);
  const int nAcross = s.GetBlocksAcross(ch);
  const int nBlocks = static_cast<int>(m_blocks[ch].size());
  // Valid columns of the last block column and rows of the last block row; the rest of those
  // blocks repeats the plane's last column and row.
  const int nLastWidth = nPlaneWidth % B == 0 ? B : nPlaneWidth % B;
  const int nLastHeight = nPlaneHeight % B == 0 ? B : nPlaneHeight % B;
  const ColorWeights w = kWeights[ch];

  // The three products of the weighted sum for every byte value, as the sum would compute them
  // (the byte widened to double times the weight widened to double).
  auto pProducts = std::make_shared<dsp::PlaneProducts>();
  dsp::MakePlaneProducts(w.fBlue, w.fGreen, w.fRed, pProducts.get());
  const std::size_t nPixelStep = static_cast<std::size_t>(hs) * static_cast<std::size_t>(nBytesPerPixel);
  const dsp::PlaneRowKernels& load = dsp::GetPlaneRowKernels();

  float* const* pPlane = m_pPlane[ch];
  return [=](int k) {
    float* pBlock = pPlane[k];
    const bool bLastRow = k >= nBlocks - nAcross;
    const bool bLastCol = (k + 1) % nAcross == 0;
    const int nTop = (k / nAcross) * B;
    const int nLeft = (k % nAcross) * B;
    const int nRows = bLastRow ? nLastHeight : B;
    const int nCols = bLastCol ? nLastWidth : B;
    for (int i = 0; i < nRows; ++i) {
      const BYTE* pPixel = pTopRow - static_cast<std::size_t>((nTop + i) * vs) * nStride +
                           static_cast<std::size_t>(nLeft) * nPixelStep;
      float* pOut = pBlock + static_cast<std::size_t>(i) * B;
      if (bColor) {
        load.pLoadColor(pPixel, nPixelStep, *pProducts, pOut, nCols);
      } else {
        load.pLoadGray(pPixel, nPixelStep, pOut, nCols);
      }
      // Past the plane's last column the block repeats it.
      for (int j = nCols; j < B; ++j) pOut[j] = pOut[nCols - 1];
    }
    // Past the plane's last row the block repeats it.
    for (int i = nRows; i < B; ++i)
      std::memcpy(pBlock + static_cast<std::size_t>(i) * B,
                  pBlock + static_cast<std::size_t>(nRows - 1) * B, sizeof(float) * B);
  };
}

void CCoef::StoreImage(CDib* pDib) const { Store(pDib, false); }

void CCoef::StoreImageReleasing(CDib* pDib) { Store(pDib, true); }

void CCoef::StoreImageReleasing(CDib* pDib, const std::function<bool(int)>& prepare) {
  Store(pDib, true, &prepare);
}

void CCoef::ReleaseBlockRows(int ch, int nRows) const {
  if (nRows <= 0 || m_pSettings == nullptr) return;
  const std::size_t nRow = static_cast<std::size_t>(m_pSettings->GetBlocksAcross(ch)) *
                           static_cast<std::size_t>(m_pSettings->GetBlockArea());
  CPageBuffer::ReleasePages(m_pStore[ch],
                            static_cast<std::size_t>(nRows) * nRow * sizeof(float));
}

void CCoef::Store(CDib* pDib, bool bRelease, const std::function<bool(int)>* pPrepare) const {
  if (m_pSettings == nullptr || !HasPlanes() || !ImageMatches(*m_pSettings, pDib)) return;
  const CWavImg& s = *m_pSettings;
  const bool bColor = s.m_nColorMode == CM_COLOR;
  if (bColor && (m_pPlane[1] == nullptr || m_pPlane[2] == nullptr)) return;
  const CPlaneWriter writer(s, m_pPlane, m_nHSample, m_nVSample);
  writer.Write(
      pDib, bRelease, [this](int ch, int nRows) { ReleaseBlockRows(ch, nRows); }, pPrepare);
}

void CCoef::SetWavelet(int nType) {
  if (m_pTransform) m_pTransform->SetWavelet(nType);
}

int CCoef::GetTaps() const { return m_pTransform ? m_pTransform->GetTaps() : 0; }

void CCoef::Forward() {
  if (m_pSettings == nullptr || GetTaps() == 0) return;
  const bool bSeparable = m_pSettings->m_nWavelet != WT_NONSTD_HAAR;
  RunOnBlocks(AllBlocks(), bSeparable ? &CCoef::ForwardBlockStd : &CCoef::ForwardBlockNonStd);
}

void CCoef::Inverse() {
  if (m_pSettings == nullptr) return;
  SetWavelet(m_pSettings->m_nWavelet);
  if (GetTaps() == 0) return;
  const bool bSeparable = m_pSettings->m_nWavelet != WT_NONSTD_HAAR;
  RunOnBlocks(AllBlocks(), bSeparable ? &CCoef::InverseBlockStd : &CCoef::InverseBlockNonStd);
}

// Every block of every channel transforms on its own, so all of them share one parallel loop.
std::vector<float*> CCoef::AllBlocks() const {
  std::vector<float*> blocks;
  for (int ch = 0; ch < m_pSettings->GetChannels(); ++ch)
    blocks.insert(blocks.end(), m_blocks[ch].begin(), m_blocks[ch].end());
  return blocks;
}

void CCoef::RunOnBlocks(const std::vector<float*>& blocks, void (CCoef::*pStep)(float*)) {
  CWorkers::ParallelFor(
      static_cast<int>(blocks.size()),
      [&](int k) { (this->*pStep)(blocks[static_cast<std::size_t>(k)]); }, BlockGrain());
}

int CCoef::BlockGrain() const {
  // Small blocks are handed out several at a time, so that a worker takes about 4096 samples.
  const int nArea = m_pSettings == nullptr ? 1 : m_pSettings->GetBlockArea();
  return std::max(1, 4096 / std::max(1, nArea));
}

void CCoef::ForwardChannel(int ch, bool bSeparable) {
  if (ch < 0 || ch >= MAX_CHANNELS || m_pPlane[ch] == nullptr) return;
  RunOnBlocks(m_blocks[ch], bSeparable ? &CCoef::ForwardBlockStd : &CCoef::ForwardBlockNonStd);
}

void CCoef::InverseChannel(int ch, bool bSeparable) {
  if (ch < 0 || ch >= MAX_CHANNELS || m_pPlane[ch] == nullptr) return;
  RunOnBlocks(m_blocks[ch], bSeparable ? &CCoef::InverseBlockStd : &CCoef::InverseBlockNonStd);
}

void CCoef::ForwardBlockStd(float* pBlock) {
  if (m_pTransform) m_pTransform->ForwardBlockStd(pBlock);
}

void CCoef::InverseBlockStd(float* pBlock) {
  if (m_pTransform) m_pTransform->InverseBlockStd(pBlock);
}

void CCoef::ForwardBlockNonStd(float* pBlock) {
  if (m_pTransform) m_pTransform->ForwardBlockNonStd(pBlock);
}

void CCoef::InverseBlockNonStd(float* pBlock) {
  if (m_pTransform) m_pTransform->InverseBlockNonStd(pBlock);
}

void CCoef::ForwardLine(float* p, int nStep) {
  if (m_pTransform) m_pTransform->ForwardLine(p, nStep);
}

void CCoef::InverseLine(float* p, int nStep) {
  if (m_pTransform) m_pTransform->InverseLine(p, nStep);
}

void CCoef::AnalysisStep(float* p, int nStep, int n) {
  if (m_pTransform) m_pTransform->AnalysisStep(p, nStep, n);
}

void CCoef::SynthesisStep(float* p, int nStep, int n) {
  if (m_pTransform) m_pTransform->SynthesisStep(p, nStep, n);
}

float CCoef::ComputeThreshold(int ch, float fKeep) const {
  if (fKeep >= 100.0f) return THRESHOLD_HIGH;
  if (fKeep <= 0.0f) return THRESHOLD_LOW;
  if (ch < 0 || ch >= MAX_CHANNELS || m_pPlane[ch] == nullptr || m_nStoreSize[ch] == 0) {
    return THRESHOLD_LOW;
  }
  const std::size_t nBlocks = m_blocks[ch].size();
  const std::size_t nArea = m_nStoreSize[ch] / nBlocks;
  std::vector<CKeepThreshold::SPAN> spans(nBlocks);
  for (std::size_t k = 0; k < nBlocks; ++k) spans[k] = {m_pPlane[ch][k], nArea};
  return CKeepThreshold::Select(spans, CKeepThreshold::KeepIndex(nBlocks * nArea, fKeep));
}

float CCoef::Threshold(int ch, float fKeep) {
  if (fKeep >= 100.0f) return THRESHOLD_LOW;
  if (ch < 0 || ch >= MAX_CHANNELS || m_pPlane[ch] == nullptr || m_nStoreSize[ch] == 0) {
    return THRESHOLD_LOW;
  }
  const float t = fKeep <= 0.0f ? THRESHOLD_CLEAR_ALL : ComputeThreshold(ch, fKeep);
  const std::size_t nBlocks = m_blocks[ch].size();
  const std::size_t nArea = m_nStoreSize[ch] / nBlocks;
  const dsp::ThresholdKernels& zero = dsp::GetThresholdKernels();
  CWorkers::ParallelFor(
      static_cast<int>(nBlocks),
      // Ties with the threshold are cleared too; -0.0 becomes +0.0. Every threshold that gets
      // here is >= 0.
      [&](int k) { zero.pZeroAtMost(m_pPlane[ch][k], nArea, t); }, BlockGrain());
  return t;
}

double CCoef::GetZeroFraction(int ch) const {
  if (ch < 0 || ch >= MAX_CHANNELS || m_pPlane[ch] == nullptr || m_nStoreSize[ch] == 0) return 0.0;
  const std::size_t nBlocks = m_blocks[ch].size();
  const std::size_t nArea = m_nStoreSize[ch] / nBlocks;
  std::size_t nZeros = 0;
  for (std::size_t k = 0; k < nBlocks; ++k) {
    const float* pBlock = m_pPlane[ch][k];
    for (std::size_t i = 0; i < nArea; ++i) nZeros += pBlock[i] == 0.0f ? 1 : 0;
  }
  return static_cast<double>(nZeros) / static_cast<double>(nBlocks * nArea);
}
