// platform/CPageAllocator.h: a standard allocator over CPageBuffer, for containers that may
// grow large (a symbol buffer of one byte per coefficient). Memory comes zero-filled and
// elements are default-initialised, so sizing a container writes nothing and a large one
// costs page faults only where it is written.
#pragma once

#include <cstddef>
#include <new>

#include "platform/CPageBuffer.h"

template <typename T>
class CPageAllocator {
 public:
  using value_type = T;

  CPageAllocator() = default;
  template <typename U>
  CPageAllocator(const CPageAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(CPageBuffer::AllocateZeroed(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { CPageBuffer::Free(p, n * sizeof(T)); }

  // resize() without a value leaves the zeroes of allocate in place.
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
  }

  template <typename U>
  bool operator==(const CPageAllocator<U>&) const noexcept {
    return true;
  }
  template <typename U>
  bool operator!=(const CPageAllocator<U>&) const noexcept {
    return false;
  }
};
