// cli/main.cpp: the ondrel-cli executable: the arguments and standard streams to CCliApp.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/CCliApp.h"
#include "platform/CTempFileRegistry.h"

int main(int argc, char** argv) {
  // Ctrl-C or a SIGTERM in the middle of a write removes the temporary file it was writing.
  CTempFileRegistry::InstallSignalHandlers();
  std::vector<std::string> args(argv + 1, argv + argc);
  CCliApp app(std::cout, std::cerr, ::isatty(STDERR_FILENO) != 0);
  return app.Run(args);
}
