// codec/CCoef.cpp: the coefficient planes: colour conversion and tiling on the way in, the
// wavelet transforms and thresholding in place, chroma restoration and rounding on the way out.
#include "codec/CCoef.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "codec/WaveletTaps.h"

namespace {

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

// A pixel value from a reconstructed sample: + 0.5, truncated toward zero, clamped to 0..255.
// The clamp happens on the double so that no out-of-range value is ever converted to an
// integer (a NaN gives 0).
BYTE ToByte(double dValue) {
  const double d = dValue + 0.5;
  if (!(d >= 1.0)) return 0;  // anything that truncates to 0 or below, and NaN
  if (d >= 255.0) return 255;
  return static_cast<BYTE>(static_cast<int>(d));
}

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

// Sample look-up in a channel plane by plane row and column (from the top-left).
class PlaneReader {
 public:
  PlaneReader(float* const* pBlocks, int nBlockSize, int nBlocksAcross)
      : m_pBlocks(pBlocks),
        m_nLog2(Log2(nBlockSize)),
        m_nMask(nBlockSize - 1),
        m_nAcross(nBlocksAcross) {}

  float At(int nRow, int nCol) const {
    const float* pBlock = m_pBlocks[(nRow >> m_nLog2) * m_nAcross + (nCol >> m_nLog2)];
    return pBlock[((nRow & m_nMask) << m_nLog2) + (nCol & m_nMask)];
  }

 private:
  float* const* m_pBlocks;
  int m_nLog2;
  int m_nMask;
  int m_nAcross;
};

// The mean of two chroma samples, rounded to float.
float Average(float fA, float fB) {
  return static_cast<float>((static_cast<double>(fA) + static_cast<double>(fB)) / 2.0);
}

}  // namespace

CCoef::CCoef(CWavImg* pSettings, CDib* pDib) {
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
  if (pSettings->m_bScanRange) LoadImage(pDib);
}

CCoef::~CCoef() { FreePlanes(); }

void CCoef::FreePlanes() {
  for (int ch = 0; ch < MAX_CHANNELS; ++ch) {
    m_pPlane[ch] = nullptr;
    std::vector<float*>().swap(m_blocks[ch]);
    std::vector<float>().swap(m_store[ch]);
  }
  std::vector<float>().swap(m_scratch);
  m_nHSample = 1;
  m_nVSample = 1;
  m_fRootBlock = 0.0f;
  m_pSettings = nullptr;
  m_nTaps = 0;
}

void CCoef::AllocPlanes() {
  if (m_pSettings == nullptr) return;
  for (int ch = 0; ch < m_pSettings->GetChannels(); ++ch) AllocPlane(ch);
}

void CCoef::AllocPlane(int ch) {
  if (m_pSettings == nullptr || ch < 0 || ch >= MAX_CHANNELS) return;
  m_pPlane[ch] = nullptr;
  std::vector<float*>().swap(m_blocks[ch]);
  std::vector<float>().swap(m_store[ch]);

  // Counted in size_t so that a huge image cannot wrap; the later stages count a channel's
  // coefficients in int, so a channel is limited to INT_MAX of them.
  const std::size_t nAcross = static_cast<std::size_t>(m_pSettings->GetBlocksAcross(ch));
  const std::size_t nDown = static_cast<std::size_t>(m_pSettings->GetBlocksDown(ch));
  const std::size_t nSide = static_cast<std::size_t>(m_pSettings->m_nBlockSize);
  const std::size_t nArea = nSide * nSide;
  if (nAcross == 0 || nDown == 0) return;
  if (nAcross > INT_MAX / nDown) throw std::bad_alloc();
  const std::size_t nBlocks = nAcross * nDown;
  if (nBlocks > INT_MAX / nArea) throw std::bad_alloc();

  // One allocation per channel, zero-filled, so that a plane a decoder leaves partly unfilled
  // still gives the same reconstruction on every run.
  m_store[ch].assign(nBlocks * nArea, 0.0f);
  m_blocks[ch].resize(nBlocks);
  for (std::size_t k = 0; k < nBlocks; ++k) m_blocks[ch][k] = m_store[ch].data() + k * nArea;
  m_pPlane[ch] = m_blocks[ch].data();
}

void CCoef::LoadImage(const CDib* pDib) {
  if (m_pSettings == nullptr) return;
  for (int ch = 0; ch < m_pSettings->GetChannels(); ++ch) LoadChannel(pDib, ch);
}

void CCoef::LoadChannel(const CDib* pDib, int ch) {
  if (m_pSettings == nullptr || ch < 0 || ch >= MAX_CHANNELS || m_pPlane[ch] == nullptr ||
      !ImageMatches(*m_pSettings, pDib)) {
    return;
  }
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

  for (int k = 0; k < nBlocks; ++k) {
    float* pBlock = m_pPlane[ch][k];
    const bool bLastRow = k >= nBlocks - nAcross;
    const bool bLastCol = (k + 1) % nAcross == 0;
    const int nTop = (k / nAcross) * B;
    const int nLeft = (k % nAcross) * B;
    for (int i = 0; i < B; ++i) {
      const int ii = bLastRow ? std::min(i, nLastHeight - 1) : i;
      const BYTE* pRow = pTopRow - static_cast<std::size_t>((nTop + ii) * vs) * nStride;
      for (int j = 0; j < B; ++j) {
        const int jj = bLastCol ? std::min(j, nLastWidth - 1) : j;
        const BYTE* pPixel = pRow + static_cast<std::size_t>((nLeft + jj) * hs) *
                                        static_cast<std::size_t>(nBytesPerPixel);
        float fSample;
        if (bColor) {
          // Weighted sum in double, in this order, then stored as float.
          fSample = static_cast<float>((pPixel[0] * static_cast<double>(w.fBlue) +
                                        pPixel[1] * static_cast<double>(w.fGreen)) +
                                       pPixel[2] * static_cast<double>(w.fRed));
        } else {
          fSample = static_cast<float>(pPixel[0]);
        }
        pBlock[i * B + j] = fSample;
      }
    }
  }
}

void CCoef::StoreImage(CDib* pDib) const {
  if (m_pSettings == nullptr || !HasPlanes() || !ImageMatches(*m_pSettings, pDib)) return;
  const CWavImg& s = *m_pSettings;
  const bool bColor = s.m_nColorMode == CM_COLOR;
  if (bColor && (m_pPlane[1] == nullptr || m_pPlane[2] == nullptr)) return;
  const int nWidth = s.m_nWidth;
  const int nHeight = s.m_nHeight;
  const int nBytesPerPixel = bColor ? 3 : 1;
  const std::size_t nStride = RowStride(nWidth, nBytesPerPixel);
  BYTE* pBits = pDib->GetBits();
  std::memset(pBits, 0, nStride * static_cast<std::size_t>(nHeight));
  auto pixelAt = [&](int y, int x) {
    return pBits + static_cast<std::size_t>(nHeight - 1 - y) * nStride +
           static_cast<std::size_t>(x) * static_cast<std::size_t>(nBytesPerPixel);
  };

  const int B = s.m_nBlockSize;
  const PlaneReader luma(m_pPlane[0], B, s.GetBlocksAcross(0));
  if (!bColor) {
    for (int y = 0; y < nHeight; ++y) {
      for (int x = 0; x < nWidth; ++x) *pixelAt(y, x) = ToByte(luma.At(y, x));
    }
    return;
  }

  const int hs = m_nHSample;
  const int vs = m_nVSample;
  const PlaneReader cb(m_pPlane[1], B, s.GetBlocksAcross(1));
  const PlaneReader cr(m_pPlane[2], B, s.GetBlocksAcross(2));
  // Chroma of image pixel (y, x): the plane sample its subsampling group was taken from.
  auto cbAt = [&](int y, int x) { return cb.At(y / vs, x / hs); };
  auto crAt = [&](int y, int x) { return cr.At(y / vs, x / hs); };
  auto putPixel = [&](int y, int x, float fCb, float fCr) {
    const double dY = luma.At(y, x);
    const double dCb = fCb;
    const double dCr = fCr;
    BYTE* pPixel = pixelAt(y, x);
    pPixel[0] = ToByte(dY + 1.771 * dCb);
    pPixel[1] = ToByte(dY - 0.3456 * dCb - 0.7145 * dCr);
    pPixel[2] = ToByte(dY + 1.4022 * dCr);
  };

  // Pass 1: the pixels a chroma sample was taken from.
  for (int y = 0; y < nHeight; y += vs) {
    for (int x = 0; x < nWidth; x += hs) putPixel(y, x, cbAt(y, x), crAt(y, x));
  }
  // Pass 2: odd columns of even rows, from the columns left and right (the left one alone at
  // the last column).
  if (hs == 2) {
    for (int y = 0; y < nHeight; y += 2) {
      for (int x = 1; x < nWidth; x += 2) {
        const int xr = x == nWidth - 1 ? x - 1 : x + 1;
        putPixel(y, x, Average(cbAt(y, x - 1), cbAt(y, xr)), Average(crAt(y, x - 1), crAt(y, xr)));
      }
    }
  }
  // Pass 3: even columns of odd rows, from the rows above and below (the upper one alone at
  // the last row).
  if (vs == 2) {
    for (int y = 1; y < nHeight; y += 2) {
      const int yb = y == nHeight - 1 ? y - 1 : y + 1;
      for (int x = 0; x < nWidth; x += 2) {
        putPixel(y, x, Average(cbAt(y - 1, x), cbAt(yb, x)), Average(crAt(y - 1, x), crAt(yb, x)));
      }
    }
  }
  // Pass 4: odd columns of odd rows, from the rows above and below only.
  if (hs == 2 || vs == 2) {
    for (int y = 1; y < nHeight; y += 2) {
      const int yb = y == nHeight - 1 ? y - 1 : y + 1;
      for (int x = 1; x < nWidth; x += 2) {
        putPixel(y, x, Average(cbAt(y - 1, x), cbAt(yb, x)), Average(crAt(y - 1, x), crAt(yb, x)));
      }
    }
  }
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
  for (int ch = 0; ch < m_pSettings->GetChannels(); ++ch) ForwardChannel(ch, bSeparable);
}

void CCoef::Inverse() {
  if (m_pSettings == nullptr) return;
  SetWavelet(m_pSettings->m_nWavelet);
  if (m_nTaps == 0) return;
  const bool bSeparable = m_pSettings->m_nWavelet != WT_NONSTD_HAAR;
  for (int ch = 0; ch < m_pSettings->GetChannels(); ++ch) InverseChannel(ch, bSeparable);
}

void CCoef::ForwardChannel(int ch, bool bSeparable) {
  if (ch < 0 || ch >= MAX_CHANNELS || m_pPlane[ch] == nullptr) return;
  const std::size_t nBlocks = m_blocks[ch].size();
  for (std::size_t k = 0; k < nBlocks; ++k) {
    if (bSeparable) {
      ForwardBlockStd(m_pPlane[ch][k]);
    } else {
      ForwardBlockNonStd(m_pPlane[ch][k]);
    }
  }
}

void CCoef::InverseChannel(int ch, bool bSeparable) {
  if (ch < 0 || ch >= MAX_CHANNELS || m_pPlane[ch] == nullptr) return;
  const std::size_t nBlocks = m_blocks[ch].size();
  for (std::size_t k = 0; k < nBlocks; ++k) {
    if (bSeparable) {
      InverseBlockStd(m_pPlane[ch][k]);
    } else {
      InverseBlockNonStd(m_pPlane[ch][k]);
    }
  }
}

void CCoef::ForwardBlockStd(float* pBlock) {
  if (m_pSettings == nullptr || m_nTaps == 0) return;
  const int B = m_pSettings->m_nBlockSize;
  for (int r = 0; r < B; ++r) ForwardLine(pBlock + r * B, 1);
  for (int c = 0; c < B; ++c) ForwardLine(pBlock + c, B);
}

void CCoef::InverseBlockStd(float* pBlock) {
  if (m_pSettings == nullptr || m_nTaps == 0) return;
  const int B = m_pSettings->m_nBlockSize;
  for (int c = 0; c < B; ++c) InverseLine(pBlock + c, B);
  for (int r = 0; r < B; ++r) InverseLine(pBlock + r * B, 1);
}

void CCoef::ForwardBlockNonStd(float* pBlock) {
  if (m_pSettings == nullptr || m_nTaps == 0) return;
  const int B = m_pSettings->m_nBlockSize;
  const float fSide = static_cast<float>(B);
  for (int i = 0; i < B * B; ++i) pBlock[i] = pBlock[i] / fSide;
  // Down to n = 2 whatever the level count; a one-sample block has no step at all.
  for (int n = B; n >= 2; n /= 2) {
    for (int r = 0; r < n; ++r) AnalysisStep(pBlock + r * B, 1, n);
    for (int c = 0; c < n; ++c) AnalysisStep(pBlock + c, B, n);
  }
}

void CCoef::InverseBlockNonStd(float* pBlock) {
  if (m_pSettings == nullptr || m_nTaps == 0) return;
  const int B = m_pSettings->m_nBlockSize;
  for (int n = 2; n <= B; n *= 2) {
    for (int c = 0; c < n; ++c) SynthesisStep(pBlock + c, B, n);
    for (int r = 0; r < n; ++r) SynthesisStep(pBlock + r * B, 1, n);
  }
  const float fSide = static_cast<float>(B);
  for (int i = 0; i < B * B; ++i) pBlock[i] = pBlock[i] * fSide;
}

void CCoef::ForwardLine(float* p, int nStep) {
  if (m_pSettings == nullptr || m_nTaps == 0) return;
  const int B = m_pSettings->m_nBlockSize;
  for (int i = 0; i < B; ++i) p[i * nStep] = p[i * nStep] / m_fRootBlock;
  int n = B;
  for (int nLevel = 1; n > 1 && nLevel <= m_pSettings->m_nLevels; ++nLevel) {
    AnalysisStep(p, nStep, n);
    n /= 2;
  }
}

void CCoef::InverseLine(float* p, int nStep) {
  if (m_pSettings == nullptr || m_nTaps == 0) return;
  const int B = m_pSettings->m_nBlockSize;
  // The same sizes ForwardLine used, smallest first.
  int nSteps = 0;
  for (int n = B; n > 1 && nSteps < m_pSettings->m_nLevels; n /= 2) ++nSteps;
  for (int k = nSteps - 1; k >= 0; --k) SynthesisStep(p, nStep, B >> k);
  for (int i = 0; i < B; ++i) p[i * nStep] = p[i * nStep] * m_fRootBlock;
}

// The sums are rounded to float after every term, in the order a = x * h + a; a file's
// coefficients depend on it.
void CCoef::AnalysisStep(float* p, int nStep, int n) {
  const int L = m_nTaps;
  if (L < 2 || n < 2 || static_cast<std::size_t>(n) + L - 2 > m_scratch.size()) return;
  float* x = m_scratch.data();
  for (int i = 0; i < n; ++i) x[i] = p[i * nStep];
  // Periodic extension: short lines wrap around as often as the filter needs.
  for (int i = 0; i < L - 2; ++i) x[n + i] = x[i % n];
  const int nHalf = n / 2;
  for (int i = 0; i < nHalf; ++i) {
    const float* xi = x + 2 * i;
    float a = 0.0f;
    float d = 0.0f;
    for (int j = 0; j < L; ++j) {
      a = xi[j] * m_fLowPass[j] + a;
      d = xi[j] * m_fHighPass[j] + d;
    }
    p[i * nStep] = a;
    p[(nHalf + i) * nStep] = d;
  }
}

void CCoef::SynthesisStep(float* p, int nStep, int n) {
  const int L = m_nTaps;
  if (L < 2 || n < 2 || static_cast<std::size_t>(n) + L - 2 > m_scratch.size()) return;
  float* z = m_scratch.data();
  float* y = z + (L - 2);
  const int nHalf = n / 2;
  // Approximation and detail interleaved, preceded by the periodic wrap of the line's end.
  for (int i = 0; i < nHalf; ++i) {
    y[2 * i] = p[i * nStep];
    y[2 * i + 1] = p[(nHalf + i) * nStep];
  }
  for (int k = 0; k < L - 2; ++k) {
    const int nFrom = ((k - (L - 2)) % n + n) % n;
    z[k] = y[nFrom];
  }
  for (int i = 0; i < nHalf; ++i) {
    const float* zi = z + 2 * i;
    float u = 0.0f;
    float v = 0.0f;
    for (int j = 0; j < L; ++j) {
      u = zi[j] * m_fSynthEven[j] + u;
      v = zi[j] * m_fSynthOdd[j] + v;
    }
    p[2 * i * nStep] = u;
    p[(2 * i + 1) * nStep] = v;
  }
}

float CCoef::ComputeThreshold(int ch, float fKeep) const {
  if (fKeep >= 100.0f) return THRESHOLD_HIGH;
  if (fKeep <= 0.0f) return THRESHOLD_LOW;
  if (ch < 0 || ch >= MAX_CHANNELS || m_pPlane[ch] == nullptr || m_store[ch].empty()) {
    return THRESHOLD_LOW;
  }
  const std::size_t nBlocks = m_blocks[ch].size();
  const std::size_t nArea = m_store[ch].size() / nBlocks;
  const std::size_t n = nBlocks * nArea;
  std::vector<float> magnitudes(n);
  for (std::size_t k = 0; k < nBlocks; ++k) {
    const float* pBlock = m_pPlane[ch][k];
    float* pOut = magnitudes.data() + k * nArea;
    for (std::size_t i = 0; i < nArea; ++i) pOut[i] = std::fabs(pBlock[i]);
  }
  // Evaluated in double, then truncated toward zero; for 0 < fKeep < 100 it lies in 0..n-1,
  // and the clamp only guards the conversion.
  const double dIndex = static_cast<double>(n) * (1.0 - static_cast<double>(fKeep) / 100.0) - 1.0;
  std::size_t nIndex = 0;
  if (dIndex >= 1.0) {
    nIndex = dIndex >= static_cast<double>(n - 1) ? n - 1 : static_cast<std::size_t>(dIndex);
  }
  // The value at the index is the one a full ascending sort puts there.
  std::nth_element(magnitudes.begin(), magnitudes.begin() + static_cast<std::ptrdiff_t>(nIndex),
                   magnitudes.end());
  return magnitudes[nIndex];
}

float CCoef::Threshold(int ch, float fKeep) {
  if (fKeep >= 100.0f) return THRESHOLD_LOW;
  if (ch < 0 || ch >= MAX_CHANNELS || m_pPlane[ch] == nullptr || m_store[ch].empty()) {
    return THRESHOLD_LOW;
  }
  const float t = fKeep <= 0.0f ? THRESHOLD_CLEAR_ALL : ComputeThreshold(ch, fKeep);
  const std::size_t nBlocks = m_blocks[ch].size();
  const std::size_t nArea = m_store[ch].size() / nBlocks;
  for (std::size_t k = 0; k < nBlocks; ++k) {
    float* pBlock = m_pPlane[ch][k];
    for (std::size_t i = 0; i < nArea; ++i) {
      const float c = pBlock[i];
      // Ties with the threshold are cleared too; -0.0 becomes +0.0.
      if ((c >= 0.0f && c <= t) || (c < 0.0f && c >= -t)) pBlock[i] = 0.0f;
    }
  }
  return t;
}

double CCoef::GetZeroFraction(int ch) const {
  if (ch < 0 || ch >= MAX_CHANNELS || m_pPlane[ch] == nullptr || m_store[ch].empty()) return 0.0;
  const std::size_t nBlocks = m_blocks[ch].size();
  const std::size_t nArea = m_store[ch].size() / nBlocks;
  std::size_t nZeros = 0;
  for (std::size_t k = 0; k < nBlocks; ++k) {
    const float* pBlock = m_pPlane[ch][k];
    for (std::size_t i = 0; i < nArea; ++i) nZeros += pBlock[i] == 0.0f ? 1 : 0;
  }
  return static_cast<double>(nZeros) / static_cast<double>(nBlocks * nArea);
}
