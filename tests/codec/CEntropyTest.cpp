// Entropy coder: streams by schema, encode/decode round trips, the output
// bound, and refusal of damaged streams.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include "MessageRecorder.h"
#include "codec/CCoef.h"
#include "codec/CCompr.h"
#include "codec/CEntropy.h"
#include "codec/CQuant.h"
#include "codec/CUncompr.h"
#include "codec/format/CRunCode.h"
#include "codec/format/CStreamCheck.h"

namespace {

// Settings and planes in scan order holding symbols, as the quantizer leaves them.
struct Symbols {
  CWavImg settings;
  std::unique_ptr<CDib> dib;
  std::unique_ptr<CCoef> coef;
  std::unique_ptr<CQuant> quant;

  Symbols(int nColorMode, int nWidth, int nHeight, int nBlockSize, int nSchema, BYTE bSteps) {
    settings.SetDefaultOptions();
    settings.m_nColorMode = nColorMode;
    settings.m_nWidth = nWidth;
    settings.m_nHeight = nHeight;
    settings.m_nSampleMode = SM_H2V2;
    settings.m_nBlockSize = nBlockSize;
    settings.m_nEntropySchema = nSchema;
    std::memset(settings.m_Precision, bSteps, sizeof settings.m_Precision);
    std::memset(settings.m_fMin, 0, sizeof settings.m_fMin);
    std::memset(settings.m_fMax, 0, sizeof settings.m_fMax);
    settings.m_bScanRange = 0;  // planes allocated, left alone
    dib = std::make_unique<CDib>(CSize(nWidth, nHeight), nColorMode);
    coef = std::make_unique<CCoef>(&settings, dib.get());
    quant = std::make_unique<CQuant>(&settings, coef.get());
  }

  // Symbols within each (ch, s)'s steps, about nZeroPercent of them zero.
  void Fill(unsigned nSeed, int nZeroPercent) {
    const int nArea = settings.GetBlockArea();
    for (int ch = 0; ch < settings.GetChannels(); ++ch) {
      for (int b = 0; b < settings.GetBlockCount(ch); ++b) {
        for (int p = 0; p < nArea; ++p) {
          int s = 0;
          while ((1 << (2 * s)) <= p) ++s;
          nSeed = nSeed * 1103515245u + 12345u;
          const unsigned r = nSeed >> 8;
          const int nSteps = settings.GetPrecision(ch, s);
          const int v = static_cast<int>(r % 100) < nZeroPercent
                            ? 0
                            : static_cast<int>((r / 100) % static_cast<unsigned>(nSteps + 1));
          Plane(ch)[b][p] = static_cast<float>(v);
        }
      }
    }
  }

  float** Plane(int ch) const { return coef->GetPlane(ch); }

  std::vector<float> Snapshot() const {
    std::vector<float> all;
    for (int ch = 0; ch < settings.GetChannels(); ++ch)
      for (int b = 0; b < settings.GetBlockCount(ch); ++b)
        all.insert(all.end(), Plane(ch)[b], Plane(ch)[b] + settings.GetBlockArea());
    return all;
  }

  // Encodes the planes' symbols into a buffer of GetMaxSize bytes (cut to the result).
  std::vector<BYTE> Encode(std::vector<BYTE>* pSymbols = nullptr) {
    settings.m_bScanRange = 1;
    CEntropy entropy(&settings, quant.get());
    settings.m_bScanRange = 0;
    if (pSymbols) *pSymbols = entropy.GetSymbols();
    std::vector<BYTE> out(entropy.GetMaxSize());
    DWORD nSize = entropy.Encode(out.data(), static_cast<DWORD>(out.size()));
    out.resize(nSize);
    return out;
  }

  DWORD Decode(const std::vector<BYTE>& stream) {
    CEntropy entropy(&settings, quant.get());
    return entropy.Decode(stream.data(), static_cast<DWORD>(stream.size()));
  }

  // ReadStreams, then every block row of every channel filled, the last row first: with the
  // symbols, or with their reconstruction points in row-major order when bDequantized.
  DWORD ReadAndFillRows(const std::vector<BYTE>& stream, bool bDequantized = false) {
    CEntropy entropy(&settings, quant.get());
    const DWORD nResult = entropy.ReadStreams(stream.data(), static_cast<DWORD>(stream.size()));
    if (nResult == 0) return 0;
    const std::vector<std::vector<float>> points = quant->GetReconstructionPoints();
    for (int ch = settings.GetChannels() - 1; ch >= 0; --ch) {
      for (int r = settings.GetBlocksDown(ch) - 1; r >= 0; --r) {
        if (bDequantized) {
          entropy.FillDequantizedBlockRow(ch, r, points);
        } else {
          entropy.FillBlockRow(ch, r);
        }
      }
    }
    return nResult;
  }

  // Ranges of every (channel, subband) that give every symbol its own reconstruction point.
  void SetRanges() {
    for (int i = 0; i < MAX_RANGES; ++i) {
      settings.m_fMin[i] = -1.5f - static_cast<float>(i);
      settings.m_fMax[i] = 2.25f + 0.5f * static_cast<float>(i);
    }
    quant = std::make_unique<CQuant>(&settings, coef.get());
  }
};

DWORD SizeAt(const std::vector<BYTE>& stream, size_t nEntry) {
  const BYTE* p = stream.data() + 4 * nEntry;
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24;
}

void PutSizeAt(std::vector<BYTE>& stream, size_t nEntry, DWORD nSize) {
  for (int i = 0; i < 4; ++i)
    stream[4 * nEntry + static_cast<size_t>(i)] = static_cast<BYTE>(nSize >> (8 * i));
}

}  // namespace

// Encode -> Decode returns the symbols for every schema, grey and colour, with run-coded and
// plain streams mixed.
using RoundTripParam = std::tuple<int, int>;  // colour mode, schema
class EntropyRoundTrip : public testing::TestWithParam<RoundTripParam> {};

TEST_P(EntropyRoundTrip, DecodeReturnsTheSymbols) {
  const auto [nColorMode, nSchema] = GetParam();
  Symbols enc(nColorMode, 23, 17, 8, nSchema, 63);
  enc.settings.m_Precision[0][2] = 255;
  enc.settings.m_Precision[1][1] = 127;
  enc.settings.m_Precision[1][3] = 1;
  enc.Fill(11, 70);
  const std::vector<float> symbols = enc.Snapshot();

  MessageRecorder messages;
  const std::vector<BYTE> stream = enc.Encode();
  ASSERT_FALSE(stream.empty());
  EXPECT_TRUE(messages.Entries().empty());

  Symbols dec(nColorMode, 23, 17, 8, nSchema, 63);
  std::memcpy(dec.settings.m_Precision, enc.settings.m_Precision, sizeof enc.settings.m_Precision);
  ASSERT_EQ(dec.Decode(stream), static_cast<DWORD>(dec.settings.GetTotalLength()));
  EXPECT_EQ(dec.Snapshot(), symbols);
}

// Every precision within six bits: the decoder writes the planes from the run codes directly,
// in pieces. Long zero runs, runs across slices and blocks, and planes holding other values
// before the decode must all come out as the symbols.
TEST(CEntropy, RunCodedDecodeWritesEveryPlaneValue) {
  for (int nSchema : {ES_ONE_STEP, ES_BY_SUBBAND, ES_BY_SUBBAND_SPACE}) {
    SCOPED_TRACE(nSchema);
    // About 680000 symbols: several pieces of the parallel write.
    Symbols enc(CM_COLOR, 640, 472, 16, nSchema, 63);
    enc.settings.m_Precision[1][2] = 3;
    enc.Fill(5, 97);
    const std::vector<float> symbols = enc.Snapshot();
    const std::vector<BYTE> stream = enc.Encode();
    ASSERT_FALSE(stream.empty());

    Symbols dec(CM_COLOR, 640, 472, 16, nSchema, 63);
    dec.settings.m_Precision[1][2] = 3;
    dec.Fill(9, 0);
    ASSERT_EQ(dec.Decode(stream), static_cast<DWORD>(dec.settings.GetTotalLength()));
    EXPECT_EQ(dec.Snapshot(), symbols);
  }
}

INSTANTIATE_TEST_SUITE_P(GreyAndColour, EntropyRoundTrip,
                         testing::Combine(testing::Values(CM_GRAY, CM_COLOR),
                                          testing::Values(ES_ONE_STEP, ES_BY_SUBBAND,
                                                          ES_BY_SUBBAND_SPACE)));

// The symbol buffer is subband-major, then channel, then block, each subband a run of scan
// positions: a grey 8 x 8 image in blocks of 4 gives 4 bytes of subband 0, 12 of subband 1
// (three per block) and 48 of subband 2.
TEST(CEntropy, SymbolBufferIsSubbandMajor) {
  Symbols sym(CM_GRAY, 8, 8, 4, ES_ONE_STEP, 63);
  for (int b = 0; b < 4; ++b)
    for (int p = 0; p < 16; ++p) sym.Plane(0)[b][p] = static_cast<float>(b * 16 + p);
  std::vector<BYTE> buffer;
  (void)sym.Encode(&buffer);
  std::vector<BYTE> expected;
  for (int b = 0; b < 4; ++b) expected.push_back(static_cast<BYTE>(b * 16));
  for (int b = 0; b < 4; ++b)
    for (int p = 1; p < 4; ++p) expected.push_back(static_cast<BYTE>(b * 16 + p));
  for (int b = 0; b < 4; ++b)
    for (int p = 4; p < 16; ++p) expected.push_back(static_cast<BYTE>(b * 16 + p));
  EXPECT_EQ(buffer, expected);
}

// One (channel, subband) of 7 bits: schema 0's single stream is plain, schema 1 only the streams
// of that subband, schema 2 only that (channel, subband)'s stream.
TEST(CEntropy, RunCodeChoiceFollowsThePrecisionsPerSchema) {
  struct Case {
    int nSchema;
    std::vector<bool> runCoded;  // per stream, in file order
  };
  // Colour, block 4: subbands 0..2; channel 0 subband 1 gets 127 steps.
  const Case cases[] = {
      {ES_ONE_STEP, {false}},
      {ES_BY_SUBBAND, {true, false, true}},
      {ES_BY_SUBBAND_SPACE, {true, true, true, false, true, true, true, true, true}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nSchema);
    Symbols sym(CM_COLOR, 8, 8, 4, c.nSchema, 63);
    sym.settings.m_Precision[0][1] = 127;
    sym.Fill(3, 80);
    std::vector<BYTE> buffer;
    const std::vector<BYTE> stream = sym.Encode(&buffer);
    ASSERT_GE(stream.size(), 4 * c.runCoded.size());

    // Each stream inflates to its symbols, or to their run code.
    std::vector<DWORD> counts;
    for (int s = 0; s < 3; ++s) {
      if (c.nSchema == ES_BY_SUBBAND_SPACE)
        for (int ch = 0; ch < 3; ++ch)
          counts.push_back(static_cast<DWORD>(sym.settings.GetSubbandLength(ch, s)));
      else
        counts.push_back(static_cast<DWORD>(sym.settings.GetSubbandTotal(s)));
    }
    if (c.nSchema == ES_ONE_STEP) counts = {static_cast<DWORD>(buffer.size())};
    ASSERT_EQ(counts.size(), c.runCoded.size());

    size_t nData = 4 * counts.size();
    size_t nStart = 0;
    CUncompr uncompr;
    for (size_t i = 0; i < counts.size(); ++i) {
      std::vector<BYTE> raw(buffer.begin() + static_cast<long>(nStart),
                            buffer.begin() + static_cast<long>(nStart + counts[i]));
      std::vector<BYTE> expected = raw;
      if (c.runCoded[i]) {
        DWORD n = static_cast<DWORD>(raw.size());
        expected.resize(CRunCode::Encode(expected.data(), n, expected.data(), n));
      }
      std::vector<BYTE> inflated(raw.size());
      DWORD nGot = uncompr.UncompressBuffer(SizeAt(stream, i), stream.data() + nData,
                                            static_cast<DWORD>(inflated.size()), inflated.data());
      inflated.resize(nGot);
      EXPECT_EQ(inflated, expected) << "stream " << i;
      nData += SizeAt(stream, i);
      nStart += counts[i];
    }
    EXPECT_EQ(nData, stream.size());
  }
}

TEST(CEntropy, GreySchemasOneAndTwoWriteTheSameStream) {
  Symbols one(CM_GRAY, 19, 9, 4, ES_BY_SUBBAND, 15);
  Symbols two(CM_GRAY, 19, 9, 4, ES_BY_SUBBAND_SPACE, 15);
  one.Fill(5, 50);
  two.Fill(5, 50);
  const std::vector<BYTE> stream = one.Encode();
  ASSERT_FALSE(stream.empty());
  EXPECT_EQ(stream, two.Encode());
}

// The bound covers the size table and every stream's worst deflate output: tiny images with
// several streams, and long incompressible symbols with the filtered strategy, which can need
// more than 1.001 x n + 13.
TEST(CEntropy, IncompressibleSymbolsFitTheMaxSize) {
  struct Case {
    int nColorMode, nWidth, nHeight, nBlock, nSchema;
  };
  const Case cases[] = {{CM_GRAY, 4, 4, 4, ES_BY_SUBBAND},
                        {CM_GRAY, 1, 1, 2, ES_BY_SUBBAND_SPACE},
                        {CM_COLOR, 3, 5, 4, ES_BY_SUBBAND_SPACE},
                        {CM_GRAY, 640, 640, 64, ES_ONE_STEP},
                        {CM_COLOR, 512, 512, 256, ES_BY_SUBBAND}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nWidth << "x" << c.nHeight << " schema " << c.nSchema);
    Symbols sym(c.nColorMode, c.nWidth, c.nHeight, c.nBlock, c.nSchema, 255);
    sym.Fill(99, 0);
    MessageRecorder messages;
    const std::vector<BYTE> stream = sym.Encode();
    EXPECT_FALSE(stream.empty());
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    ASSERT_EQ(sym.Decode(stream), static_cast<DWORD>(sym.settings.GetTotalLength()));
  }
}

TEST(CEntropy, EncodeReportsTooSmallABuffer) {
  struct Case {
    int nSchema;
    DWORD nCapacity;
    const char* pText;
  };
  const Case cases[] = {
      {ES_ONE_STEP, 3,
       "Image data entropy coding error 101:\nThe output buffer might be too small to hold the "
       "compressed data."},
      {ES_ONE_STEP, 20,
       "Image data entropy coding error 101:\nThe output buffer might be too small to hold the "
       "compressed data."},
      {ES_BY_SUBBAND, 11,
       "Image data entropy coding error 103:\nThe output buffer might be too small to hold the "
       "compressed data."},
      {ES_BY_SUBBAND_SPACE, 40,
       "Image data entropy coding error 103:\nThe output buffer might be too small to hold the "
       "compressed data."}};
  for (const Case& c : cases) {
    Symbols sym(CM_GRAY, 8, 8, 4, c.nSchema, 63);
    sym.Fill(1, 50);
    sym.settings.m_bScanRange = 1;
    CEntropy entropy(&sym.settings, sym.quant.get());
    std::vector<BYTE> out(c.nCapacity + 8, 0xA5);
    // The coder shows nothing itself: the text is its caller's to show.
    MessageRecorder messages;
    EXPECT_EQ(entropy.Encode(out.data(), c.nCapacity), 0u);
    EXPECT_TRUE(messages.Entries().empty());
    EXPECT_EQ(entropy.GetMessage(), c.pText);
    for (size_t i = c.nCapacity; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5);
  }
}

// Damaged streams are refused silently and leave the planes untouched.
TEST(CEntropy, DecodeRefusesDamagedStreams) {
  for (int nSchema : {ES_ONE_STEP, ES_BY_SUBBAND, ES_BY_SUBBAND_SPACE}) {
    SCOPED_TRACE(nSchema);
    Symbols enc(CM_COLOR, 12, 10, 4, nSchema, 63);
    enc.Fill(21, 60);
    const std::vector<BYTE> stream = enc.Encode();
    const size_t nStreams = nSchema == ES_ONE_STEP ? 1 : nSchema == ES_BY_SUBBAND ? 3 : 9;
    const size_t nTable = 4 * nStreams;
    ASSERT_GT(stream.size(), nTable);

    std::vector<std::vector<BYTE>> damaged;
    damaged.emplace_back();  // N = 0
    damaged.emplace_back(stream.begin(),
                         stream.begin() + static_cast<long>(nTable - 1));  // table cut
    damaged.emplace_back(stream.begin(), stream.end() - 1);                // one byte short
    damaged.push_back(stream);
    damaged.back().push_back(0);  // one byte long
    // Sizes that wrap around 32 bits to the right total.
    if (nStreams > 1) {
      std::vector<BYTE> wrap = stream;
      PutSizeAt(wrap, 0, SizeAt(stream, 0) + 0x80000000u);
      PutSizeAt(wrap, 1, SizeAt(stream, 1) + 0x80000000u);
      damaged.push_back(wrap);
      wrap = stream;
      PutSizeAt(wrap, 0, 0xFFFFFFFFu);
      PutSizeAt(wrap, 1, SizeAt(stream, 0) + SizeAt(stream, 1) + 1);
      damaged.push_back(wrap);
      wrap = stream;  // a stream boundary moved: the sum still matches
      PutSizeAt(wrap, 0, SizeAt(stream, 0) + 1);
      PutSizeAt(wrap, 1, SizeAt(stream, 1) - 1);
      damaged.push_back(wrap);
    } else {
      std::vector<BYTE> wrap = stream;
      PutSizeAt(wrap, 0, 0xFFFFFFFFu);
      damaged.push_back(wrap);
    }
    std::vector<BYTE> flipped = stream;
    flipped[nTable + 5] ^= 0x10;  // inside the first deflate stream
    damaged.push_back(flipped);
    // A byte after the end of the first zlib stream, counted in its size: every stream must end
    // exactly where the table says.
    std::vector<BYTE> padded = stream;
    padded.insert(padded.begin() + static_cast<long>(nTable + SizeAt(stream, 0)), 0x00);
    PutSizeAt(padded, 0, SizeAt(stream, 0) + 1);
    damaged.push_back(padded);
    // The Adler-32 of the first stream, its last four bytes.
    std::vector<BYTE> adler = stream;
    adler[nTable + SizeAt(stream, 0) - 1] ^= 0x01;
    damaged.push_back(adler);
    EXPECT_TRUE(
        CStreamCheck::Check(enc.settings, stream.data(), static_cast<DWORD>(stream.size())));

    for (size_t i = 0; i < damaged.size(); ++i) {
      Symbols dec(CM_COLOR, 12, 10, 4, nSchema, 63);
      dec.Fill(77, 0);
      const std::vector<float> before = dec.Snapshot();
      MessageRecorder messages;
      EXPECT_EQ(dec.Decode(damaged[i]), 0u) << "case " << i;
      EXPECT_EQ(dec.Snapshot(), before) << "case " << i;
      EXPECT_EQ(dec.ReadAndFillRows(damaged[i]), 0u) << "case " << i;
      EXPECT_EQ(dec.Snapshot(), before) << "case " << i;
      // The check that stores nothing refuses exactly what the decoder refuses.
      EXPECT_FALSE(CStreamCheck::Check(dec.settings, damaged[i].data(),
                                       static_cast<DWORD>(damaged[i].size())))
          << "case " << i;
      EXPECT_TRUE(messages.Entries().empty());
    }
  }
}

// A stream whose symbols exceed the steps the file declares for their (channel, subband).
// Run-coded (63 steps) and plain (100 steps, narrowed to 80) streams alike; the stream check
// refuses them as the decoder does.
TEST(CEntropy, DecodeRefusesSymbolsAboveTheSteps) {
  for (const auto& [nSchema, nSteps, nNarrow] :
       {std::tuple{ES_ONE_STEP, 63, 31}, std::tuple{ES_BY_SUBBAND_SPACE, 63, 31},
        std::tuple{ES_ONE_STEP, 100, 80}, std::tuple{ES_BY_SUBBAND_SPACE, 100, 80}}) {
    SCOPED_TRACE(nSchema * 1000 + nSteps);
    const BYTE bSteps = static_cast<BYTE>(nSteps);
    Symbols enc(CM_COLOR, 9, 9, 4, nSchema, bSteps);
    enc.Fill(4, 10);
    const std::vector<BYTE> stream = enc.Encode();
    const DWORD nStream = static_cast<DWORD>(stream.size());

    Symbols ok(CM_COLOR, 9, 9, 4, nSchema, bSteps);
    EXPECT_NE(ok.Decode(stream), 0u);
    EXPECT_TRUE(CStreamCheck::Check(ok.settings, stream.data(), nStream));
    // Row 1 (channels 1 and 2), subband 2 now allows fewer steps.
    Symbols dec(CM_COLOR, 9, 9, 4, nSchema, bSteps);
    dec.settings.m_Precision[1][2] = static_cast<BYTE>(nNarrow);
    EXPECT_FALSE(CStreamCheck::Check(dec.settings, stream.data(), nStream));
    const std::vector<float> before = dec.Snapshot();
    EXPECT_EQ(dec.Decode(stream), 0u);
    EXPECT_EQ(dec.Snapshot(), before);
    EXPECT_EQ(dec.ReadAndFillRows(stream), 0u);
    EXPECT_EQ(dec.Snapshot(), before);
  }
}

// The block-row decoder resumes each (subband, channel) at the code covering a row's first
// symbol. Zero runs that start rows, slices or streams earlier, runs of the longest code, block
// sides down to one sample, odd plane sizes and plain (not run-coded) streams must all give
// exactly the planes Decode gives, rows filled in any order over planes holding other values.
struct BlockRowCase {
  int nColorMode;
  int nWidth;
  int nHeight;
  int nBlockSize;
  int nZeroPercent;
  bool bPlain;  // some precision above six bits: the symbol-buffer path
};

// case, schema
class BlockRowFill : public testing::TestWithParam<std::tuple<BlockRowCase, int>> {};

TEST_P(BlockRowFill, RowsGiveWhatDecodeGives) {
  const auto [c, nSchema] = GetParam();
  auto make = [&, c = c, nSchema = nSchema] {
    auto p =
        std::make_unique<Symbols>(c.nColorMode, c.nWidth, c.nHeight, c.nBlockSize, nSchema, 63);
    if (c.bPlain) p->settings.m_Precision[1][0] = 255;
    if (c.nBlockSize >= 4) p->settings.m_Precision[0][2] = 5;
    return p;
  };
  std::unique_ptr<Symbols> enc = make();
  enc->Fill(31, c.nZeroPercent);
  const std::vector<float> symbols = enc->Snapshot();
  const std::vector<BYTE> stream = enc->Encode();
  ASSERT_FALSE(stream.empty());

  std::unique_ptr<Symbols> whole = make();
  ASSERT_EQ(whole->Decode(stream), static_cast<DWORD>(whole->settings.GetTotalLength()));
  ASSERT_EQ(whole->Snapshot(), symbols);
  std::unique_ptr<Symbols> rows = make();
  rows->Fill(9, 0);
  ASSERT_EQ(rows->ReadAndFillRows(stream), static_cast<DWORD>(rows->settings.GetTotalLength()));
  EXPECT_EQ(rows->Snapshot(), symbols);

  // The one-pass fill of reconstruction points against Decode, then Dequantize.
  whole->SetRanges();
  whole->quant->Dequantize();
  std::unique_ptr<Symbols> points = make();
  points->SetRanges();
  points->Fill(9, 0);
  ASSERT_EQ(points->ReadAndFillRows(stream, true),
            static_cast<DWORD>(points->settings.GetTotalLength()));
  EXPECT_EQ(points->Snapshot(), whole->Snapshot());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockRowFill,
    testing::Combine(testing::Values(BlockRowCase{CM_COLOR, 23, 17, 8, 70, true},
                                     BlockRowCase{CM_COLOR, 23, 17, 8, 70, false},
                                     BlockRowCase{CM_COLOR, 131, 77, 16, 99, false},
                                     BlockRowCase{CM_COLOR, 9, 7, 1, 60, false},
                                     BlockRowCase{CM_COLOR, 9, 7, 1, 60, true},
                                     BlockRowCase{CM_GRAY, 13, 11, 2, 90, false},
                                     BlockRowCase{CM_GRAY, 37, 29, 4, 100, false},
                                     BlockRowCase{CM_COLOR, 37, 29, 4, 95, true},
                                     // More zeros in a row than the longest zero-run code carries.
                                     BlockRowCase{CM_GRAY, 2200, 2000, 64, 100, false}),
                     testing::Values(ES_ONE_STEP, ES_BY_SUBBAND, ES_BY_SUBBAND_SPACE)));
