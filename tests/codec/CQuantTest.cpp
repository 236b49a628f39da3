// Quantizer: symbol tables, zero index, range measuring and write-back, quantize/dequantize
// round trips, and ranges or symbols from damaged files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

#include "codec/CCoef.h"
#include "codec/CQuant.h"
#include "codec/format/Hilbert.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Settings, an image of their size and the planes (allocated; loaded only when compressing).
struct Planes {
  CWavImg settings;
  std::unique_ptr<CDib> dib;
  std::unique_ptr<CCoef> coef;

  Planes(int nColorMode, int nWidth, int nHeight, int nBlockSize, BYTE bSteps, BYTE bScanRange) {
    settings.SetDefaultOptions();
    settings.m_nColorMode = nColorMode;
    settings.m_nWidth = nWidth;
    settings.m_nHeight = nHeight;
    settings.m_nBlockSize = nBlockSize;
    settings.m_bScanRange = bScanRange;
    std::memset(settings.m_Precision, bSteps, sizeof settings.m_Precision);
    dib = std::make_unique<CDib>(CSize(nWidth, nHeight), nColorMode);
    // The planes are filled by hand: build them without loading the image.
    settings.m_bScanRange = 0;
    coef = std::make_unique<CCoef>(&settings, dib.get());
    settings.m_bScanRange = bScanRange;
  }
  float* Block(int ch, int b) const { return coef->GetPlane(ch)[b]; }
};

// A decompression quantizer over one grey block of side 2 (subbands 0 and 1) whose subband 1
// has the given steps and range.
struct OneRange {
  Planes planes;
  std::unique_ptr<CQuant> quant;
  OneRange(BYTE bSteps, float fMin, float fMax) : planes(CM_GRAY, 2, 2, 2, bSteps, 0) {
    planes.settings.m_fMin[1] = fMin;
    planes.settings.m_fMax[1] = fMax;
    quant = std::make_unique<CQuant>(&planes.settings, planes.coef.get());
  }
  const QUANTBAND& Band() const { return quant->GetBand(0, 1); }
};

// The tables are inverse permutations of 0..S.
void ExpectInverseTables(const QUANTBAND& band) {
  const size_t nEntries = static_cast<size_t>(band.wSteps) + 1;
  ASSERT_EQ(band.pSymbol.size(), nEntries);
  ASSERT_EQ(band.pIndex.size(), nEntries);
  for (size_t k = 0; k < nEntries; ++k) {
    ASSERT_GE(band.pSymbol[k], 0);
    ASSERT_LT(static_cast<size_t>(band.pSymbol[k]), nEntries);
    EXPECT_EQ(band.pIndex[static_cast<size_t>(band.pSymbol[k])], static_cast<int>(k));
  }
}

}  // namespace

struct TableCase {
  int nSteps;
  float fMin, fMax;
  float fStep;
  std::vector<int> symbols;  // pSymbol for k = 0..S
};

class SymbolTable : public testing::TestWithParam<TableCase> {};

TEST_P(SymbolTable, NumbersOutwardFromTheZeroIndexUpperSideFirst) {
  const TableCase& c = GetParam();
  OneRange q(static_cast<BYTE>(c.nSteps), c.fMin, c.fMax);
  EXPECT_EQ(q.Band().pSymbol, c.symbols);
  EXPECT_EQ(q.Band().fStep, c.fStep);
  ExpectInverseTables(q.Band());
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, SymbolTable,
    testing::Values(TableCase{7, -2.0f, 5.0f, 1.0f, {4, 2, 0, 1, 3, 5, 6, 7}},  // z = 2
                    TableCase{3, 0.0f, 6.0f, 2.0f, {0, 1, 2, 3}},               // fMin >= 0
                    TableCase{3, 1.5f, 7.5f, 2.0f, {0, 1, 2, 3}},
                    TableCase{3, -6.0f, 0.0f, 2.0f, {3, 2, 1, 0}},  // fMax <= 0: z = S
                    TableCase{3, -7.5f, -1.5f, 2.0f, {3, 2, 1, 0}},
                    TableCase{1, -1.0f, 3.0f, 4.0f, {0, 1}},  // S = 1: nearer to 0 is fMin
                    TableCase{1, -3.0f, 1.0f, 4.0f, {1, 0}},  // ... or fMax
                    TableCase{7, 2.5f, 2.5f, 0.0f, {0, 1, 2, 3, 4, 5, 6, 7}},  // fStep 0
                    TableCase{7, -2.5f, -2.5f, 0.0f, {7, 6, 5, 4, 3, 2, 1, 0}},
                    // z = trunc(3 x 1 / 2 + 0.5) = 2: a tie rounds up
                    TableCase{3, -1.0f, 1.0f, 0.666666687f, {3, 2, 0, 1}}));

// Ranges of a damaged file: the zero index stays within 0..S whatever the arithmetic gives, so
// the tables remain permutations and nothing indexes outside them.
TEST(CQuant, NonFiniteAndHugeRangesKeepTheZeroIndexInRange) {
  const float kRanges[][2] = {{-kInf, kInf},   {-kInf, 1.0f},    {-1.0f, kInf}, {-kInf, -1.0f},
                              {1.0f, kInf},    {kNaN, kNaN},     {kNaN, 1.0f},  {-1.0f, kNaN},
                              {-3e38f, 3e38f}, {-3e38f, 1e-38f}, {5.0f, -5.0f}, {-5.0f, -6.0f}};
  for (int nSteps : {1, 63, 255}) {
    for (const auto& r : kRanges) {
      SCOPED_TRACE(testing::Message() << nSteps << " [" << r[0] << ", " << r[1] << "]");
      OneRange q(static_cast<BYTE>(nSteps), r[0], r[1]);
      ExpectInverseTables(q.Band());
      // Every possible symbol, and one above S, dequantizes without leaving the tables.
      float* pBlock = q.planes.Block(0, 0);
      for (int nSymbol = 0; nSymbol <= 256; nSymbol += 64) {
        for (int i = 1; i < 4; ++i) pBlock[i] = static_cast<float>(nSymbol);
        q.quant->Dequantize();
      }
    }
  }
}

TEST(CQuant, ZeroStepsNeitherDividesNorIndexesOutside) {
  Planes planes(CM_GRAY, 4, 4, 4, 0, 1);
  for (int i = 0; i < 16; ++i) planes.Block(0, 0)[i] = static_cast<float>(i) - 5.0f;
  CQuant quant(&planes.settings, planes.coef.get());
  quant.Quantize();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(planes.Block(0, 0)[i], 0.0f);
  quant.Dequantize();
}

// A symbol above S comes only from a damaged stream; it reconstructs as S would.
TEST(CQuant, SymbolAboveStepsIsTakenAsSteps) {
  OneRange q(7, -2.0f, 5.0f);
  float* pBlock = q.planes.Block(0, 0);
  const std::vector<int> scan = HilbertScan(1);
  pBlock[1] = 7.0f;
  pBlock[2] = 200.0f;
  pBlock[3] = 8.0f;
  q.quant->Dequantize();
  for (int p = 1; p < 4; ++p) EXPECT_EQ(pBlock[scan[static_cast<size_t>(p)]], 5.0f) << p;
}

// Compression on planes filled by hand: block sides 1 to 8, grey and colour.
using RoundTripParam = std::tuple<int, int>;  // colour mode, block side
class QuantRoundTrip : public testing::TestWithParam<RoundTripParam> {};

TEST_P(QuantRoundTrip, MeasuresQuantizesAndReturnsBlocksWithinHalfAStep) {
  const auto [nColorMode, nSide] = GetParam();
  Planes planes(nColorMode, 11, 6, nSide, 0, 1);
  for (int s = 0; s < 13; ++s) {
    planes.settings.m_Precision[0][s] = static_cast<BYTE>(s % 2 ? 255 : 31);
    planes.settings.m_Precision[1][s] = static_cast<BYTE>(s % 2 ? 7 : 1);
  }
  CWavImg& w = planes.settings;
  const int nChannels = w.GetChannels();
  const int nSubbands = w.GetSubbands();
  const int nArea = w.GetBlockArea();

  // Values with both signs, a flat subband 0 in channel 1, and a positive-only channel 2.
  std::vector<std::vector<float>> original(static_cast<size_t>(nChannels));
  unsigned nSeed = 7;
  for (int ch = 0; ch < nChannels; ++ch) {
    for (int b = 0; b < w.GetBlockCount(ch); ++b) {
      for (int i = 0; i < nArea; ++i) {
        nSeed = nSeed * 1103515245u + 12345u;
        float v = static_cast<float>(static_cast<int>(nSeed >> 16) % 2001 - 1000) / 37.0f;
        if (ch == 1 && i == 0) v = -1.25f;
        if (ch == 2) v = std::fabs(v) + 0.5f;
        planes.Block(ch, b)[i] = v;
        original[static_cast<size_t>(ch)].push_back(v);
      }
    }
  }

  // Expected ranges from the row-major blocks: subband s is the top-left 2^s square less the
  // 2^(s-1) square.
  std::vector<float> fMin(static_cast<size_t>(nChannels * nSubbands), 9999999.0f);
  std::vector<float> fMax(fMin.size(), -9999999.0f);
  const int nSideCopy = nSide;  // structured bindings cannot be captured before C++20
  auto SubbandOf = [nSideCopy](int i) {
    int nRow = i / nSideCopy, nCol = i % nSideCopy, s = 0;
    while ((1 << s) <= std::max(nRow, nCol)) ++s;
    return s;
  };
  for (int ch = 0; ch < nChannels; ++ch) {
    for (size_t j = 0; j < original[static_cast<size_t>(ch)].size(); ++j) {
      size_t r = static_cast<size_t>(ch * nSubbands + SubbandOf(static_cast<int>(j) % nArea));
      fMin[r] = std::min(fMin[r], original[static_cast<size_t>(ch)][j]);
      fMax[r] = std::max(fMax[r], original[static_cast<size_t>(ch)][j]);
    }
  }

  CQuant quant(&w, planes.coef.get());
  const std::vector<int> scan = HilbertScan(w.GetBlockLog2());
  for (int r = 0; r < w.GetRangeCount(); ++r) {
    EXPECT_EQ(w.m_fMin[r], fMin[static_cast<size_t>(r)]) << r;
    EXPECT_EQ(w.m_fMax[r], fMax[static_cast<size_t>(r)]) << r;
    const QUANTBAND& band = quant.GetBand(r / nSubbands, r % nSubbands);
    EXPECT_EQ(band.fStep,
              static_cast<float>((static_cast<double>(band.fMax) - band.fMin) / band.wSteps));
  }

  // After construction every block is in scan order; Quantize gives the table's symbol of
  // trunc((v - fMin) / fStep + 0.5).
  quant.Quantize();
  std::vector<std::vector<float>> symbols(static_cast<size_t>(nChannels));
  for (int ch = 0; ch < nChannels; ++ch) {
    for (int b = 0; b < w.GetBlockCount(ch); ++b) {
      for (int p = 0; p < nArea; ++p) {
        const int i = scan[static_cast<size_t>(p)];
        const float v = original[static_cast<size_t>(ch)][static_cast<size_t>(b * nArea + i)];
        const QUANTBAND& band = quant.GetBand(ch, SubbandOf(i));
        int k =
            band.fStep == 0.0f
                ? 0
                : static_cast<int>(
                      (static_cast<double>(v) - band.fMin) / static_cast<double>(band.fStep) + 0.5);
        ASSERT_LE(k, static_cast<int>(band.wSteps));
        ASSERT_EQ(planes.Block(ch, b)[p], static_cast<float>(band.pSymbol[static_cast<size_t>(k)]))
            << ch << " " << b << " " << p;
      }
      symbols[static_cast<size_t>(ch)].insert(symbols[static_cast<size_t>(ch)].end(),
                                              planes.Block(ch, b), planes.Block(ch, b) + nArea);
    }
  }

  // Dequantize returns the blocks to row-major order, every value within half a step.
  quant.Dequantize();
  std::vector<std::vector<float>> recon(static_cast<size_t>(nChannels));
  for (int ch = 0; ch < nChannels; ++ch) {
    for (int b = 0; b < w.GetBlockCount(ch); ++b) {
      for (int i = 0; i < nArea; ++i) {
        const QUANTBAND& band = quant.GetBand(ch, SubbandOf(i));
        const float v = original[static_cast<size_t>(ch)][static_cast<size_t>(b * nArea + i)];
        const float fRecon = planes.Block(ch, b)[i];
        ASSERT_LE(std::fabs(fRecon - v), band.fStep * 0.5f + 1e-4f) << ch << " " << b << " " << i;
        recon[static_cast<size_t>(ch)].push_back(fRecon);
      }
    }
  }

  // A decompression that takes the written-back ranges and the symbols reconstructs the same
  // floats bit for bit.
  Planes decoder(nColorMode, 11, 6, nSide, 0, 0);
  std::memcpy(decoder.settings.m_Precision, w.m_Precision, sizeof w.m_Precision);
  std::memcpy(decoder.settings.m_fMin, w.m_fMin, sizeof w.m_fMin);
  std::memcpy(decoder.settings.m_fMax, w.m_fMax, sizeof w.m_fMax);
  CQuant dequant(&decoder.settings, decoder.coef.get());
  for (int ch = 0; ch < nChannels; ++ch)
    for (int b = 0; b < w.GetBlockCount(ch); ++b)
      std::memcpy(decoder.Block(ch, b),
                  &symbols[static_cast<size_t>(ch)][static_cast<size_t>(b * nArea)],
                  sizeof(float) * static_cast<size_t>(nArea));
  dequant.Dequantize();
  for (int ch = 0; ch < nChannels; ++ch)
    for (int b = 0; b < w.GetBlockCount(ch); ++b)
      ASSERT_EQ(std::memcmp(decoder.Block(ch, b),
                            &recon[static_cast<size_t>(ch)][static_cast<size_t>(b * nArea)],
                            sizeof(float) * static_cast<size_t>(nArea)),
                0);
}

INSTANTIATE_TEST_SUITE_P(GreyAndColour, QuantRoundTrip,
                         testing::Combine(testing::Values(CM_GRAY, CM_COLOR),
                                          testing::Values(1, 2, 4, 8)));
