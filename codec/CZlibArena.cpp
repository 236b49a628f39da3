// codec/CZlibArena.cpp: bump allocation for zlib from one block, the heap beyond it.
#include "codec/CZlibArena.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// Room for deflate's state at level 9 with a 32 KB window and memory level 9, with some to
// spare; a block this large is one huge page.
constexpr std::size_t ARENA_BYTES = std::size_t{512} << 10;
static_assert(ARENA_BYTES >= CPageBuffer::LARGE_BLOCK, "the arena must be a mapped block");

constexpr std::size_t ALIGN = 64;

}  // namespace

void CZlibArena::Attach(z_stream* pStream) {
  m_nUsed = 0;
  pStream->zalloc = &CZlibArena::Alloc;
  pStream->zfree = &CZlibArena::Free;
  pStream->opaque = this;
}

voidpf CZlibArena::Alloc(voidpf pOpaque, uInt nItems, uInt nSize) {
  CZlibArena& arena = *static_cast<CZlibArena*>(pOpaque);
  const std::uint64_t nBytes = static_cast<std::uint64_t>(nItems) * nSize;
  const std::uint64_t nRounded = (nBytes + ALIGN - 1) / ALIGN * ALIGN;
  // No exception may cross zlib's C frames: a block that cannot be had leaves the heap to try.
  if (arena.m_block.Get() == nullptr && nRounded <= ARENA_BYTES) {
    try {
      arena.m_block = CPageBuffer(ARENA_BYTES);
    } catch (const std::bad_alloc&) {
    }
  }
  if (arena.m_block.Get() != nullptr && nRounded <= ARENA_BYTES - arena.m_nUsed) {
    void* p = arena.m_block.As<unsigned char>() + arena.m_nUsed;
    arena.m_nUsed += static_cast<std::size_t>(nRounded);
    return p;
  }
  if (nBytes > SIZE_MAX) return Z_NULL;
  return std::malloc(static_cast<std::size_t>(nBytes));
}

void CZlibArena::Free(voidpf pOpaque, voidpf p) {
  const CZlibArena& arena = *static_cast<const CZlibArena*>(pOpaque);
  const unsigned char* pByte = static_cast<const unsigned char*>(p);
  const unsigned char* pBlock = arena.m_block.As<unsigned char>();
  // The block's parts go back all at once, at the next Attach.
  if (pBlock != nullptr && pByte >= pBlock && pByte < pBlock + ARENA_BYTES) return;
  std::free(p);
}
