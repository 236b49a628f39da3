// platform/qt/CQtWaitCursor.h: the desktop program's busy cursor for CWaitCursor guards.
#pragma once

class CQtWaitCursor {
 public:
  // Binds CWaitCursor to QApplication's override cursor: the busy cursor shows while the
  // outermost guard lives. Needs a QApplication; safe to call more than once.
  static void Install();
};
