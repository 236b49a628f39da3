// The entropy coder's own deflate against zlib's: every stream must be the same bytes that
// deflate() writes at level 9 with the filtered strategy, window bits 15 and memory level 9.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codec/CCompr.h"
#include "codec/deflate/CDeflate.h"

namespace {

std::vector<BYTE> ZlibDeflate(const std::vector<BYTE>& source) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15, 9, Z_FILTERED), Z_OK);
  std::vector<BYTE> dest(CCompr::GetWorstCase(static_cast<DWORD>(source.size())));
  stream.next_in = const_cast<Bytef*>(source.data());
  stream.avail_in = static_cast<uInt>(source.size());
  stream.next_out = dest.data();
  stream.avail_out = static_cast<uInt>(dest.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  dest.resize(stream.total_out);
  deflateEnd(&stream);
  return dest;
}

// A fixed linear congruential sequence.
class Lcg {
 public:
  explicit Lcg(std::uint32_t nSeed) : m_n(nSeed) {}
  std::uint32_t operator()(std::uint32_t nBelow) {
    m_n = m_n * 1664525u + 1013904223u;
    return (m_n >> 8) % nBelow;
  }

 private:
  std::uint32_t m_n;
};

struct Source {
  std::string strName;
  std::function<std::vector<BYTE>()> make;
};

// Symbols of a few values, a byte from an earlier place now and then: the kind of stream the
// entropy coder deflates.
std::vector<BYTE> FewValues(size_t nLength, std::uint32_t nValues, std::uint32_t nSeed) {
  Lcg rng(nSeed);
  std::vector<BYTE> bytes(nLength);
  for (size_t i = 0; i < nLength; ++i)
    bytes[i] = i > 64 && rng(4) != 0 ? bytes[i - 1 - rng(64)] : static_cast<BYTE>(rng(nValues));
  return bytes;
}

std::vector<Source> Sources() {
  std::vector<Source> sources;
  // Lengths at the edges of the window, of its slide and of a block's symbols.
  for (size_t n : {0,   1,     2,     3,     5,     6,     7,     257,   258,         259,      262,
                   263, 32767, 32768, 32769, 65273, 65274, 65275, 65536, 65536 + 262, 98304 + 7}) {
    sources.push_back({"few values, " + std::to_string(n), [n] { return FewValues(n, 5, 7); }});
  }
  sources.push_back({"noise: stored blocks", [] {
                       Lcg rng(3);
                       std::vector<BYTE> bytes(150000);
                       for (BYTE& b : bytes) b = static_cast<BYTE>(rng(256));
                       return bytes;
                     }});
  sources.push_back({"zeros: the longest matches and the shorter chain after them",
                     [] { return std::vector<BYTE>(100000, 0); }});
  sources.push_back({"rare marks in zeros", [] {
                       std::vector<BYTE> bytes(120000, 0);
                       for (size_t i = 0; i < bytes.size(); i += 301) bytes[i] = 1;
                       return bytes;
                     }});
  // Rare bytes in a steep series beside common ones: the literal code wants more than 15 bits
  // for the rarest, and the lengths must be cut as zlib cuts them.
  sources.push_back({"codes longer than 15 bits", [] {
                       Lcg rng(11);
                       std::vector<BYTE> bytes;
                       for (int i = 0; i < 30000; ++i) bytes.push_back(static_cast<BYTE>(rng(200)));
                       std::uint32_t a = 1, b = 2;
                       for (int nSymbol = 0; nSymbol < 10; ++nSymbol) {
                         for (std::uint32_t k = 0; k < a; ++k) {
                           const auto at = static_cast<std::ptrdiff_t>(
                               rng(static_cast<std::uint32_t>(bytes.size())));
                           bytes.insert(bytes.begin() + at, static_cast<BYTE>(200 + nSymbol));
                         }
                         const std::uint32_t c = a + b + 1;
                         a = b;
                         b = c;
                       }
                       return bytes;
                     }});
  // A long match 4096 places down a chain of three-byte matches: the last one zlib still looks
  // at is the one before it.
  sources.push_back({"a match just past the chain limit", [] {
                       std::vector<BYTE> target = {250, 251, 252};
                       for (BYTE b = 100; b < 117; ++b) target.push_back(b);
                       Lcg rng(13);
                       // Not at the start: zlib never matches the input's first string.
                       std::vector<BYTE> bytes(100, 7);
                       bytes.insert(bytes.end(), target.begin(), target.end());
                       for (int i = 0; i < 4096; ++i) {
                         bytes.insert(bytes.end(), {250, 251, 252});
                         for (int k = 0; k < 3; ++k) bytes.push_back(static_cast<BYTE>(rng(16)));
                       }
                       bytes.insert(bytes.end(), target.begin(), target.end());
                       for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<BYTE>(rng(16)));
                       return bytes;
                     }});
  // Near the end of the input the window slides with the search at exactly the largest
  // distance from the string that now starts the window: zlib's chains cannot point there, so
  // the repeat is not found.
  sources.push_back({"a repeat of the window's first string after a slide", [] {
                       Lcg rng(19);
                       std::vector<BYTE> bytes(65400);
                       for (BYTE& b : bytes) b = static_cast<BYTE>(rng(200));
                       for (size_t nAt : {32768, 65274})
                         for (BYTE i = 0; i < 8; ++i) bytes[nAt + i] = static_cast<BYTE>(240 + i);
                       return bytes;
                     }});
  // A string repeated at exactly the largest distance, with a shorter match to its first three
  // bytes in between: zlib looks at the farthest place only when it heads the chain.
  sources.push_back({"a match at exactly the largest distance", [] {
                       Lcg rng(17);
                       std::vector<BYTE> bytes(1000);
                       for (BYTE& b : bytes) b = static_cast<BYTE>(rng(16));
                       const std::vector<BYTE> unique = {240, 241, 242, 243, 244, 245,
                                                         246, 247, 248, 249, 250};
                       bytes.insert(bytes.end(), unique.begin(), unique.end());
                       while (bytes.size() < 1000 + 32506) {
                         if (bytes.size() == 20000) bytes.insert(bytes.end(), {240, 241, 242});
                         bytes.push_back(static_cast<BYTE>(rng(16)));
                       }
                       bytes.insert(bytes.end(), unique.begin(), unique.end());
                       for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<BYTE>(rng(16)));
                       return bytes;
                     }});
  // Repeats at the largest distance a match may have, and next to it.
  for (std::uint32_t nDistance : {32505u, 32506u, 32507u, 32768u}) {
    sources.push_back({"repeats at " + std::to_string(nDistance), [nDistance] {
                         Lcg rng(nDistance);
                         std::vector<BYTE> bytes(110000);
                         for (size_t i = 0; i < bytes.size(); ++i)
                           bytes[i] = i >= nDistance && rng(3) != 0 ? bytes[i - nDistance]
                                                                    : static_cast<BYTE>(rng(4));
                         return bytes;
                       }});
  }
  // Thousands of earlier strings sharing three or six bytes: the chain's length limit decides
  // which one zlib still sees.
  for (size_t nShared : {3, 6}) {
    sources.push_back({"crowded chains sharing " + std::to_string(nShared), [nShared] {
                         Lcg rng(static_cast<std::uint32_t>(nShared));
                         std::vector<BYTE> bytes;
                         while (bytes.size() < 200000) {
                           for (size_t i = 0; i < nShared; ++i)
                             bytes.push_back(static_cast<BYTE>(i + 1));
                           for (int i = 0; i < 6; ++i) bytes.push_back(static_cast<BYTE>(rng(3)));
                         }
                         return bytes;
                       }});
  }
  return sources;
}

}  // namespace

TEST(CDeflate, WritesZlibsBytes) {
  CDeflate deflate;  // one coder for all, as the entropy coder reuses it
  for (const Source& source : Sources()) {
    const std::vector<BYTE> bytes = source.make();
    const std::vector<BYTE> expected = ZlibDeflate(bytes);
    std::vector<BYTE> dest(CCompr::GetWorstCase(static_cast<DWORD>(bytes.size())));
    const DWORD nSize = deflate.Compress(bytes.data(), static_cast<DWORD>(bytes.size()),
                                         dest.data(), static_cast<DWORD>(dest.size()));
    dest.resize(nSize);
    EXPECT_EQ(dest, expected) << source.strName;
  }
}

TEST(CDeflate, TooLittleRoomWritesNothingPastIt) {
  const std::vector<BYTE> bytes = FewValues(50000, 200, 9);
  const size_t nNeeded = ZlibDeflate(bytes).size();
  for (size_t nCapacity : {size_t{0}, size_t{1}, nNeeded / 2, nNeeded - 1}) {
    std::vector<BYTE> dest(nNeeded + 64, 0xA5);
    CDeflate deflate;
    EXPECT_EQ(deflate.Compress(bytes.data(), static_cast<DWORD>(bytes.size()), dest.data(),
                               static_cast<DWORD>(nCapacity)),
              0u)
        << nCapacity;
    for (size_t i = nCapacity; i < dest.size(); ++i) ASSERT_EQ(dest[i], 0xA5) << nCapacity;
  }
}

// Room for exactly the stream's bytes is enough, for compressible data and for noise (stored
// blocks); and a coder that ran out of room writes the next stream right, as the settings
// search retries one with the worst case's room.
TEST(CDeflate, ExactRoomFitsAndRunningOutLeavesTheCoderReusable) {
  Lcg rng(5);
  std::vector<BYTE> noise(70000);
  for (BYTE& b : noise) b = static_cast<BYTE>(rng(256));
  for (const std::vector<BYTE>& bytes : {FewValues(50000, 200, 9), noise}) {
    const std::vector<BYTE> expected = ZlibDeflate(bytes);
    const DWORD nSource = static_cast<DWORD>(bytes.size());
    CDeflate deflate;
    std::vector<BYTE> exact(expected.size());
    ASSERT_EQ(
        deflate.Compress(bytes.data(), nSource, exact.data(), static_cast<DWORD>(exact.size())),
        expected.size());
    EXPECT_EQ(exact, expected);

    std::vector<BYTE> small(expected.size() / 3);
    EXPECT_EQ(
        deflate.Compress(bytes.data(), nSource, small.data(), static_cast<DWORD>(small.size())),
        0u);
    std::vector<BYTE> again(CCompr::GetWorstCase(nSource));
    const DWORD nAgain =
        deflate.Compress(bytes.data(), nSource, again.data(), static_cast<DWORD>(again.size()));
    again.resize(nAgain);
    EXPECT_EQ(again, expected);
  }
}
