// codec/enc/CPerceptWeights.cpp: local variance of the picture to weights of the coefficients.
#include "codec/enc/CPerceptWeights.h"

#include <algorithm>
#include <cmath>

#include "codec/format/Hilbert.h"
#include "codec/util/CWorkers.h"

namespace {

constexpr double CODE_STEPS = 16.0;  // codes per octave
constexpr int CODE_ONE = 128;        // the code of weight 1

// The samples of a block line that a coefficient's basis function covers: nLength samples from
// nStart on, wrapping past the end of the line as the block's periodic transform does. A filter
// of L taps at scale 2^j reaches (2^j - 1)(L - 1) + 1 samples from the coefficient's place on.
struct SPAN {
  int nStart;
  int nLength;
  int nScale;
};

SPAN Reach(int nStart, int nScale, int nTaps, int nSide) {
  return {nStart % nSide, std::min(nSide, (nScale - 1) * (nTaps - 1) + 1), nScale};
}

// The factor on a coefficient whose span reaches the line's first sample (bFirst: an edge shared
// with the block before) or its last (bLast: with the block after). An error there is a step
// against a neighbour reconstructed apart, most visible where the basis is sharpest.
double SeamFactor(const SPAN& span, int nSide, bool bFirst, bool bLast, double fSeam) {
  const bool bWraps = span.nStart + span.nLength > nSide;
  const bool bReaches =
      (bFirst && (span.nStart == 0 || bWraps)) || (bLast && span.nStart + span.nLength >= nSide);
  return bReaches ? 1.0 + (fSeam - 1.0) * 2.0 / std::max(2, span.nScale) : 1.0;
}

// Spans of one line of B samples decomposed over the settings' levels (the approximation stays
// at the front, the details of each step behind it).
std::vector<SPAN> LineSpans(int nSide, int nLevels, int nTaps) {
  int nApprox = nSide;
  for (int nLevel = 0; nLevel < nLevels && nApprox > 1; ++nLevel) nApprox /= 2;
  std::vector<SPAN> spans(static_cast<std::size_t>(nSide));
  for (int i = 0; i < nSide; ++i) {
    if (i < nApprox) {
      const int nScale = nSide / nApprox;
      spans[static_cast<std::size_t>(i)] = Reach(i * nScale, nScale, nTaps, nSide);
      continue;
    }
    int n = 2;
    while (n <= i) n *= 2;  // i lies in the details [n/2, n) of the step on n samples
    const int nScale = 2 * nSide / n;
    spans[static_cast<std::size_t>(i)] = Reach((i - n / 2) * nScale, nScale, nTaps, nSide);
  }
  return spans;
}

// The box of the coefficient at (r, c) of a block: rows, then columns.
struct BOX {
  SPAN rows;
  SPAN cols;
};

BOX BoxOf(int r, int c, int nSide, bool bSeparable, const std::vector<SPAN>& spans) {
  if (bSeparable) return {spans[static_cast<std::size_t>(r)], spans[static_cast<std::size_t>(c)]};
  // The pyramid of Haar (2 taps): (r, c) in the squares of side s at scale nSide / s.
  const int m = std::max(r, c);
  if (m == 0) return {{0, nSide, nSide}, {0, nSide, nSide}};
  int s = 1;
  while (2 * s <= m) s *= 2;
  const int nScale = nSide / s;
  const int rr = r >= s ? r - s : r;
  const int cc = c >= s ? c - s : c;
  return {Reach(rr * nScale, nScale, 2, nSide), Reach(cc * nScale, nScale, 2, nSide)};
}

int TapsOf(int nWavelet) {
  switch (nWavelet) {
    case WT_DAUB4:
      return 4;
    case WT_DAUB6:
      return 6;
    case WT_DAUB8:
      return 8;
    default:
      return 2;
  }
}

}  // namespace

const std::array<float, 256>& CPerceptWeights::Table() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int b = 0; b < 256; ++b)
      t[static_cast<std::size_t>(b)] = static_cast<float>(std::exp2((b - CODE_ONE) / CODE_STEPS));
    return t;
  }();
  return table;
}

BYTE CPerceptWeights::Code(double fWeight) {
  if (!(fWeight > 0.0)) return 0;
  const double f = std::round(std::log2(fWeight) * CODE_STEPS) + CODE_ONE;
  return static_cast<BYTE>(std::clamp(f, 0.0, 255.0));
}

std::vector<float> CPerceptWeights::PixelWeights(const std::vector<float>& luma, int nWidth,
                                                 int nHeight, const PERCEPT_PARAMS& params) {
  const int W = nWidth;
  const int H = nHeight;
  const std::size_t nPixels = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
  if (luma.size() != nPixels) return {};

  // Mean and mean square in a Gaussian window (sigma 1.5, 11 taps), the edges repeated.
  constexpr int RADIUS = 5;
  double taps[2 * RADIUS + 1];
  double fSum = 0.0;
  for (int k = -RADIUS; k <= RADIUS; ++k)
    fSum += taps[k + RADIUS] = std::exp(-(k * k) / (2.0 * 1.5 * 1.5));
  for (double& t : taps) t /= fSum;
  std::vector<float> mean(nPixels);
  std::vector<float> square(nPixels);
  std::vector<float> rowMean(nPixels);
  std::vector<float> rowSquare(nPixels);
  CWorkers::ParallelFor(H, [&](int y) {
    const float* p = luma.data() + static_cast<std::size_t>(y) * W;
    for (int x = 0; x < W; ++x) {
      double m = 0.0;
      double q = 0.0;
      for (int k = -RADIUS; k <= RADIUS; ++k) {
        const double v = p[std::clamp(x + k, 0, W - 1)];
        m += taps[k + RADIUS] * v;
        q += taps[k + RADIUS] * v * v;
      }
      rowMean[static_cast<std::size_t>(y) * W + x] = static_cast<float>(m);
      rowSquare[static_cast<std::size_t>(y) * W + x] = static_cast<float>(q);
    }
  });
  std::vector<float> raw(nPixels);
  CWorkers::ParallelFor(H, [&](int y) {
    for (int x = 0; x < W; ++x) {
      double m = 0.0;
      double q = 0.0;
      for (int k = -RADIUS; k <= RADIUS; ++k) {
        const std::size_t i = static_cast<std::size_t>(std::clamp(y + k, 0, H - 1)) * W + x;
        m += taps[k + RADIUS] * rowMean[i];
        q += taps[k + RADIUS] * rowSquare[i];
      }
      const double fVariance = std::max(0.0, q - m * m);
      raw[static_cast<std::size_t>(y) * W + x] =
          static_cast<float>(std::pow(2.0 * fVariance + params.fFloor, -params.fStrength));
    }
  });
  // The mean by rows, then over the rows, in a fixed order whatever the workers.
  std::vector<double> rowSums(static_cast<std::size_t>(H));
  CWorkers::ParallelFor(H, [&](int y) {
    double s = 0.0;
    for (int x = 0; x < W; ++x) s += raw[static_cast<std::size_t>(y) * W + x];
    rowSums[static_cast<std::size_t>(y)] = s;
  });
  double fTotal = 0.0;
  for (double s : rowSums) fTotal += s;
  const double fMean = nPixels > 0 ? fTotal / static_cast<double>(nPixels) : 1.0;
  const double fLow = 1.0 / params.fRange;
  CWorkers::ParallelFor(H, [&](int y) {
    for (int x = 0; x < W; ++x) {
      float& w = raw[static_cast<std::size_t>(y) * W + x];
      const double f = w / fMean;
      w = static_cast<float>(std::clamp(f, fLow, params.fRange));
    }
  });
  return raw;
}

std::vector<std::vector<BYTE>> CPerceptWeights::Make(const std::vector<float>& pixels,
                                                     const CWavImg& settings, double fSeam,
                                                     int ch) {
  const int W = settings.GetPlaneWidth(ch);
  const int H = settings.GetPlaneHeight(ch);
  const int B = settings.m_nBlockSize;
  const int n = settings.GetSubbands();
  const int nAcross = settings.GetBlocksAcross(ch);
  const int nBlocks = settings.GetBlockCount(ch);
  const bool bSeparable = settings.m_nWavelet != WT_NONSTD_HAAR;
  const std::vector<SPAN> spans = LineSpans(B, settings.m_nLevels, TapsOf(settings.m_nWavelet));
  const std::vector<int> scan = HilbertScan(settings.GetBlockLog2());

  std::vector<std::vector<BYTE>> codes(static_cast<std::size_t>(n));
  for (int s = 0; s < n; ++s)
    codes[static_cast<std::size_t>(s)].resize(
        static_cast<std::size_t>(settings.GetSubbandLength(ch, s)));
  CWorkers::ParallelFor(nBlocks, [&](int b) {
    const int x0 = (b % nAcross) * B;
    const int y0 = (b / nAcross) * B;
    // Sums of the block's pixel weights from its top-left corner; pixels past the image (the
    // padding, which no one sees) weigh nothing.
    std::vector<double> sums(static_cast<std::size_t>(B + 1) * (B + 1), 0.0);
    for (int y = 0; y < B; ++y) {
      double fRow = 0.0;
      for (int x = 0; x < B; ++x) {
        if (y0 + y < H && x0 + x < W)
          fRow += pixels[static_cast<std::size_t>(y0 + y) * W + (x0 + x)];
        sums[static_cast<std::size_t>(y + 1) * (B + 1) + (x + 1)] =
            sums[static_cast<std::size_t>(y) * (B + 1) + (x + 1)] + fRow;
      }
    }
    auto at = [&](int y, int x) { return sums[static_cast<std::size_t>(y) * (B + 1) + x]; };
    auto rect = [&](int y, int nHeight, int x, int nWidth) {
      return at(y + nHeight, x + nWidth) - at(y, x + nWidth) - at(y + nHeight, x) + at(y, x);
    };
    // The sum over a box that may wrap past the block's right and bottom edges.
    auto boxSum = [&](const BOX& box) {
      const int nRows1 = std::min(box.rows.nLength, B - box.rows.nStart);
      const int nCols1 = std::min(box.cols.nLength, B - box.cols.nStart);
      const int nRows2 = box.rows.nLength - nRows1;
      const int nCols2 = box.cols.nLength - nCols1;
      double f = rect(box.rows.nStart, nRows1, box.cols.nStart, nCols1);
      if (nCols2 > 0) f += rect(box.rows.nStart, nRows1, 0, nCols2);
      if (nRows2 > 0) f += rect(0, nRows2, box.cols.nStart, nCols1);
      if (nRows2 > 0 && nCols2 > 0) f += rect(0, nRows2, 0, nCols2);
      return f;
    };
    for (int s = 0; s < n; ++s) {
      const int nSize = settings.GetSubbandSize(s);
      const int nFirst = SubbandStart(s);
      BYTE* pOut = codes[static_cast<std::size_t>(s)].data() + static_cast<std::size_t>(b) * nSize;
      for (int p = 0; p < nSize; ++p) {
        const int nIndex = scan[static_cast<std::size_t>(nFirst + p)];
        const BOX box = BoxOf(nIndex / B, nIndex % B, B, bSeparable, spans);
        const double fArea = static_cast<double>(box.rows.nLength) * box.cols.nLength;
        double fWeight = fArea > 0.0 ? boxSum(box) / fArea : 0.0;
        if (fSeam != 1.0)
          fWeight *= std::max(SeamFactor(box.rows, B, y0 > 0, y0 + B < H, fSeam),
                              SeamFactor(box.cols, B, x0 > 0, x0 + B < W, fSeam));
        pOut[p] = Code(fWeight);
      }
    }
  });
  return codes;
}
