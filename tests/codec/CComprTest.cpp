// Deflate stage: the capacity rule, round trips through inflate, and every failure text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "codec/CCompr.h"
#include "codec/CUncompr.h"

namespace {

// Bytes deflate cannot shorten (a fixed linear congruential sequence).
std::vector<BYTE> Noise(size_t nLength, std::uint32_t nSeed = 12345) {
  std::vector<BYTE> bytes(nLength);
  for (BYTE& b : bytes) {
    nSeed = nSeed * 1664525u + 1013904223u;
    b = static_cast<BYTE>(nSeed >> 24);
  }
  return bytes;
}

}  // namespace

TEST(CCompr, BoundTruncatesTheDoubleProduct) {
  EXPECT_EQ(CCompr::GetBound(0), 13u);
  EXPECT_EQ(CCompr::GetBound(1), 14u);
  EXPECT_EQ(CCompr::GetBound(1000), 1013u);
  EXPECT_EQ(CCompr::GetBound(100000), 100112u);
  EXPECT_EQ(CCompr::GetBound(0xFFFFFFFFu), 0xFFFFFFFFu);  // saturates instead of wrapping
}

class ComprIncompressible : public testing::TestWithParam<int> {};

// With exactly the bound as capacity, every strategy fits incompressible data and writes
// nothing past it.
TEST_P(ComprIncompressible, FitsExactlyTheBound) {
  for (DWORD nLength : {0u, 1u, 100u, 1000u, 65536u, 100000u}) {
    std::vector<BYTE> source = Noise(nLength);
    const DWORD nBound = CCompr::GetBound(nLength);
    std::vector<BYTE> dest(nBound + 16, 0xA5);
    CCompr compr;
    ASSERT_TRUE(compr.SetParameters(GetParam(), 9));
    DWORD nSize = compr.CompressBuffer(nLength, source.data(), nBound, dest.data());
    ASSERT_GT(nSize, 0u) << nLength << ": " << compr.GetMessage();
    EXPECT_LE(nSize, nBound);
    EXPECT_TRUE(compr.GetMessage().empty());
    for (size_t i = nBound; i < dest.size(); ++i) ASSERT_EQ(dest[i], 0xA5);

    if (nLength == 0) continue;
    CUncompr uncompr;
    std::vector<BYTE> back(nLength);
    ASSERT_EQ(uncompr.UncompressBuffer(nSize, dest.data(), nLength, back.data()), nLength);
    EXPECT_EQ(back, source);
    EXPECT_TRUE(uncompr.GetMessage().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Strategies, ComprIncompressible, testing::Values(0, 1, 2));

// The capacity rule is not a true bound: with the filtered strategy and memory level 9, deflate
// cannot always fall back to stored blocks, and noise this long needs more than 1.001 x n. The
// call then fails cleanly without writing past the capacity; GetWorstCase, which the entropy
// coder budgets, is enough for every strategy.
TEST(CCompr, OutputBeyondTheCapacityFailsWithoutOverrun) {
  const DWORD nLength = 300001;
  std::vector<BYTE> source = Noise(nLength);
  const DWORD nBound = CCompr::GetBound(nLength);
  std::vector<BYTE> dest(nBound + 65536, 0xA5);
  CCompr compr;
  ASSERT_TRUE(compr.SetParameters(1, 9));
  EXPECT_EQ(compr.CompressBuffer(nLength, source.data(), nBound, dest.data()), 0u);
  for (size_t i = nBound; i < dest.size(); ++i) ASSERT_EQ(dest[i], 0xA5);
  EXPECT_TRUE(compr.GetMessage().empty());  // zlib says nothing when it runs out of room

  const DWORD nWorst = static_cast<DWORD>(CCompr::GetWorstCase(nLength));
  ASSERT_LE(nWorst, dest.size());
  for (int nStrategy : {0, 1, 2}) {
    ASSERT_TRUE(compr.SetParameters(nStrategy, 9));
    DWORD nSize = compr.CompressBuffer(nLength, source.data(), nWorst, dest.data());
    EXPECT_GT(nSize, 0u) << nStrategy;
    if (nStrategy == 1) {
      EXPECT_GT(nSize, nBound);
    }
  }
  EXPECT_EQ(CCompr::GetWorstCase(0), 13u);  // never below the capacity rule
}

TEST(CCompr, CapacityBelowBoundWritesNothing) {
  std::vector<BYTE> source(1000, 7);
  std::vector<BYTE> dest(2000, 0xA5);
  CCompr compr;
  EXPECT_EQ(compr.CompressBuffer(1000, source.data(), 1012, dest.data()), 0u);
  EXPECT_EQ(compr.GetMessage(),
            "The output buffer might be too small to hold the compressed data.");
  for (BYTE b : dest) ASSERT_EQ(b, 0xA5);
  // The next success empties the message.
  EXPECT_GT(compr.CompressBuffer(1000, source.data(), 1013, dest.data()), 0u);
  EXPECT_TRUE(compr.GetMessage().empty());
}

TEST(CCompr, InvalidParametersAreRefusedAndKeepTheOldOnes) {
  struct Case {
    int nStrategy, nLevel;
    const char* pText;
  };
  const Case cases[] = {{3, 9, "The current compression strategy is invalid."},
                        {-1, 9, "The current compression strategy is invalid."},
                        {-1, 10, "The current compression strategy is invalid."},
                        {0, 10, "The current compression level is invalid."},
                        {0, -1, "The current compression level is invalid."}};
  std::vector<BYTE> source(5000, 0);
  std::vector<BYTE> expected(CCompr::GetBound(5000)), dest(expected.size());
  CCompr reference;
  ASSERT_TRUE(reference.SetParameters(2, 1));
  DWORD nExpected = reference.CompressBuffer(5000, source.data(),
                                             static_cast<DWORD>(expected.size()), expected.data());
  ASSERT_GT(nExpected, 0u);
  for (const Case& c : cases) {
    CCompr compr;
    ASSERT_TRUE(compr.SetParameters(2, 1));
    EXPECT_FALSE(compr.SetParameters(c.nStrategy, c.nLevel));
    EXPECT_EQ(compr.GetMessage(), c.pText);
    DWORD nSize =
        compr.CompressBuffer(5000, source.data(), static_cast<DWORD>(dest.size()), dest.data());
    ASSERT_EQ(nSize, nExpected) << c.nStrategy << "," << c.nLevel;
    EXPECT_TRUE(std::equal(dest.begin(), dest.begin() + nSize, expected.begin()));
  }
}

// zlib format: header 78 DA for level 9 with a 32 KB window, Adler-32 of the content at the end.
TEST(CCompr, WritesZlibWrapper) {
  const BYTE source[] = {0};
  BYTE dest[14];
  CCompr compr;
  DWORD nSize = compr.CompressBuffer(1, source, sizeof dest, dest);
  ASSERT_GE(nSize, 7u);
  EXPECT_EQ(dest[0], 0x78);
  EXPECT_EQ(dest[1], 0xDA);
  const BYTE adler[] = {0x00, 0x01, 0x00, 0x01};
  EXPECT_TRUE(std::equal(adler, adler + 4, dest + nSize - 4));
}

TEST(CUncompr, ZeroDestinationFailsEvenForEmptyContent) {
  BYTE dest[16];
  CCompr compr;
  DWORD nSize = compr.CompressBuffer(0, nullptr, sizeof dest, dest);
  ASSERT_GT(nSize, 0u);
  CUncompr uncompr;
  BYTE out[1];
  EXPECT_EQ(uncompr.UncompressBuffer(nSize, dest, 0, out), 0u);
  EXPECT_EQ(uncompr.GetMessage(), "The output size of the uncompressor is incorrect.");
}

// Content longer than the destination, a cut stream and garbage all fail without writing past
// the destination; zlib's own text is passed on where it has one.
TEST(CUncompr, DamagedOrOversizedStreamsFail) {
  std::vector<BYTE> source = Noise(3000);
  std::vector<BYTE> packed(CCompr::GetBound(3000));
  CCompr compr;
  DWORD nSize =
      compr.CompressBuffer(3000, source.data(), static_cast<DWORD>(packed.size()), packed.data());
  ASSERT_GT(nSize, 0u);

  std::vector<BYTE> out(3000 + 8, 0xA5);
  CUncompr uncompr;
  EXPECT_EQ(uncompr.UncompressBuffer(nSize, packed.data(), 2999, out.data()), 0u);
  EXPECT_EQ(out[2999], 0xA5);
  EXPECT_EQ(uncompr.UncompressBuffer(nSize - 1, packed.data(), 3000, out.data()), 0u);

  std::vector<BYTE> garbage = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(uncompr.UncompressBuffer(4, garbage.data(), 3000, out.data()), 0u);
  EXPECT_EQ(uncompr.GetMessage(), "incorrect header check");

  std::vector<BYTE> flipped(packed.begin(), packed.begin() + nSize);
  flipped[nSize - 1] ^= 1;  // Adler-32 trailer
  EXPECT_EQ(uncompr.UncompressBuffer(nSize, flipped.data(), 3000, out.data()), 0u);
  EXPECT_EQ(uncompr.GetMessage(), "incorrect data check");

  // A shorter result than the destination is a success: the caller compares.
  EXPECT_EQ(uncompr.UncompressBuffer(nSize, packed.data(), 3008, out.data()), 3000u);
}
