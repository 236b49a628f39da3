// cli/main.cpp: the ondrel-cli executable: the arguments and standard streams to CCliApp.
#include <malloc.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/CCliApp.h"
#include "platform/CTempFileRegistry.h"

int main(int argc, char** argv) {
  // The large arrays come from CPageBuffer. What is left on the heap (line buffers, tables, the
  // streams of a .let file) stays with the process once freed, for the next stage or file,
  // instead of being unmapped and faulted in again.
  ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
  // Ctrl-C or a SIGTERM in the middle of a write removes the temporary file it was writing.
  CTempFileRegistry::InstallSignalHandlers();
  std::vector<std::string> args(argv + 1, argv + argc);
  CCliApp app(std::cout, std::cerr, ::isatty(STDERR_FILENO) != 0);
  return app.Run(args);
}
