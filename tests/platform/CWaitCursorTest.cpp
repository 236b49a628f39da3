// tests/platform/CWaitCursorTest.cpp: nested wait cursors show one busy cursor.
#include <gtest/gtest.h>

#include "platform/CWaitCursor.h"

namespace {

TEST(CWaitCursor, NestedGuardsRunTheHooksOnce) {
  int nBegin = 0;
  int nEnd = 0;
  CWaitCursor::SetHooks([&] { ++nBegin; }, [&] { ++nEnd; });
  {
    CWaitCursor outer;
    EXPECT_EQ(nBegin, 1);
    {
      CWaitCursor inner;
      EXPECT_EQ(nBegin, 1);
    }
    EXPECT_EQ(nEnd, 0);
  }
  EXPECT_EQ(nEnd, 1);
  { CWaitCursor again; }
  EXPECT_EQ(nBegin, 2);
  EXPECT_EQ(nEnd, 2);

  CWaitCursor::SetHooks(nullptr, nullptr);
  {
    CWaitCursor withoutHooks;  // nothing to run, nothing fails
  }
  EXPECT_EQ(nBegin, 2);
}

}  // namespace
