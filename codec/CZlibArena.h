// codec/CZlibArena.h: the memory of one deflate at a time, from one block of huge pages instead
// of the heap. Level 9 keeps about 390 KB of state (window, hash chains, pending buffer) that it
// touches whole even for a small stream: from the heap that is a hundred small page faults per
// process, from here one huge page, and the next stream of the same coder reuses it.
#pragma once

#include <zlib.h>

#include <cstddef>

#include "platform/CPageBuffer.h"

class CZlibArena {
 public:
  CZlibArena() = default;
  CZlibArena(const CZlibArena&) = delete;
  CZlibArena& operator=(const CZlibArena&) = delete;

  // Gives pStream's allocations to this arena, forgetting everything handed out before: call it
  // before each deflateInit, once the previous stream's deflateEnd has run. A request the block
  // cannot hold comes from the heap; one that cannot be had at all gives zlib its memory error.
  void Attach(z_stream* pStream);

 private:
  static voidpf Alloc(voidpf pOpaque, uInt nItems, uInt nSize);
  static void Free(voidpf pOpaque, voidpf p);

  CPageBuffer m_block;
  std::size_t m_nUsed = 0;
};
