// cli/CCliApp.h: the command-line tool `ondrel-cli`: parses the command line, runs one task per
// input on a pool of workers, prints the reports and returns the exit code. main.cpp only
// hands it the arguments and the standard streams, so tests drive the real tool in-process.
#pragma once

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "cli/CCommandLine.h"
#include "cli/CTaskResult.h"

class CFileTask;

class CCliApp {
 public:
  // bTerminal: standard error is a terminal, so batches show a progress line there.
  CCliApp(std::ostream& out, std::ostream& err, bool bTerminal = false);

  // Runs one command line (without the program name); returns EXIT_OK, EXIT_USAGE,
  // EXIT_INPUT or EXIT_OUTPUT. While it runs, the message channel prints to err, or, inside a
  // file's task, into that file's error.
  int Run(const std::vector<std::string>& args);

 private:
  int RunCommand(const std::string& strCommand, const std::vector<std::string>& args);
  int RunFiles(ECommand command, const CCommandLine& parsed);
  int RunTasks(ECommand command, std::vector<CFileTask>& tasks, bool bJson, int nJobs);
  // psnr prints the program's PSNR alone; compare adds the luma measures.
  int RunCompare(const std::string& strCommand, const CCommandLine& parsed);
  int UsageError(const std::string& strCommand, const std::string& strMessage);
  void Print(std::ostream& stream, const std::string& strText);

  std::ostream& m_out;
  std::ostream& m_err;
  bool m_bTerminal;
  std::mutex m_mutex;  // guards both streams once workers run
};
