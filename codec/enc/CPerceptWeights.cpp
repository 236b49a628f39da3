// codec/enc/CPerceptWeights.cpp: local variance of the picture to weights of the coefficients.
#include "codec/enc/CPerceptWeights.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "codec/format/Hilbert.h"
#include "codec/util/CWorkers.h"

namespace {

constexpr double CODE_STEPS = 16.0;  // codes per octave
constexpr int CODE_ONE = 128;        // the code of weight 1
constexpr int KEPT_BLOCK = 512;      // the largest block whose sums a worker keeps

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

// The subband of the i-th place of a block's scan: subband s holds [SubbandStart(s), 4^s).
int SubbandOfScan(int i) {
  int s = 0;
  while (i >= (1 << (2 * s))) ++s;
  return s;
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

// Two doubles side by side (the width every 64-bit processor has): element-wise IEEE
// arithmetic, so each lane rounds exactly as the same scalar operations would.
constexpr int LANES = 2;
typedef double Lanes __attribute__((vector_size(LANES * sizeof(double))));

Lanes LoadLanes(const double* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

Lanes LoadLanes(const float* p) {
  typedef float Floats __attribute__((vector_size(LANES * sizeof(float))));
  Floats v;
  std::memcpy(&v, p, sizeof(v));
  return __builtin_convertvector(v, Lanes);
}

void StoreLanes(Lanes v, float* p) {
  for (int i = 0; i < LANES; ++i) p[i] = static_cast<float>(v[i]);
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

BYTE CPerceptWeights::FastCode(double fWeight) {
  // The weights between two codes' midpoints take the code; a weight that lies a hair from a
  // midpoint is left to the logarithm, whose rounding decides it there.
  struct TABLES {
    std::array<double, 255> bounds;  // code c from bounds[c - 1] up to bounds[c]
    std::array<int, 256> first;      // the code of 1 + m / 256, counted from CODE_ONE
  };
  static const TABLES t = [] {
    TABLES x{};
    for (int c = 0; c < 255; ++c)
      x.bounds[static_cast<std::size_t>(c)] = std::exp2((c - CODE_ONE + 0.5) / CODE_STEPS);
    for (int m = 0; m < 256; ++m)
      x.first[static_cast<std::size_t>(m)] = Code(1.0 + m / 256.0) - CODE_ONE;
    return x;
  }();
  constexpr double NEAR = 1e-9;
  std::uint64_t nBits = 0;
  std::memcpy(&nBits, &fWeight, sizeof(nBits));
  const int nField = static_cast<int>((nBits >> 52) & 0x7FF);
  const int nExponent = nField - 1023;
  // Zero, negative, subnormal, infinite, not a number or out of the codes' reach: rare, and the
  // logarithm's to decide.
  if (nField == 0 || (nBits >> 63) != 0 || nExponent < -7 || nExponent > 6) return Code(fWeight);
  // fWeight = 2^e (1 + m / 256 + less): its code is that of 1 + m / 256 or the next.
  const std::size_t m = static_cast<std::size_t>((nBits >> 44) & 0xFF);
  int c = CODE_ONE + static_cast<int>(CODE_STEPS) * nExponent + t.first[m];
  if (c < 255 && fWeight >= t.bounds[static_cast<std::size_t>(c)]) ++c;
  const double fBelow = c > 0 ? t.bounds[static_cast<std::size_t>(c - 1)] : 0.0;
  const double fAbove = c < 255 ? t.bounds[static_cast<std::size_t>(c)] : 1e300;
  if (fWeight - fBelow < fBelow * NEAR || fAbove - fWeight < fAbove * NEAR) return Code(fWeight);
  return static_cast<BYTE>(c);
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
  std::vector<float> rowMean(nPixels);
  std::vector<float> rowSquare(nPixels);
  // Each output sums its taps in the same order as a pixel-by-pixel loop; four pixels at a time
  // only keep four sums in flight instead of one waiting on the last.
  CWorkers::ParallelFor(H, [&](int y) {
    const float* p = luma.data() + static_cast<std::size_t>(y) * W;
    std::vector<double> line(static_cast<std::size_t>(W + 2 * RADIUS));
    for (int x = -RADIUS; x < W + RADIUS; ++x)
      line[static_cast<std::size_t>(x + RADIUS)] = p[std::clamp(x, 0, W - 1)];
    float* pMean = rowMean.data() + static_cast<std::size_t>(y) * W;
    float* pSquare = rowSquare.data() + static_cast<std::size_t>(y) * W;
    int x = 0;
    for (; x + 2 * LANES <= W; x += 2 * LANES) {
      Lanes m0{}, m1{}, q0{}, q1{};
      for (int k = 0; k <= 2 * RADIUS; ++k) {
        const Lanes v0 = LoadLanes(line.data() + x + k);
        const Lanes v1 = LoadLanes(line.data() + x + LANES + k);
        m0 += taps[k] * v0;
        m1 += taps[k] * v1;
        q0 += taps[k] * v0 * v0;
        q1 += taps[k] * v1 * v1;
      }
      StoreLanes(m0, pMean + x);
      StoreLanes(m1, pMean + x + LANES);
      StoreLanes(q0, pSquare + x);
      StoreLanes(q1, pSquare + x + LANES);
    }
    for (; x < W; ++x) {
      double m = 0.0;
      double q = 0.0;
      for (int k = 0; k <= 2 * RADIUS; ++k) {
        const double v = line[static_cast<std::size_t>(x + k)];
        m += taps[k] * v;
        q += taps[k] * v * v;
      }
      pMean[x] = static_cast<float>(m);
      pSquare[x] = static_cast<float>(q);
    }
  });
  std::vector<float> raw(nPixels);
  const bool bQuarter = params.fStrength == 0.25;
  CWorkers::ParallelFor(H, [&](int y) {
    const float* pm[2 * RADIUS + 1];
    const float* pq[2 * RADIUS + 1];
    for (int k = -RADIUS; k <= RADIUS; ++k) {
      const std::size_t nRow = static_cast<std::size_t>(std::clamp(y + k, 0, H - 1)) * W;
      pm[k + RADIUS] = rowMean.data() + nRow;
      pq[k + RADIUS] = rowSquare.data() + nRow;
    }
    float* pOut = raw.data() + static_cast<std::size_t>(y) * W;
    auto weigh = [&](double m, double q) {
      const double fVariance = std::max(0.0, q - m * m);
      const double f = 2.0 * fVariance + params.fFloor;
      // Two square roots, each rounded exactly, cost far less than the power.
      return static_cast<float>(bQuarter ? 1.0 / std::sqrt(std::sqrt(f))
                                         : std::pow(f, -params.fStrength));
    };
    int x = 0;
    for (; x + 2 * LANES <= W; x += 2 * LANES) {
      Lanes m0{}, m1{}, q0{}, q1{};
      for (int k = 0; k <= 2 * RADIUS; ++k) {
        m0 += taps[k] * LoadLanes(pm[k] + x);
        m1 += taps[k] * LoadLanes(pm[k] + x + LANES);
        q0 += taps[k] * LoadLanes(pq[k] + x);
        q1 += taps[k] * LoadLanes(pq[k] + x + LANES);
      }
      for (int i = 0; i < LANES; ++i) {
        pOut[x + i] = weigh(m0[i], q0[i]);
        pOut[x + LANES + i] = weigh(m1[i], q1[i]);
      }
    }
    for (; x < W; ++x) {
      double m = 0.0;
      double q = 0.0;
      for (int k = 0; k <= 2 * RADIUS; ++k) {
        m += taps[k] * static_cast<double>(pm[k][x]);
        q += taps[k] * static_cast<double>(pq[k][x]);
      }
      pOut[x] = weigh(m, q);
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
  const int nLog2 = settings.GetBlockLog2();  // B is 1 << nLog2
  // The subband that holds each place of a block, and where in the subband's scan it comes.
  std::vector<int> place(static_cast<std::size_t>(B) * B);
  std::vector<BYTE> band(place.size());
  {
    const std::vector<int> scan = HilbertScan(nLog2);
    for (std::size_t i = 0; i < scan.size(); ++i) {
      const int s = SubbandOfScan(static_cast<int>(i));
      place[static_cast<std::size_t>(scan[i])] = static_cast<int>(i) - SubbandStart(s);
      band[static_cast<std::size_t>(scan[i])] = static_cast<BYTE>(s);
    }
  }

  std::vector<std::vector<BYTE>> codes(static_cast<std::size_t>(n));
  for (int s = 0; s < n; ++s)
    codes[static_cast<std::size_t>(s)].resize(
        static_cast<std::size_t>(settings.GetSubbandLength(ch, s)));
  CWorkers::ParallelFor(nBlocks, [&](int b) {
    const int x0 = (b % nAcross) * B;
    const int y0 = (b / nAcross) * B;
    // Sums of the block's pixel weights from its top-left corner; pixels past the image (the
    // padding, which no one sees) weigh nothing.
    // Each worker keeps its table from block to block (clearing a fresh one costs as much as
    // filling it): everything but the first row and column is written before it is read. The
    // tables of the largest blocks are not kept, as they would hold tens of MB a worker.
    static thread_local std::vector<double> kept;
    std::vector<double> local;
    std::vector<double>& sums = B <= KEPT_BLOCK ? kept : local;
    sums.resize(static_cast<std::size_t>(B + 1) * (B + 1));
    std::fill(sums.begin(), sums.begin() + (B + 1), 0.0);
    for (int y = 1; y <= B; ++y) sums[static_cast<std::size_t>(y) * (B + 1)] = 0.0;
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
    // Row by row through the block, so the sums are read in order; each code goes to its
    // coefficient's place in its subband's scan.
    BYTE* pOut[32];
    for (int s = 0; s < n; ++s)
      pOut[s] = codes[static_cast<std::size_t>(s)].data() +
                static_cast<std::size_t>(b) * settings.GetSubbandSize(s);
    for (int r = 0; r < B; ++r) {
      const int* pPlace = place.data() + (static_cast<std::size_t>(r) << nLog2);
      const BYTE* pBand = band.data() + (static_cast<std::size_t>(r) << nLog2);
      for (int c = 0; c < B; ++c) {
        const int i = pPlace[c];
        const BOX box = BoxOf(r, c, B, bSeparable, spans);
        const double fArea = static_cast<double>(box.rows.nLength) * box.cols.nLength;
        double fWeight = fArea > 0.0 ? boxSum(box) / fArea : 0.0;
        if (fSeam != 1.0)
          fWeight *= std::max(SeamFactor(box.rows, B, y0 > 0, y0 + B < H, fSeam),
                              SeamFactor(box.cols, B, x0 > 0, x0 + B < W, fSeam));
        pOut[pBand[c]][i] = FastCode(fWeight);
      }
    }
  });
  return codes;
}

std::vector<std::vector<BYTE>> CPerceptWeights::MakeFlat(const CWavImg& settings, double fSeam,
                                                         int ch) {
  const std::vector<float> ones(
      static_cast<std::size_t>(settings.GetPlaneWidth(ch)) * settings.GetPlaneHeight(ch), 1.0f);
  return Make(ones, settings, fSeam, ch);
}
