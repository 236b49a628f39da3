// fuzz/deflate_same.cpp: the entropy coder's deflate must write exactly zlib's bytes. The input
// is the data itself, or, with the first byte's high bit set, the recipe for a longer one (up to
// 128 KB, past the window's slides): its length from the second byte, its bytes copied from
// earlier places or taken from the rest of the input.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codec/CCompr.h"
#include "codec/deflate/CDeflate.h"

namespace {

std::vector<BYTE> Expand(const std::uint8_t* pData, std::size_t nSize) {
  if (nSize < 3 || (pData[0] & 0x80) == 0) return std::vector<BYTE>(pData, pData + nSize);
  const std::size_t nLength = (std::size_t{pData[1]} % 128 + 1) << 10;
  const std::uint8_t* pRecipe = pData + 2;
  const std::size_t nRecipe = nSize - 2;
  const std::uint32_t nReach = 1u << (pData[0] & 15);  // how far back copies reach
  std::vector<BYTE> bytes(nLength);
  std::uint32_t nState = pData[0];
  for (std::size_t i = 0; i < nLength; ++i) {
    nState = nState * 1664525u + 1013904223u;
    const std::uint8_t r = pRecipe[i % nRecipe];
    if (i >= nReach && (r & 3) != 0)
      bytes[i] = bytes[i - 1 - (nState >> 8) % nReach];
    else
      bytes[i] = static_cast<BYTE>(r >> 2);
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
  const std::vector<BYTE> source = Expand(pData, nSize);
  const DWORD nSource = static_cast<DWORD>(source.size());
  const std::size_t nCapacity = CCompr::GetWorstCase(nSource);

  std::vector<BYTE> expected(nCapacity);
  z_stream stream{};
  if (deflateInit2(&stream, 9, Z_DEFLATED, 15, 9, Z_FILTERED) != Z_OK) return 0;
  stream.next_in = const_cast<Bytef*>(source.data());
  stream.avail_in = nSource;
  stream.next_out = expected.data();
  stream.avail_out = static_cast<uInt>(nCapacity);
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) std::abort();
  expected.resize(stream.total_out);
  deflateEnd(&stream);

  static CDeflate deflate;
  std::vector<BYTE> dest(nCapacity);
  const DWORD nWritten =
      deflate.Compress(source.data(), nSource, dest.data(), static_cast<DWORD>(nCapacity));
  dest.resize(nWritten);
  if (dest != expected) std::abort();
  return 0;
}
