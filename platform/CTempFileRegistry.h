// platform/CTempFileRegistry.h: the temporary files a process has open, kept where a signal
// handler can reach them. An interrupted run (Ctrl-C, SIGTERM, SIGHUP) then removes them before
// it ends instead of leaving hidden files beside its outputs.
#pragma once

#include <signal.h>

#include <cstddef>

class CTempFileRegistry {
 public:
  // Brackets the creation of a temporary file and its Add, so that no signal falls between the
  // two and leaves a file nobody knows of: this thread takes none of the handled signals until
  // the guard ends, and a handler running meanwhile on another thread waits (briefly) for it.
  class CCreation {
   public:
    CCreation();
    ~CCreation();
    CCreation(const CCreation&) = delete;
    CCreation& operator=(const CCreation&) = delete;

   private:
    sigset_t m_previous;
  };

  // Slots and path length of the fixed table the handler walks; it never allocates.
  static constexpr int MAX_FILES = 256;
  static constexpr std::size_t MAX_PATH_BYTES = 4096;

  // Lists a temporary file. Returns its slot, or -1 when the table is full or the path too
  // long (the file is then not removed on a signal, and everything else works as before).
  static int Add(const char* pszPath);
  // Takes the slot's file off the list; -1 does nothing.
  static void Remove(int nSlot);
  // Installs the handler for SIGINT, SIGTERM and SIGHUP (a signal that was ignored when the
  // process started stays ignored). The handler unlinks every listed file, then lets the
  // signal take its default action, so the process ends as the signal says.
  static void InstallSignalHandlers();
  // What the handler does to the files: unlinks every listed one. Async-signal-safe.
  static void UnlinkAll();
};
