// The zero-run code: the examples of each code length, in-place encoding, and the one parser's
// refusal of cut-off codes and overruns, whole or fed in pieces.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "codec/format/CRunCode.h"

struct RunCase {
  DWORD nZeros;
  std::vector<BYTE> code;
};

class ZeroRunCode : public testing::TestWithParam<RunCase> {};

TEST_P(ZeroRunCode, EncodesInPlaceAndDecodesBack) {
  const RunCase& c = GetParam();
  std::vector<BYTE> buffer(c.nZeros, 0);
  ASSERT_EQ(CRunCode::Encode(buffer.data(), c.nZeros, buffer.data(), c.nZeros), c.code.size());
  buffer.resize(c.code.size());
  EXPECT_EQ(buffer, c.code);

  std::vector<BYTE> zeros(c.nZeros, 0xA5);
  const DWORD nCode = static_cast<DWORD>(c.code.size());
  EXPECT_EQ(CRunCode::Decode(c.code.data(), nCode, zeros.data(), c.nZeros), c.nZeros);
  EXPECT_EQ(zeros, std::vector<BYTE>(c.nZeros, 0));
  // One symbol less room than the run needs: refused.
  EXPECT_EQ(CRunCode::Decode(c.code.data(), nCode, zeros.data(), c.nZeros - 1), 0u);
}

INSTANTIATE_TEST_SUITE_P(Examples, ZeroRunCode,
                         testing::Values(RunCase{1, {0x00}}, RunCase{2, {0x40}},
                                         RunCase{65, {0x7F}}, RunCase{66, {0x80, 0x00}},
                                         RunCase{16449, {0xBF, 0xFF}},
                                         RunCase{16450, {0xC0, 0x00, 0x00}},
                                         RunCase{100000, {0xDE, 0x19, 0x05}},
                                         RunCase{4210753, {0xFF, 0xFF, 0xFF}},
                                         RunCase{4210754, {0xFF, 0xFF, 0xFF, 0x00}}));

TEST(ZeroRunCodeMixed, LiteralsAndRunsRoundTrip) {
  std::vector<BYTE> source = {5, 0, 0, 63, 0, 1, 2, 0, 0, 0};
  source.insert(source.end(), 70, 0);
  source.push_back(9);
  const std::vector<BYTE> expected = {5, 0x40, 63, 0x00, 1, 2, 0x80 | 7, 0x00, 9};
  std::vector<BYTE> buffer = source;
  const DWORD n = static_cast<DWORD>(buffer.size());
  ASSERT_EQ(CRunCode::Encode(buffer.data(), n, buffer.data(), n), expected.size());
  buffer.resize(expected.size());
  EXPECT_EQ(buffer, expected);
  std::vector<BYTE> back(source.size());
  EXPECT_EQ(CRunCode::Decode(buffer.data(), static_cast<DWORD>(buffer.size()), back.data(), n), n);
  EXPECT_EQ(back, source);
}

// A two- or three-byte code cut off by the end of the source is damage, as is a literal or run
// past the capacity; nothing is read past the source or written past the capacity.
TEST(ZeroRunCodeMixed, DecodeRefusesCutCodesAndOverruns) {
  struct Case {
    std::vector<BYTE> code;
    DWORD nCapacity;
  };
  const Case cases[] = {{{0x80}, 100},       {{0xC0}, 20000},   {{0xC0, 0x00}, 20000},
                        {{0x05, 0xBF}, 100}, {{0x05, 0x06}, 1}, {{0x41}, 2},
                        {{0x80, 0x01}, 129}, {{0x07}, 0}};
  for (const Case& c : cases) {
    // Exactly sized heap copies, so a sanitizer build sees any read past the source.
    std::vector<BYTE> code(c.code);
    std::vector<BYTE> out(c.nCapacity);
    EXPECT_EQ(
        CRunCode::Decode(code.data(), static_cast<DWORD>(code.size()), out.data(), c.nCapacity),
        0u);
  }
  EXPECT_EQ(CRunCode::Encode(nullptr, 0, nullptr, 0), 0u);
  EXPECT_EQ(CRunCode::Decode(nullptr, 0, nullptr, 0), 0u);
}

// A caller fed in pieces (the stream check inflates through a small window) carries a cut-off
// code into the next piece: every split point of a mixed code gives the same codes as the whole.
TEST(ZeroRunCodeParse, PiecesGiveTheCodesOfTheWhole) {
  const std::vector<BYTE> code = {5, 0x40, 0xC1, 0x02, 0x03, 63, 0x80 | 7, 0x00, 0x00, 0xBF, 0xFF};
  struct SEEN {
    BYTE nValue;
    std::size_t nCount;
    bool operator==(const SEEN& o) const { return nValue == o.nValue && nCount == o.nCount; }
  };
  std::vector<SEEN> whole;
  ASSERT_EQ(CRunCode::Parse(code.data(), code.size(),
                            [&](BYTE v, std::size_t n, std::size_t) {
                              whole.push_back({v, n});
                              return true;
                            }),
            CRunCode::EParse::END);
  ASSERT_EQ(whole.size(), 7u);
  EXPECT_EQ(whole[2].nCount, 1u + 64u * 2u + 16384u * 3u + 16450u);

  for (std::size_t nSplit = 0; nSplit <= code.size(); ++nSplit) {
    std::vector<SEEN> seen;
    auto visit = [&](BYTE v, std::size_t n, std::size_t) {
      seen.push_back({v, n});
      return true;
    };
    std::size_t nNext = 0;
    const CRunCode::EParse first = CRunCode::Parse(code.data(), nSplit, visit, &nNext);
    EXPECT_NE(first, CRunCode::EParse::STOPPED);
    std::vector<BYTE> rest(code.begin() + static_cast<std::ptrdiff_t>(nNext), code.end());
    EXPECT_EQ(CRunCode::Parse(rest.data(), rest.size(), visit), CRunCode::EParse::END)
        << "split " << nSplit;
    EXPECT_EQ(seen, whole) << "split " << nSplit;
  }
}

// Walk counts positions from nFirst and refuses a code that passes nLimit, and the visitor's
// "no" stops the walk at once.
TEST(ZeroRunCodeParse, WalkStopsAtTheLimitAndAtTheVisitorsNo) {
  const std::vector<BYTE> code = {1, 0x41, 2};  // 1, three zeros, 2
  std::size_t nEnd = 0;
  auto all = [](std::size_t, BYTE, std::size_t, std::size_t) { return true; };
  EXPECT_TRUE(CRunCode::Walk(code.data(), code.size(), 10, 15, all, &nEnd));
  EXPECT_EQ(nEnd, 15u);
  EXPECT_FALSE(CRunCode::Walk(code.data(), code.size(), 10, 14, all, &nEnd));
  int nCalls = 0;
  EXPECT_FALSE(CRunCode::Walk(
      code.data(), code.size(), 0, 100,
      [&](std::size_t nPosition, BYTE, std::size_t, std::size_t) {
        ++nCalls;
        return nPosition < 1;
      },
      &nEnd));
  EXPECT_EQ(nCalls, 2);
}
