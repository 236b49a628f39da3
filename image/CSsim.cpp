// image/CSsim.cpp: the separable SSIM kernel and the MS-SSIM pyramid over it (the measure's
// exact definition is in the header).
#include "image/CSsim.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

namespace {

constexpr double kC1 = (0.01 * 255.0) * (0.01 * 255.0);
constexpr double kC2 = (0.03 * 255.0) * (0.03 * 255.0);
constexpr double kSigma = 1.5;
constexpr double kWeights[CSsim::SCALES] = {0.0448, 0.2856, 0.3001, 0.2363, 0.1333};
// The five local moments: mean of a, of b, of a^2, of b^2, of ab.
constexpr int kMoments = 5;

// The normalised Gaussian taps along an axis of n samples (n at most the window).
std::vector<double> Taps(int n) {
  std::vector<double> taps(static_cast<std::size_t>(n));
  double dSum = 0.0;
  for (int i = 0; i < n; ++i) {
    const double d = i - (n - 1) / 2.0;
    taps[i] = std::exp(-(d * d) / (2.0 * kSigma * kSigma));
    dSum += taps[i];
  }
  for (double& t : taps) t /= dSum;
  return taps;
}

// out[x] = the sum over the taps of taps[i] x row(i)[x], for n outputs. The taps are symmetric:
// the centre tap's product (when their count is odd) comes first, then the pairs of equal taps
// from the outside in, each pair's two samples added before the product. The loops run across
// x, so each output keeps this order whether or not the compiler vectorises them.
template <typename Row>
void Filter(const std::vector<double>& taps, Row row, std::size_t n, double* out) {
  const int k = static_cast<int>(taps.size());
  const int c = k / 2;
  if (k % 2 != 0) {
    const double g = taps[c];
    const double* s = row(c);
    for (std::size_t x = 0; x < n; ++x) out[x] = g * s[x];
  } else {
    std::fill(out, out + n, 0.0);
  }
  for (int i = 0; i < c; ++i) {
    const double g = taps[i];
    const double* s = row(i);
    const double* t = row(k - 1 - i);
    for (std::size_t x = 0; x < n; ++x) out[x] += g * (s[x] + t[x]);
  }
}

struct Means {
  double fSsim = 0.0;
  double fCs = 0.0;
};

// Mean SSIM and mean contrast-structure term over the valid windows of one scale. Each row of
// products is filtered along x once into a ring of as many rows as the window is tall; every
// output row then filters the ring along y (Filter fixes each sum's order) and the window values
// are added in raster order, so the result is the same on every run.
template <typename T>
Means ScaleMeans(const T* pA, std::ptrdiff_t nStrideA, const T* pB, std::ptrdiff_t nStrideB,
                 int nWidth, int nHeight) {
  const int kx = std::min(nWidth, CSsim::WINDOW);
  const int ky = std::min(nHeight, CSsim::WINDOW);
  const std::size_t nx = static_cast<std::size_t>(nWidth - kx + 1);
  const int ny = nHeight - ky + 1;
  const std::vector<double> gx = Taps(kx);
  const std::vector<double> gy = Taps(ky);
  const std::size_t w = static_cast<std::size_t>(nWidth);

  std::vector<double> products(kMoments * w);
  std::vector<double> ring(kMoments * static_cast<std::size_t>(ky) * nx);
  std::vector<double> local(kMoments * nx);
  auto ringRow = [&](int q, int nSlot) {
    return ring.data() + (static_cast<std::size_t>(q) * ky + nSlot) * nx;
  };
  auto filterRow = [&](int y) {
    const T* a = pA + y * nStrideA;
    const T* b = pB + y * nStrideB;
    double* v = products.data();
    for (std::size_t x = 0; x < w; ++x) {
      const double da = static_cast<double>(a[x]);
      const double db = static_cast<double>(b[x]);
      v[x] = da;
      v[w + x] = db;
      v[2 * w + x] = da * da;
      v[3 * w + x] = db * db;
      v[4 * w + x] = da * db;
    }
    for (int q = 0; q < kMoments; ++q) {
      double* out = ringRow(q, y % ky);
      const double* in = v + q * w;
      Filter(
          gx, [in](int i) { return in + i; }, nx, out);
    }
  };

  for (int y = 0; y < ky - 1; ++y) filterRow(y);
  double dSsimSum = 0.0;
  double dCsSum = 0.0;
  for (int y = 0; y < ny; ++y) {
    filterRow(y + ky - 1);
    for (int q = 0; q < kMoments; ++q) {
      Filter(
          gy, [&](int j) { return ringRow(q, (y + j) % ky); }, nx, local.data() + q * nx);
    }
    const double* m = local.data();
    for (std::size_t x = 0; x < nx; ++x) {
      const double dMuA = m[x];
      const double dMuB = m[nx + x];
      const double dVarA = m[2 * nx + x] - dMuA * dMuA;
      const double dVarB = m[3 * nx + x] - dMuB * dMuB;
      const double dCov = m[4 * nx + x] - dMuA * dMuB;
      const double dL = (2.0 * dMuA * dMuB + kC1) / (dMuA * dMuA + dMuB * dMuB + kC1);
      const double dCs = (2.0 * dCov + kC2) / (dVarA + dVarB + kC2);
      dSsimSum += dL * dCs;
      dCsSum += dCs;
    }
  }
  const double dCount = static_cast<double>(nx) * static_cast<double>(ny);
  return {dSsimSum / dCount, dCsSum / dCount};
}

// The 2 x 2 mean of a plane, an odd last row or column dropped.
template <typename T>
std::vector<double> Halve(const T* p, std::ptrdiff_t nStride, int nWidth, int nHeight) {
  const int w = nWidth / 2;
  const int h = nHeight / 2;
  std::vector<double> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    const T* r0 = p + (2 * y) * nStride;
    const T* r1 = r0 + nStride;
    double* o = out.data() + static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      o[x] = (static_cast<double>(r0[2 * x]) + static_cast<double>(r0[2 * x + 1]) +
              static_cast<double>(r1[2 * x]) + static_cast<double>(r1[2 * x + 1])) *
             0.25;
    }
  }
  return out;
}

// SSIM into pSsim and, when pMsSsim is not null, MS-SSIM. Allocation failures throw.
template <typename T>
void Measure(const T* pA, std::ptrdiff_t nStrideA, const T* pB, std::ptrdiff_t nStrideB, int nWidth,
             int nHeight, double* pSsim, double* pMsSsim) {
  const Means first = ScaleMeans(pA, nStrideA, pB, nStrideB, nWidth, nHeight);
  if (pSsim) *pSsim = first.fSsim;
  if (!pMsSsim) return;

  const int nScales = CSsim::GetScales(nWidth, nHeight);
  double dWeightSum = 0.0;
  for (int j = 0; j < nScales; ++j) dWeightSum += kWeights[j];
  auto weight = [&](int j) {
    return nScales == CSsim::SCALES ? kWeights[j] : kWeights[j] / dWeightSum;
  };
  auto term = [](double dMean, double dWeight) { return std::pow(std::max(dMean, 0.0), dWeight); };

  if (nScales == 1) {
    *pMsSsim = term(first.fSsim, weight(0));
    return;
  }
  double dProduct = term(first.fCs, weight(0));
  std::vector<double> a = Halve(pA, nStrideA, nWidth, nHeight);
  std::vector<double> b = Halve(pB, nStrideB, nWidth, nHeight);
  int w = nWidth / 2;
  int h = nHeight / 2;
  for (int j = 1; j < nScales; ++j) {
    const Means scale = ScaleMeans(a.data(), w, b.data(), w, w, h);
    if (j == nScales - 1) {
      dProduct *= term(scale.fSsim, weight(j));
      break;
    }
    dProduct *= term(scale.fCs, weight(j));
    a = Halve(a.data(), w, w, h);
    b = Halve(b.data(), w, w, h);
    w /= 2;
    h /= 2;
  }
  *pMsSsim = dProduct;
}

template <typename T>
BOOL MeasurePlanes(const T* pA, std::ptrdiff_t nStrideA, const T* pB, std::ptrdiff_t nStrideB,
                   int nWidth, int nHeight, double* pSsim, double* pMsSsim) {
  if (pA == nullptr || pB == nullptr || nWidth < 1 || nHeight < 1) return FALSE;
  try {
    double dSsim = 0.0;
    double dMsSsim = 0.0;
    Measure(pA, nStrideA, pB, nStrideB, nWidth, nHeight, &dSsim, pMsSsim ? &dMsSsim : nullptr);
    if (pSsim) *pSsim = dSsim;
    if (pMsSsim) *pMsSsim = dMsSsim;
    return TRUE;
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
}

}  // namespace

BOOL CSsim::LocalVariance(const float* p, std::ptrdiff_t nStride, int nWidth, int nHeight,
                          std::vector<float>* pVariance) {
  pVariance->clear();
  if (p == nullptr || nWidth < 1 || nHeight < 1) return FALSE;
  try {
    constexpr int kRadius = WINDOW / 2;
    const std::vector<double> taps = Taps(WINDOW);
    const std::size_t w = static_cast<std::size_t>(nWidth);
    const std::size_t nPadded = w + 2 * kRadius;
    pVariance->resize(w * static_cast<std::size_t>(nHeight));
    // Rows of the plane padded by repetition, as values and squares, filtered along x into a
    // ring of WINDOW rows; padded row r is plane row r - kRadius, clamped.
    std::vector<double> padded(2 * nPadded);
    std::vector<double> ring(2 * WINDOW * w);
    std::vector<double> local(2 * w);
    auto ringRow = [&](int q, int nSlot) {
      return ring.data() + (static_cast<std::size_t>(q) * WINDOW + nSlot) * w;
    };
    auto filterRow = [&](int r) {
      const float* row = p + std::clamp(r - kRadius, 0, nHeight - 1) * nStride;
      for (std::size_t x = 0; x < nPadded; ++x) {
        const std::ptrdiff_t nAt = std::clamp<std::ptrdiff_t>(
            static_cast<std::ptrdiff_t>(x) - kRadius, 0, static_cast<std::ptrdiff_t>(w) - 1);
        const double v = static_cast<double>(row[nAt]);
        padded[x] = v;
        padded[nPadded + x] = v * v;
      }
      for (int q = 0; q < 2; ++q) {
        const double* in = padded.data() + q * nPadded;
        Filter(
            taps, [in](int i) { return in + i; }, w, ringRow(q, r % WINDOW));
      }
    };
    for (int r = 0; r < WINDOW - 1; ++r) filterRow(r);
    for (int y = 0; y < nHeight; ++y) {
      filterRow(y + WINDOW - 1);
      for (int q = 0; q < 2; ++q) {
        Filter(
            taps, [&](int j) { return ringRow(q, (y + j) % WINDOW); }, w, local.data() + q * w);
      }
      float* out = pVariance->data() + static_cast<std::size_t>(y) * w;
      for (std::size_t x = 0; x < w; ++x) {
        const double dMu = local[x];
        out[x] = static_cast<float>(std::max(local[w + x] - dMu * dMu, 0.0));
      }
    }
    return TRUE;
  } catch (const std::bad_alloc&) {
    pVariance->clear();
    return FALSE;
  }
}

int CSsim::GetScales(int nWidth, int nHeight) {
  if (nWidth < 1 || nHeight < 1) return 0;
  int nScales = 1;
  while (nScales < SCALES && nWidth / 2 >= WINDOW && nHeight / 2 >= WINDOW) {
    nWidth /= 2;
    nHeight /= 2;
    ++nScales;
  }
  return nScales;
}

BOOL CSsim::GetLuma(const CDib& dib, std::vector<float>* pLuma) {
  pLuma->clear();
  const CSize size = dib.GetImageSize();
  const int nMode = dib.GetColorMode();
  if (size.cx < 1 || size.cy < 1 || (nMode != CM_GRAY && nMode != CM_COLOR)) return FALSE;
  try {
    const std::size_t w = static_cast<std::size_t>(size.cx);
    pLuma->resize(w * static_cast<std::size_t>(size.cy));
    const std::size_t nStride = dib.GetStride();
    for (int y = 0; y < size.cy; ++y) {
      const BYTE* row = dib.GetBits() + static_cast<std::size_t>(size.cy - 1 - y) * nStride;
      float* out = pLuma->data() + static_cast<std::size_t>(y) * w;
      if (nMode == CM_GRAY) {
        for (std::size_t x = 0; x < w; ++x) out[x] = static_cast<float>(row[x]);
        continue;
      }
      for (std::size_t x = 0; x < w; ++x) {
        const BYTE* bgr = row + 3 * x;
        out[x] = static_cast<float>(0.299 * bgr[2] + 0.587 * bgr[1] + 0.114 * bgr[0]);
      }
    }
    return TRUE;
  } catch (const std::bad_alloc&) {
    pLuma->clear();
    return FALSE;
  }
}

BOOL CSsim::Compare(const CDib& a, const CDib& b, double* pSsim, double* pMsSsim) {
  const CSize size = a.GetImageSize();
  if (size.cx < 1 || size.cy < 1 || size.cx != b.GetImageSize().cx ||
      size.cy != b.GetImageSize().cy) {
    return FALSE;
  }
  const int nModeA = a.GetColorMode();
  const int nModeB = b.GetColorMode();
  if (nModeA == CM_GRAY && nModeB == CM_GRAY) {
    // Grey pixels are the luma itself: walk the bottom-up rows from the top.
    const std::ptrdiff_t nStride = static_cast<std::ptrdiff_t>(a.GetStride());
    const std::ptrdiff_t nLast = (size.cy - 1) * nStride;
    return MeasurePlanes<BYTE>(a.GetBits() + nLast, -nStride, b.GetBits() + nLast, -nStride,
                               size.cx, size.cy, pSsim, pMsSsim);
  }
  std::vector<float> lumaA;
  std::vector<float> lumaB;
  if (!GetLuma(a, &lumaA) || !GetLuma(b, &lumaB)) return FALSE;
  return MeasurePlanes<float>(lumaA.data(), size.cx, lumaB.data(), size.cx, size.cx, size.cy, pSsim,
                              pMsSsim);
}

BOOL CSsim::LumaPsnr(const CDib& a, const CDib& b, double* pPsnr) {
  if (a.GetImageSize() != b.GetImageSize()) return FALSE;
  std::vector<float> lumaA;
  std::vector<float> lumaB;
  if (!GetLuma(a, &lumaA) || !GetLuma(b, &lumaB)) return FALSE;
  double dSum = 0.0;
  for (std::size_t i = 0; i < lumaA.size(); ++i) {
    const double d = static_cast<double>(lumaA[i]) - static_cast<double>(lumaB[i]);
    dSum += d * d;
  }
  const double dMse = dSum / static_cast<double>(lumaA.size());
  *pPsnr = dMse == 0.0 ? -1.0 : 20.0 * std::log10(255.0 / std::sqrt(dMse));
  return TRUE;
}

BOOL CSsim::Ssim(const BYTE* pA, std::ptrdiff_t nStrideA, const BYTE* pB, std::ptrdiff_t nStrideB,
                 int nWidth, int nHeight, double* pValue) {
  return MeasurePlanes(pA, nStrideA, pB, nStrideB, nWidth, nHeight, pValue, nullptr);
}

BOOL CSsim::Ssim(const float* pA, std::ptrdiff_t nStrideA, const float* pB, std::ptrdiff_t nStrideB,
                 int nWidth, int nHeight, double* pValue) {
  return MeasurePlanes(pA, nStrideA, pB, nStrideB, nWidth, nHeight, pValue, nullptr);
}

BOOL CSsim::MsSsim(const BYTE* pA, std::ptrdiff_t nStrideA, const BYTE* pB, std::ptrdiff_t nStrideB,
                   int nWidth, int nHeight, double* pValue) {
  return MeasurePlanes(pA, nStrideA, pB, nStrideB, nWidth, nHeight, nullptr, pValue);
}

BOOL CSsim::MsSsim(const float* pA, std::ptrdiff_t nStrideA, const float* pB,
                   std::ptrdiff_t nStrideB, int nWidth, int nHeight, double* pValue) {
  return MeasurePlanes(pA, nStrideA, pB, nStrideB, nWidth, nHeight, nullptr, pValue);
}
