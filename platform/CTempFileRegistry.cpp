// platform/CTempFileRegistry.cpp: a fixed table of paths with an atomic state per slot. Only
// lock-free atomics and async-signal-safe calls (nanosleep, unlink, raise) run in the handler.
#include "platform/CTempFileRegistry.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

enum : int { SLOT_FREE = 0, SLOT_BUSY = 1, SLOT_LISTED = 2 };

// States apart from the paths, both zero (SLOT_FREE) from static storage with no constructor to
// run: a slot's path page is touched only once the slot is used, so a process that lists a file
// or two does not fault in the whole megabyte of paths at start-up.
std::atomic<int> g_states[CTempFileRegistry::MAX_FILES];
char g_paths[CTempFileRegistry::MAX_FILES][CTempFileRegistry::MAX_PATH_BYTES];
// Creations under way (CCreation guards alive).
std::atomic<int> g_nCreating{0};

constexpr int HANDLED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");

void OnSignal(int nSignal) {
  // A file being created on another thread is listed within microseconds; wait for it, but
  // not for long: the user asked the process to end.
  for (int i = 0; i < 200 && g_nCreating.load() > 0; ++i) {
    struct timespec pause = {0, 1000000};
    ::nanosleep(&pause, nullptr);
  }
  CTempFileRegistry::UnlinkAll();
  // SA_RESETHAND put the default action back; the signal is blocked while this handler runs
  // and is delivered, with that action, as soon as it returns.
  ::raise(nSignal);
}

}  // namespace

CTempFileRegistry::CCreation::CCreation() {
  sigset_t block;
  sigemptyset(&block);
  for (int nSignal : HANDLED_SIGNALS) sigaddset(&block, nSignal);
  ::pthread_sigmask(SIG_BLOCK, &block, &m_previous);
  g_nCreating.fetch_add(1);
}

CTempFileRegistry::CCreation::~CCreation() {
  g_nCreating.fetch_sub(1);
  // A signal that came meanwhile is delivered here, with the file already listed.
  ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

int CTempFileRegistry::Add(const char* pszPath) {
  const std::size_t nLength = std::strlen(pszPath);
  if (nLength >= MAX_PATH_BYTES) return -1;
  for (int i = 0; i < MAX_FILES; ++i) {
    int nExpected = SLOT_FREE;
    if (g_states[i].compare_exchange_strong(nExpected, SLOT_BUSY)) {
      std::memcpy(g_paths[i], pszPath, nLength + 1);
      g_states[i].store(SLOT_LISTED, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

void CTempFileRegistry::Remove(int nSlot) {
  if (nSlot < 0 || nSlot >= MAX_FILES) return;
  g_states[nSlot].store(SLOT_FREE, std::memory_order_release);
}

void CTempFileRegistry::UnlinkAll() {
  for (int i = 0; i < MAX_FILES; ++i)
    if (g_states[i].load(std::memory_order_acquire) == SLOT_LISTED) ::unlink(g_paths[i]);
}

void CTempFileRegistry::InstallSignalHandlers() {
  for (int nSignal : HANDLED_SIGNALS) {
    struct sigaction old;
    if (::sigaction(nSignal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(nSignal, &action, nullptr);
  }
}
