// platform/CPageBuffer.cpp: large blocks mapped 2 MB aligned with MADV_HUGEPAGE, small ones from
// the heap.
#include "platform/CPageBuffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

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
// Blocks from this size on end in small pages.
constexpr std::size_t SMALL_TAIL_FROM = 8 * HUGE_PAGE;

// Mapped blocks are whole huge pages; the sanitizers see every block through the heap, so
// overruns of large arrays stay visible to them.
bool IsMapped(std::size_t nBytes) { return !SANITIZED && nBytes >= CPageBuffer::LARGE_BLOCK; }

std::size_t MappedSize(std::size_t nBytes) {
  return (nBytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
}

// MappedSize, refusing sizes that would wrap around.
std::size_t CheckedMappedSize(std::size_t nBytes) {
  if (nBytes > SIZE_MAX / 2 - HUGE_PAGE) throw std::bad_alloc();
  return MappedSize(nBytes);
}

// A mapped block and its mapped size.
struct Block {
  void* p;
  std::size_t nSize;
};

// Blocks freed and kept for reuse, and the mapped size of every block handed out (a kept block
// handed out again may be larger than its new owner asked for).
constexpr std::size_t MAX_KEPT = 4;
struct BlockStore {
  std::mutex mutex;
  std::vector<Block> kept;
  std::unordered_map<void*, std::size_t> live;
};

BlockStore& Store() {
  static BlockStore* pStore = new BlockStore;  // never destroyed: blocks may be freed at exit
  return *pStore;
}

void Unmap(const std::vector<Block>& blocks) {
  for (const Block& block : blocks) ::munmap(block.p, block.nSize);
}

// nSize bytes (whole huge pages) mapped on a huge-page boundary for a request of nBytes,
// registered as handed out.
void* MapNew(std::size_t nSize, std::size_t nBytes) {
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
  // same with ordinary pages. In a block of many huge pages the part past the last whole one
  // keeps small pages, so that its end does not count as a whole 2 MB once touched (6 MB at the
  // peak of a 20 MP compression); a small block is all huge pages, since a few hundred small
  // faults cost a Kodak-sized image more than the memory is worth.
  const std::size_t nHuge = nBytes >= SMALL_TAIL_FROM ? nBytes / HUGE_PAGE * HUGE_PAGE : nSize;
  if (nHuge > 0) ::madvise(p, nHuge, MADV_HUGEPAGE);
  try {
    std::lock_guard<std::mutex> lock(Store().mutex);
    Store().live[p] = nSize;
  } catch (const std::bad_alloc&) {
    ::munmap(p, nSize);
    throw;
  }
  return p;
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
  const std::size_t nSize = CheckedMappedSize(nBytes);
  std::vector<Block> unused;
  {
    std::lock_guard<std::mutex> lock(Store().mutex);
    std::vector<Block>& kept = Store().kept;
    // The smallest kept block that holds the request without wasting more than its size.
    auto best = kept.end();
    for (auto it = kept.begin(); it != kept.end(); ++it) {
      if (it->nSize >= nSize && it->nSize <= 2 * nSize &&
          (best == kept.end() || it->nSize < best->nSize))
        best = it;
    }
    if (best != kept.end()) {
      const Block block = *best;
      kept.erase(best);
      Store().live[block.p] = block.nSize;
      return block.p;
    }
    // None fits: the kept blocks go back before a new one is mapped, so keeping them never
    // adds to the memory a run needs at its peak.
    unused.swap(kept);
  }
  Unmap(unused);
  return MapNew(nSize, nBytes);
}

void* CPageBuffer::AllocateZeroed(std::size_t nBytes) {
  if (!IsMapped(nBytes)) {
    void* p = Allocate(nBytes);
    std::memset(p, 0, nBytes);
    return p;
  }
  // Fresh from the system, which zeroes pages as they are first touched; a kept block would
  // have to be cleared by hand.
  std::vector<Block> unused;
  {
    std::lock_guard<std::mutex> lock(Store().mutex);
    unused.swap(Store().kept);
  }
  const std::size_t nSize = CheckedMappedSize(nBytes);
  Unmap(unused);
  return MapNew(nSize, nBytes);
}

void CPageBuffer::Free(void* p, std::size_t nBytes) noexcept {
  if (p == nullptr) return;
  // Mapped blocks start on a huge page; a heap block never does, whatever size it is given as.
  if (!IsMapped(nBytes) || reinterpret_cast<std::uintptr_t>(p) % HUGE_PAGE != 0) {
    ::operator delete[](p);
    return;
  }
  Block block{p, MappedSize(nBytes)};
  {
    std::lock_guard<std::mutex> lock(Store().mutex);
    auto it = Store().live.find(p);
    if (it != Store().live.end()) {
      block.nSize = it->second;
      Store().live.erase(it);
    }
    // Kept for the next stage or file, which then finds its pages already mapped.
    if (Store().kept.size() < MAX_KEPT) {
      try {
        Store().kept.push_back(block);
        return;
      } catch (const std::bad_alloc&) {
        // unmapped below instead
      }
    }
  }
  ::munmap(block.p, block.nSize);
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
