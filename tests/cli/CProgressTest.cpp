// The progress line of a batch: files, bytes and the time left estimated from the bytes done.
#include <gtest/gtest.h>

#include "cli/CProgress.h"

namespace {

TEST(CProgress, EstimatesTimeLeftFromBytesDone) {
  EXPECT_EQ(CProgress::Line(1, 4, 1000, 4000, 2.0), "1/4 files, 1.0 KB of 4.0 KB, about 6 s left");
  EXPECT_EQ(CProgress::Line(1, 2, 1000000, 5000000, 30.0),
            "1/2 files, 1.0 MB of 5.0 MB, about 2 min 00 s left");
  EXPECT_EQ(CProgress::Line(0, 3, 0, 900, 0.5), "0/3 files, 0 B of 900 B");
}

}  // namespace
