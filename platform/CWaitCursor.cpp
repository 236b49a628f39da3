// platform/CWaitCursor.cpp: nesting count and the replaceable hooks of the wait cursor.
#include "CWaitCursor.h"

#include <utility>

namespace {

// State shared by every guard and made on first use: the two hooks and the number of guards alive,
// so that nested guards fire begin only when the count goes from 0 to 1.
struct Hooks {
  std::function<void()> begin;
  std::function<void()> end;
  int nDepth = 0;
};

Hooks& TheHooks() {
  static Hooks hooks;
  return hooks;
}

}  // namespace

CWaitCursor::CWaitCursor() {
  Hooks& hooks = TheHooks();
  if (hooks.nDepth++ == 0 && hooks.begin) hooks.begin();
}

CWaitCursor::~CWaitCursor() {
  Hooks& hooks = TheHooks();
  // End fires only when the count drops from 1 to 0, that is, when the outermost guard dies; inner
  // guards just count down.
  if (--hooks.nDepth == 0 && hooks.end) hooks.end();
}

void CWaitCursor::SetHooks(std::function<void()> begin, std::function<void()> end) {
  Hooks& hooks = TheHooks();
  hooks.begin = std::move(begin);
  hooks.end = std::move(end);
}
