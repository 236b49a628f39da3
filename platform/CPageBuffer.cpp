// platform/CPageBuffer.cpp: large blocks mapped 2 MB aligned with MADV_HUGEPAGE, small ones from
// the heap.
#include "platform/CPageBuffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

// Mapped blocks are whole huge pages; the sanitizers see every block through the heap, so
// overruns of large arrays stay visible to them.
bool IsMapped(std::size_t nBytes) { return !SANITIZED && nBytes >= CPageBuffer::LARGE_BLOCK; }

std::size_t MappedSize(std::size_t nBytes) {
  return (nBytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
}

}  // namespace

CPageBuffer::CPageBuffer(std::size_t nBytes, bool bZeroed)
    : m_p(bZeroed ? AllocateZeroed(nBytes) : Allocate(nBytes)), m_nBytes(nBytes) {}

CPageBuffer::~CPageBuffer() { Reset(); }

CPageBuffer::CPageBuffer(CPageBuffer&& other) noexcept
    : m_p(std::exchange(other.m_p, nullptr)), m_nBytes(std::exchange(other.m_nBytes, 0)) {}

CPageBuffer& CPageBuffer::operator=(CPageBuffer&& other) noexcept {
  if (this != &other) {
    Reset();
    m_p = std::exchange(other.m_p, nullptr);
    m_nBytes = std::exchange(other.m_nBytes, 0);
  }
  return *this;
}

void CPageBuffer::Reset() {
  Free(m_p, m_nBytes);
  m_p = nullptr;
  m_nBytes = 0;
}

void* CPageBuffer::Allocate(std::size_t nBytes) {
  // The array forms, so that a block an owner once made with new BYTE[] is freed correctly too.
  if (!IsMapped(nBytes)) return ::operator new[](nBytes == 0 ? 1 : nBytes);
  const std::size_t nSize = MappedSize(nBytes);
  if (nSize < nBytes || nSize > SIZE_MAX - HUGE_PAGE) throw std::bad_alloc();
  // One huge page more than needed, so that an aligned run of nSize bytes lies inside; the
  // ends around it are unmapped again at once.
  void* pMap = ::mmap(nullptr, nSize + HUGE_PAGE, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pMap == MAP_FAILED) throw std::bad_alloc();
  const std::uintptr_t nMap = reinterpret_cast<std::uintptr_t>(pMap);
  const std::uintptr_t nStart = (nMap + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
  if (nStart > nMap) ::munmap(pMap, nStart - nMap);
  const std::size_t nTail = nMap + nSize + HUGE_PAGE - (nStart + nSize);
  if (nTail > 0) ::munmap(reinterpret_cast<void*>(nStart + nSize), nTail);
  void* p = reinterpret_cast<void*>(nStart);
  // Only a request: without transparent huge pages (or with them off) the block works the
  // same with ordinary pages.
  ::madvise(p, nSize, MADV_HUGEPAGE);
  return p;
}

void* CPageBuffer::AllocateZeroed(std::size_t nBytes) {
  void* p = Allocate(nBytes);
  if (!IsMapped(nBytes)) std::memset(p, 0, nBytes);
  return p;
}

void CPageBuffer::Free(void* p, std::size_t nBytes) noexcept {
  if (p == nullptr) return;
  // Mapped blocks start on a huge page; a heap block never does, whatever size it is given as.
  if (!IsMapped(nBytes) || reinterpret_cast<std::uintptr_t>(p) % HUGE_PAGE != 0) {
    ::operator delete[](p);
    return;
  }
  ::munmap(p, MappedSize(nBytes));
}

void CPageBuffer::ReleasePages(void* p, std::size_t nBytes) noexcept {
  if (SANITIZED || p == nullptr || nBytes == 0) return;
  // Whole huge pages only: giving back part of one would split it, and the bytes written there
  // afterwards would fault in 4 KB at a time.
  const std::size_t nPage = HUGE_PAGE;
  const std::uintptr_t nFrom = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t nStart = (nFrom + nPage - 1) / nPage * nPage;
  const std::uintptr_t nEnd = (nFrom + nBytes) / nPage * nPage;
  if (nEnd <= nStart) return;
  ::madvise(reinterpret_cast<void*>(nStart), nEnd - nStart, MADV_DONTNEED);
}
