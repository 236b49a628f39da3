// Memory for the large arrays: contents kept, zeroed when asked, and pages given back only
// where the range covers them whole, whatever the size (heap or mapped).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/CPageAllocator.h"
#include "platform/CPageBuffer.h"
#include "platform/Types.h"

namespace {

constexpr std::size_t MB = std::size_t{1} << 20;

class PageBufferSize : public testing::TestWithParam<std::size_t> {};

TEST_P(PageBufferSize, ZeroedBlocksReadZeroAndKeepWhatIsWritten) {
  const std::size_t n = GetParam();
  CPageBuffer zeroed(n, true);
  ASSERT_NE(zeroed.Get(), nullptr);
  const BYTE* p = zeroed.As<BYTE>();
  std::size_t nNonZero = 0;
  for (std::size_t i = 0; i < n; ++i) nNonZero += p[i] != 0 ? 1 : 0;
  EXPECT_EQ(nNonZero, 0u);

  CPageBuffer buffer(n);
  BYTE* q = buffer.As<BYTE>();
  for (std::size_t i = 0; i < n; ++i) q[i] = static_cast<BYTE>(i * 7 + 1);
  CPageBuffer moved(std::move(buffer));
  EXPECT_EQ(buffer.Get(), nullptr);
  EXPECT_EQ(moved.GetSize(), n);
  for (std::size_t i = 0; i < n; i += 4093)
    ASSERT_EQ(moved.As<BYTE>()[i], static_cast<BYTE>(i * 7 + 1));
}

INSTANTIATE_TEST_SUITE_P(HeapAndMapped, PageBufferSize,
                         testing::Values(std::size_t{1}, std::size_t{4096},
                                         CPageBuffer::LARGE_BLOCK - 1, CPageBuffer::LARGE_BLOCK, MB,
                                         2 * MB + 3, 9 * MB));

TEST(CPageBuffer, ReleasedPagesReadZeroAndTheRestIsKept) {
  // 7 MB from a 2 MB boundary: released from 1 MB to 6.5 MB, only the huge pages from 2 MB to
  // 6 MB lie wholly inside.
  const std::size_t n = 7 * MB;
  CPageBuffer buffer(n);
  BYTE* p = buffer.As<BYTE>();
  std::memset(p, 0xAB, n);
  CPageBuffer::ReleasePages(p + MB, 11 * MB / 2);
  // Whether pages go back depends on the build (sanitizers keep them) and on where the block
  // lies; bytes outside the whole huge pages in the range never change.
  const bool bAligned = reinterpret_cast<std::uintptr_t>(p) % (2 * MB) == 0;
  for (std::size_t i = 0; i < n; i += 4096) {
    const bool bMayGo = bAligned && i >= 2 * MB && i < 6 * MB;
    if (bMayGo) {
      ASSERT_TRUE(p[i] == 0 || p[i] == 0xAB) << "offset " << i;
      ASSERT_EQ(p[i], p[2 * MB]) << "offset " << i;
    } else {
      ASSERT_EQ(p[i], 0xAB) << "offset " << i;
    }
  }
  // Given back, the block is still usable.
  std::memset(p, 1, n);
  EXPECT_EQ(p[3 * MB], 1);
}

TEST(CPageBuffer, FreedLargeBlocksAreHandedOutAgainWhole) {
  void* p = CPageBuffer::Allocate(4 * MB);
  if (reinterpret_cast<std::uintptr_t>(p) % (2 * MB) != 0) {
    CPageBuffer::Free(p, 4 * MB);
    GTEST_SKIP() << "large blocks come from the heap in this build";
  }
  CPageBuffer::Free(p, 4 * MB);
  // A smaller request takes the kept block, and freeing it by the smaller size keeps all of it.
  void* q = CPageBuffer::Allocate(3 * MB + 5);
  EXPECT_EQ(q, p);
  std::memset(q, 1, 4 * MB);
  CPageBuffer::Free(q, 3 * MB + 5);
  void* r = CPageBuffer::Allocate(4 * MB);
  EXPECT_EQ(r, p);
  static_cast<BYTE*>(r)[4 * MB - 1] = 2;
  // A zeroed block is never a kept one.
  CPageBuffer::Free(r, 4 * MB);
  CPageBuffer zeroed(4 * MB, true);
  EXPECT_EQ(zeroed.As<BYTE>()[4 * MB - 1], 0);
}

TEST(CPageBuffer, AllocatorSizesWithoutWritingAndReadsZero) {
  std::vector<BYTE, CPageAllocator<BYTE>> v;
  v.resize(3 * MB);
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(v[3 * MB - 1], 0);
  v[5] = 9;
  v.resize(5 * MB);  // grows by copying into a new block
  EXPECT_EQ(v[5], 9);
  EXPECT_EQ(v[5 * MB - 1], 0);
}

}  // namespace
