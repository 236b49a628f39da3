// zlib's memory from the arena: the bytes are zlib's own, stream after stream through one
// arena, and a request the block cannot hold still gets memory.
#include "codec/CZlibArena.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace {

// Bytes with some repetition, so that the hash chains and lazy matches are exercised.
std::vector<Bytef> Sample(std::size_t nLength, std::uint32_t nSeed) {
  std::vector<Bytef> bytes(nLength);
  for (std::size_t i = 0; i < nLength; ++i) {
    nSeed = nSeed * 1664525u + 1013904223u;
    bytes[i] = static_cast<Bytef>((nSeed >> 28) == 0 ? nSeed >> 20 : bytes[i / 3]);
  }
  return bytes;
}

// Deflates source at level 9, memory level 9, filtered, with pArena's memory when given.
std::vector<Bytef> Deflate(const std::vector<Bytef>& source, CZlibArena* pArena) {
  z_stream stream{};
  if (pArena) pArena->Attach(&stream);
  EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15, 9, Z_FILTERED), Z_OK);
  std::vector<Bytef> out(deflateBound(&stream, static_cast<uLong>(source.size())));
  stream.next_in = const_cast<Bytef*>(source.data());
  stream.avail_in = static_cast<uInt>(source.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  EXPECT_EQ(deflateEnd(&stream), Z_OK);
  return out;
}

}  // namespace

TEST(CZlibArena, StreamsThroughOneArenaMatchZlibsOwnMemory) {
  CZlibArena arena;
  for (std::uint32_t nSeed : {1u, 2u, 3u}) {
    const std::vector<Bytef> source = Sample(200000 + 31 * nSeed, nSeed);
    EXPECT_EQ(Deflate(source, &arena), Deflate(source, nullptr)) << "seed " << nSeed;
  }
}

TEST(CZlibArena, RequestsBeyondTheBlockComeFromTheHeap) {
  CZlibArena arena;
  z_stream stream{};
  arena.Attach(&stream);
  // More than the whole block, then a few that fill it: every one is usable memory.
  std::vector<voidpf> blocks;
  for (uInt nKb : {1024u, 300u, 200u, 100u}) {
    voidpf p = stream.zalloc(stream.opaque, nKb, 1024);
    ASSERT_NE(p, nullptr) << nKb << " KB";
    static_cast<Bytef*>(p)[nKb * 1024 - 1] = 1;
    blocks.push_back(p);
  }
  for (voidpf p : blocks) stream.zfree(stream.opaque, p);
}
