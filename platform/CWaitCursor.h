// platform/CWaitCursor.h: marks a long operation for as long as the guard lives. The desktop
// program installs hooks that show the busy cursor; elsewhere nothing happens.
#pragma once

#include <functional>

class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;

  // Hooks run when the outermost guard begins and when it ends; nested guards share one cursor.
  static void SetHooks(std::function<void()> begin, std::function<void()> end);
};
