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

#include "codec/util/CWorkers.h"
#include "codec/WaveletTaps.h"
#include "codec/dsp/PixelRows.h"
#include "codec/dsp/PlaneRows.h"
#include "codec/dsp/ThresholdRows.h"
#include "codec/dsp/WaveletLanes.h"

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

int Log2(int nPowerOfTwo) {
  int nLog = 0;
  while ((1 << nLog) < nPowerOfTwo) ++nLog;
  return nLog;
}

// Bytes from one pixel row of the image to the next: rows are padded to 4 bytes.
std::size_t RowStride(int nWidth, int nBytesPerPixel) {
  return (static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nBytesPerPixel) + 3) / 4 * 4;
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
  const std::size_t nNeeded =
      RowStride(settings.m_nWidth, nBits / 8) * static_cast<std::size_t>(settings.m_nHeight);
  return pDib->GetBitsSize() >= nNeeded;
}

// The mean of two chroma samples, rounded to float.
float Average(float fA, float fB) {
  return static_cast<float>((static_cast<double>(fA) + static_cast<double>(fB)) / 2.0);
}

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

// Line buffers of one thread for storing rows, kept for the next image instead of being freed
// and faulted in again for every band.
std::vector<float>& ThreadLines(std::size_t nFloats) {
  thread_local std::vector<float> lines;
  if (lines.size() < nFloats) lines.resize(nFloats);
  return lines;
}

// Bits of a float magnitude: for non-negative floats the unsigned order of the bit patterns is
// the order of the values, so a selection on the bits selects the same value.
std::uint32_t MagnitudeBits(float f) {
  std::uint32_t n;
  std::memcpy(&n, &f, sizeof(n));
  return n & 0x7FFFFFFFu;
}

float FromBits(std::uint32_t n) {
  float f;
  std::memcpy(&f, &n, sizeof(f));
  return f;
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
  const int nBlockSize = pSettings->m_nBlockSize;
  m_fRootBlock = static_cast<float>(std::sqrt(static_cast<double>(nBlockSize)));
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
  // A step of n samples needs n + L - 2 scratch entries; n never exceeds the block side.
  m_scratch.assign(static_cast<std::size_t>(nBlockSize) + MAX_TAPS, 0.0f);
  AllocPlanes();
  SetWavelet(pSettings->m_nWavelet);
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
  std::vector<float>().swap(m_scratch);
  m_nHSample = 1;
  m_nVSample = 1;
  m_fRootBlock = 0.0f;
  m_pSettings = nullptr;
  m_nTaps = 0;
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
  const std::size_t nStride = RowStride(s.m_nWidth, nChannels);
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
  const std::size_t nStride = RowStride(s.m_nWidth, nBytesPerPixel);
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

void CCoef::StoreImageReleasing(CDib* pDib, const std::function<void(int)>& prepare) {
  Store(pDib, true, &prepare);
}

void CCoef::ReleaseBlockRows(int ch, int nRows) const {
  if (nRows <= 0 || m_pSettings == nullptr) return;
  const std::size_t nRow = static_cast<std::size_t>(m_pSettings->GetBlocksAcross(ch)) *
                           static_cast<std::size_t>(m_pSettings->GetBlockArea());
  CPageBuffer::ReleasePages(m_pStore[ch],
                            static_cast<std::size_t>(nRows) * nRow * sizeof(float));
}

void CCoef::Store(CDib* pDib, bool bRelease, const std::function<void(int)>* pPrepare) const {
  if (m_pSettings == nullptr || !HasPlanes() || !ImageMatches(*m_pSettings, pDib)) return;
  const CWavImg& s = *m_pSettings;
  const bool bColor = s.m_nColorMode == CM_COLOR;
  if (bColor && (m_pPlane[1] == nullptr || m_pPlane[2] == nullptr)) return;
  const int nWidth = s.m_nWidth;
  const int nHeight = s.m_nHeight;
  const int nBytesPerPixel = bColor ? 3 : 1;
  const std::size_t nStride = RowStride(nWidth, nBytesPerPixel);
  const std::size_t nRowBytes = static_cast<std::size_t>(nWidth) * nBytesPerPixel;
  BYTE* pBits = pDib->GetBits();
  const int B = s.m_nBlockSize;
  const int nLog2 = Log2(B);

  // Plane row nRow of channel ch gathered from its blocks into one line of nLength samples.
  auto gather = [&](int ch, int nRow, int nLength, float* pLine) {
    const int nAcross = s.GetBlocksAcross(ch);
    float* const* pRowBlocks = m_pPlane[ch] + static_cast<std::size_t>(nRow >> nLog2) * nAcross;
    const std::size_t nOffset = static_cast<std::size_t>(nRow & (B - 1)) * B;
    for (int bx = 0; bx < nAcross; ++bx) {
      const int nCount = std::min(B, nLength - bx * B);
      std::memcpy(pLine + static_cast<std::size_t>(bx) * B, pRowBlocks[bx] + nOffset,
                  sizeof(float) * static_cast<std::size_t>(nCount));
    }
  };

  const dsp::PixelRowKernels& rows = dsp::GetPixelRowKernels();

  // Every image row is written by one worker from the planes alone, so rows are stored in
  // parallel, a band of rows at a time with its own line buffers. Padding bytes are set to 0.
  constexpr int ROW_BAND = 32;
  const int nBands = (nHeight + ROW_BAND - 1) / ROW_BAND;
  // When releasing, the bands are stored a group at a time, top to bottom, and after each group
  // every block row that no later image row reads is given back. Image row y reads luma row y
  // and at most chroma rows up to (y + 1) / vs; so chroma row k is read by no row past
  // k * vs + 1.
  const int nChannels = bColor ? 3 : 1;
  const int nVs = bColor ? m_nVSample : 1;
  // A group is at least a block row of the planes with the fewest rows, and at least two bands
  // for every worker, so that none waits idle at the end of a group of small blocks.
  const int nGroupBands = std::max({1, B * nVs / ROW_BAND, 2 * CWorkers::GetCount()});
  auto runBands = [&](const std::function<void(int)>& band) {
    if (!bRelease) {
      CWorkers::ParallelFor(nBands, band);
      return;
    }
    for (int nFirst = 0; nFirst < nBands; nFirst += nGroupBands) {
      const int nCount = std::min(nGroupBands, nBands - nFirst);
      if (pPrepare) (*pPrepare)(std::min(nHeight, (nFirst + nCount) * ROW_BAND));
      CWorkers::ParallelFor(nCount, [&](int i) { band(nFirst + i); });
      // Planes made ready a band at a time live in memory their preparer hands from row to row.
      if (pPrepare) continue;
      const int nDone = std::min(nHeight, (nFirst + nCount) * ROW_BAND);  // rows written
      for (int ch = 0; ch < nChannels; ++ch) {
        const int nDown = s.GetBlocksDown(ch);
        int nFree = nDown;
        if (nDone < nHeight) {
          nFree = 0;
          if (ch == 0) {
            nFree = nDone / B;
          } else {
            while (nFree < nDown && ((nFree + 1) * B - 1) * nVs + 1 < nDone) ++nFree;
          }
        }
        ReleaseBlockRows(ch, nFree);
      }
    }
  };
  if (!bColor) {
    runBands([&](int nBand) {
      std::vector<float>& luma = ThreadLines(static_cast<std::size_t>(s.GetBlocksAcross(0)) * B);
      for (int y = nBand * ROW_BAND; y < std::min(nHeight, (nBand + 1) * ROW_BAND); ++y) {
        BYTE* pRow = pBits + static_cast<std::size_t>(nHeight - 1 - y) * nStride;
        std::memset(pRow + nRowBytes, 0, nStride - nRowBytes);
        gather(0, y, nWidth, luma.data());
        rows.pStoreGray(luma.data(), pRow, nWidth);
      }
    });
    return;
  }

  const int hs = m_nHSample;
  const int vs = m_nVSample;
  const int nChromaWidth = s.GetPlaneWidth(1);
  // Each pixel takes its chroma by one of four rules, which never overlap:
  //  - the pixels a chroma sample was taken from (column a multiple of hs, row of vs): the sample;
  //  - odd columns of even rows (hs = 2): the mean of the columns left and right (the left one
  //    alone at the last column);
  //  - even columns of odd rows (vs = 2): the mean of the rows above and below (the upper one
  //    alone at the last row);
  //  - odd columns of odd rows: the mean of the rows above and below only.
  runBands([&](int nBand) {
    const std::size_t nLine = static_cast<std::size_t>(s.GetBlocksAcross(0)) * B;
    const std::size_t nChromaLine = static_cast<std::size_t>(s.GetBlocksAcross(1)) * B;
    std::vector<float>& lines = ThreadLines(3 * nLine + 6 * nChromaLine);
    float* pY = lines.data();
    float* pCb = pY + nLine;              // chroma of this row's own samples
    float* pCr = pCb + nChromaLine;
    float* pCbUp = pCr + nChromaLine;     // chroma of the rows above and below
    float* pCrUp = pCbUp + nChromaLine;
    float* pCbDown = pCrUp + nChromaLine;
    float* pCrDown = pCbDown + nChromaLine;
    float* pCbRow = pCrDown + nChromaLine;  // the chroma of each pixel of the row
    float* pCrRow = pCbRow + nLine;
    for (int y = nBand * ROW_BAND; y < std::min(nHeight, (nBand + 1) * ROW_BAND); ++y) {
      BYTE* pRow = pBits + static_cast<std::size_t>(nHeight - 1 - y) * nStride;
      std::memset(pRow + nRowBytes, 0, nStride - nRowBytes);
      gather(0, y, nWidth, pY);
      const bool bOddRow = y % 2 == 1;
      const bool bSampledRow = vs == 1 || !bOddRow;
      if (bSampledRow) {
        gather(1, y / vs, nChromaWidth, pCb);
        gather(2, y / vs, nChromaWidth, pCr);
      }
      if (bOddRow && (hs == 2 || vs == 2)) {
        const int yb = y == nHeight - 1 ? y - 1 : y + 1;
        gather(1, (y - 1) / vs, nChromaWidth, pCbUp);
        gather(2, (y - 1) / vs, nChromaWidth, pCrUp);
        gather(1, yb / vs, nChromaWidth, pCbDown);
        gather(2, yb / vs, nChromaWidth, pCrDown);
      }
      // The chroma of every pixel of the row first, then the pixels two at a time.
      const float* pCbLine = pCbRow;
      const float* pCrLine = pCrRow;
      if (hs == 1 && bSampledRow) {
        pCbLine = pCb;  // every pixel has its own sample
        pCrLine = pCr;
      } else if (bSampledRow && !bOddRow) {
        // Even columns: the sample; odd columns: the mean of the columns left and right.
        for (int c = 0; 2 * c < nWidth; ++c) {
          pCbRow[2 * c] = pCb[c];
          pCrRow[2 * c] = pCr[c];
          if (2 * c + 1 < nWidth) {
            const int cr = 2 * c + 1 == nWidth - 1 ? c : c + 1;
            pCbRow[2 * c + 1] = Average(pCb[c], pCb[cr]);
            pCrRow[2 * c + 1] = Average(pCr[c], pCr[cr]);
          }
        }
      } else if (bSampledRow) {
        // An odd row of h2v1: even columns take the sample, odd ones the mean of the rows above
        // and below.
        for (int c = 0; 2 * c < nWidth; ++c) {
          pCbRow[2 * c] = pCb[c];
          pCrRow[2 * c] = pCr[c];
          if (2 * c + 1 < nWidth) {
            pCbRow[2 * c + 1] = Average(pCbUp[c], pCbDown[c]);
            pCrRow[2 * c + 1] = Average(pCrUp[c], pCrDown[c]);
          }
        }
      } else {
        // An odd row of h2v2: every column takes the mean of the rows above and below.
        for (int c = 0; 2 * c < nWidth; ++c) {
          const float fCb = Average(pCbUp[c], pCbDown[c]);
          const float fCr = Average(pCrUp[c], pCrDown[c]);
          pCbRow[2 * c] = fCb;
          pCrRow[2 * c] = fCr;
          if (2 * c + 1 < nWidth) {
            pCbRow[2 * c + 1] = fCb;
            pCrRow[2 * c + 1] = fCr;
          }
        }
      }
      rows.pStoreColor(pY, pCbLine, pCrLine, pRow, nWidth);
    }
  });
}

void CCoef::SetWavelet(int nType) {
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

void CCoef::Forward() {
  if (m_pSettings == nullptr || m_nTaps == 0) return;
  const bool bSeparable = m_pSettings->m_nWavelet != WT_NONSTD_HAAR;
  RunOnBlocks(AllBlocks(), bSeparable ? &CCoef::ForwardBlockStd : &CCoef::ForwardBlockNonStd);
}

void CCoef::Inverse() {
  if (m_pSettings == nullptr) return;
  SetWavelet(m_pSettings->m_nWavelet);
  if (m_nTaps == 0) return;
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

// Rows first, then columns, each line scaled and decomposed on its own; rows are turned into
// lanes through a tile, columns are lanes in place.
void CCoef::ForwardBlockStd(float* pBlock) {
  if (m_pSettings == nullptr || m_nTaps == 0) return;
  const int B = m_pSettings->m_nBlockSize;
  const int nLevels = m_pSettings->m_nLevels;
  const WaveletTaps t{m_fLowPass, m_fHighPass, m_fSynthEven, m_fSynthOdd, m_nTaps};
  BlockScratch& s = ThreadScratch(B, m_nTaps);
  auto line = [&](float* p, std::size_t nStep, int W) {
    dsp::GetWaveletLaneKernels().pForward(p, nStep, B, W, nLevels, m_fRootBlock, t, s.line.data());
  };
  RowsAsLanes(pBlock, B, B, B, s.tile.data(), line);
  ColumnsAsLanes(pBlock, B, B, line);
}

void CCoef::InverseBlockStd(float* pBlock) {
  if (m_pSettings == nullptr || m_nTaps == 0) return;
  const int B = m_pSettings->m_nBlockSize;
  const int nLevels = m_pSettings->m_nLevels;
  const WaveletTaps t{m_fLowPass, m_fHighPass, m_fSynthEven, m_fSynthOdd, m_nTaps};
  BlockScratch& s = ThreadScratch(B, m_nTaps);
  auto line = [&](float* p, std::size_t nStep, int W) {
    dsp::GetWaveletLaneKernels().pInverse(p, nStep, B, W, nLevels, m_fRootBlock, t, s.line.data());
  };
  ColumnsAsLanes(pBlock, B, B, line);
  RowsAsLanes(pBlock, B, B, B, s.tile.data(), line);
}

void CCoef::ForwardBlockNonStd(float* pBlock) {
  if (m_pSettings == nullptr || m_nTaps == 0) return;
  const int B = m_pSettings->m_nBlockSize;
  const float fSide = static_cast<float>(B);
  for (int i = 0; i < B * B; ++i) pBlock[i] = pBlock[i] / fSide;
  const WaveletTaps t{m_fLowPass, m_fHighPass, m_fSynthEven, m_fSynthOdd, m_nTaps};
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

void CCoef::InverseBlockNonStd(float* pBlock) {
  if (m_pSettings == nullptr || m_nTaps == 0) return;
  const int B = m_pSettings->m_nBlockSize;
  const WaveletTaps t{m_fLowPass, m_fHighPass, m_fSynthEven, m_fSynthOdd, m_nTaps};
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

void CCoef::ForwardLine(float* p, int nStep) {
  if (m_pSettings == nullptr || m_nTaps == 0) return;
  const int B = m_pSettings->m_nBlockSize;
  if (static_cast<std::size_t>(B) + m_nTaps - 2 > m_scratch.size()) return;
  const WaveletTaps t{m_fLowPass, m_fHighPass, m_fSynthEven, m_fSynthOdd, m_nTaps};
  dsp::GetWaveletLaneKernels().pForward(p, static_cast<std::size_t>(nStep), B, 1,
                                        m_pSettings->m_nLevels, m_fRootBlock, t, m_scratch.data());
}

void CCoef::InverseLine(float* p, int nStep) {
  if (m_pSettings == nullptr || m_nTaps == 0) return;
  const int B = m_pSettings->m_nBlockSize;
  if (static_cast<std::size_t>(B) + m_nTaps - 2 > m_scratch.size()) return;
  const WaveletTaps t{m_fLowPass, m_fHighPass, m_fSynthEven, m_fSynthOdd, m_nTaps};
  dsp::GetWaveletLaneKernels().pInverse(p, static_cast<std::size_t>(nStep), B, 1,
                                        m_pSettings->m_nLevels, m_fRootBlock, t, m_scratch.data());
}

// The sums are rounded to float after every term, in the order a = x * h + a; a file's
// coefficients depend on it.
void CCoef::AnalysisStep(float* p, int nStep, int n) {
  const int L = m_nTaps;
  if (L < 2 || n < 2 || static_cast<std::size_t>(n) + L - 2 > m_scratch.size()) return;
  const WaveletTaps t{m_fLowPass, m_fHighPass, m_fSynthEven, m_fSynthOdd, m_nTaps};
  dsp::GetWaveletLaneKernels().pAnalysis(p, static_cast<std::size_t>(nStep), n, 1, t,
                                         m_scratch.data());
}

void CCoef::SynthesisStep(float* p, int nStep, int n) {
  const int L = m_nTaps;
  if (L < 2 || n < 2 || static_cast<std::size_t>(n) + L - 2 > m_scratch.size()) return;
  const WaveletTaps t{m_fLowPass, m_fHighPass, m_fSynthEven, m_fSynthOdd, m_nTaps};
  dsp::GetWaveletLaneKernels().pSynthesis(p, static_cast<std::size_t>(nStep), n, 1, t,
                                          m_scratch.data());
}

float CCoef::ComputeThreshold(int ch, float fKeep) const {
  if (fKeep >= 100.0f) return THRESHOLD_HIGH;
  if (fKeep <= 0.0f) return THRESHOLD_LOW;
  if (ch < 0 || ch >= MAX_CHANNELS || m_pPlane[ch] == nullptr || m_nStoreSize[ch] == 0) {
    return THRESHOLD_LOW;
  }
  const std::size_t nBlocks = m_blocks[ch].size();
  const std::size_t nArea = m_nStoreSize[ch] / nBlocks;
  const std::size_t n = nBlocks * nArea;
  // Evaluated in double, then truncated toward zero; for 0 < fKeep < 100 it lies in 0..n-1,
  // and the clamp only guards the conversion.
  const double dIndex = static_cast<double>(n) * (1.0 - static_cast<double>(fKeep) / 100.0) - 1.0;
  std::size_t nIndex = 0;
  if (dIndex >= 1.0) {
    nIndex = dIndex >= static_cast<double>(n - 1) ? n - 1 : static_cast<std::size_t>(dIndex);
  }

  // The value an ascending sort puts at nIndex, found without sorting or copying: a radix
  // select on the magnitudes' bit patterns (31 bits, most significant digit first). Each pass
  // counts, among the magnitudes whose higher digits match those found so far, how many have
  // each value of the next digit; the rank then picks that digit. The workers count parts of
  // the channel and the counts are added, so the result is the same for any worker count.
  // A large channel takes two passes of 16-bit digits. A small one takes three of 11, 11 and 9
  // bits: its counting is short, and 256 KB tables (fresh pages in a process that compresses
  // one small image) would cost more than the pass they save.
  struct DIGIT {
    int nShift;
    int nBits;
  };
  static constexpr DIGIT LARGE[] = {{16, 16}, {0, 16}};
  static constexpr DIGIT SMALL[] = {{20, 11}, {9, 11}, {0, 9}};
  const bool bSmall = n <= (std::size_t{1} << 20);
  const DIGIT* const pDigits = bSmall ? SMALL : LARGE;
  const int nDigits = bSmall ? 3 : 2;
  // A part gets at least a quarter of a million coefficients: below that, clearing and adding
  // its table costs more than its count (a small image counts in one part).
  const std::size_t nMaxParts = std::max<std::size_t>(1, n >> 18);
  const int nParts =
      static_cast<int>(std::min<std::size_t>(std::min<std::size_t>(nBlocks, nMaxParts),
                                             static_cast<std::size_t>(CWorkers::GetCount()) * 4));
  std::vector<std::uint32_t> counts;
  std::mutex mutex;
  // Counts digit d of the magnitudes whose bits under nMask equal nPrefix.
  auto count = [&](const DIGIT& d, std::uint32_t nPrefix, std::uint32_t nMask) {
    const std::size_t nBuckets = std::size_t{1} << d.nBits;
    const std::uint32_t nDigitMask = static_cast<std::uint32_t>(nBuckets - 1);
    counts.assign(nBuckets, 0u);
    CWorkers::ParallelFor(nParts, [&](int nPart) {
      // Kept per thread: a fresh table per part would be fresh pages every time.
      thread_local std::vector<std::uint32_t> local;
      local.assign(nBuckets, 0u);
      const std::size_t kFrom = nBlocks * static_cast<std::size_t>(nPart) / nParts;
      const std::size_t kTo = nBlocks * static_cast<std::size_t>(nPart + 1) / nParts;
      for (std::size_t k = kFrom; k < kTo; ++k) {
        const float* pBlock = m_pPlane[ch][k];
        if (nMask == 0) {
          for (std::size_t i = 0; i < nArea; ++i)
            ++local[(MagnitudeBits(pBlock[i]) >> d.nShift) & nDigitMask];
        } else {
          for (std::size_t i = 0; i < nArea; ++i) {
            const std::uint32_t nBits = MagnitudeBits(pBlock[i]);
            if ((nBits & nMask) == nPrefix) ++local[(nBits >> d.nShift) & nDigitMask];
          }
        }
      }
      std::lock_guard<std::mutex> lock(mutex);
      for (std::size_t b = 0; b < nBuckets; ++b) counts[b] += local[b];
    });
  };
  std::size_t nRank = nIndex;  // becomes the rank among the magnitudes matching the prefix
  std::uint32_t nPrefix = 0;
  std::uint32_t nMask = 0;
  for (int i = 0; i < nDigits; ++i) {
    const DIGIT& d = pDigits[i];
    count(d, nPrefix, nMask);
    std::uint32_t b = 0;
    while (nRank >= counts[b]) nRank -= counts[b++];
    nPrefix |= b << d.nShift;
    nMask |= ((std::uint32_t{1} << d.nBits) - 1) << d.nShift;
  }
  return FromBits(nPrefix);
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
