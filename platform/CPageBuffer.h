// platform/CPageBuffer.h: memory for the large arrays (pixels, planes, symbols, streams). Large
// blocks come straight from the system in 2 MB aligned runs marked for transparent huge pages,
// so a 60 MB image costs about thirty page faults instead of fifteen thousand; small ones come
// from the ordinary heap. A few freed large blocks are kept and handed out again (the next
// stage, the next file of a batch), until a request none of them fits returns them all to the
// system. Pages of a block can be given back while it is in use.
#pragma once

#include <cstddef>

class CPageBuffer {
 public:
  CPageBuffer() = default;
  // nBytes of memory, every byte 0 with bZeroed, else undefined. Raises std::bad_alloc when it
  // cannot be had.
  explicit CPageBuffer(std::size_t nBytes, bool bZeroed = false);
  ~CPageBuffer();
  CPageBuffer(CPageBuffer&& other) noexcept;
  CPageBuffer& operator=(CPageBuffer&& other) noexcept;
  CPageBuffer(const CPageBuffer&) = delete;
  CPageBuffer& operator=(const CPageBuffer&) = delete;

  void* Get() const { return m_p; }
  template <typename T>
  T* As() const {
    return static_cast<T*>(m_p);
  }
  std::size_t GetSize() const { return m_nBytes; }
  void Reset();
  // Hands the block to the caller, who frees it with Free(p, GetSize() as it was).
  void* Detach() {
    m_nBytes = 0;
    void* p = m_p;
    m_p = nullptr;
    return p;
  }

  // The same for owners that keep the pointer themselves: Free takes the size given to Allocate
  // (nullptr or 0 bytes frees nothing). Allocate raises std::bad_alloc.
  static void* Allocate(std::size_t nBytes);
  // Allocate with every byte 0; a freshly mapped block already is, so its pages are not touched.
  static void* AllocateZeroed(std::size_t nBytes);
  static void Free(void* p, std::size_t nBytes) noexcept;

  // Gives the whole 2 MB pages inside [p, p + nBytes) back to the system, ahead of freeing the
  // block they belong to: the block stays valid, those bytes read as 0 afterwards and count
  // again only when written. Bytes sharing a 2 MB page with something outside the range are
  // kept, so a caller giving back a growing part of a block passes all of it every time. The
  // range must lie inside memory from Allocate (or from the heap) that holds nothing else of
  // value. Does nothing in sanitizer builds, where it could hide an overrun.
  static void ReleasePages(void* p, std::size_t nBytes) noexcept;

  // Blocks of at least this many bytes are mapped on their own with huge pages asked for. From
  // a quarter megabyte on, one huge page is faulted in faster than the 64 small ones it
  // replaces (measured: about 35 times faster per megabyte), which is worth the rest of its
  // 2 MB while a block lives.
  static constexpr std::size_t LARGE_BLOCK = std::size_t{1} << 18;

 private:
  void* m_p = nullptr;
  std::size_t m_nBytes = 0;
};
