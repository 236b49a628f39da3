// cli/CCommandLine.h: the arguments of one command of the tool, read and checked: inputs,
// outputs, the tool's own options and the codec's (CCodecOptions).
#pragma once

#include <string>
#include <vector>

#include "cli/CCodecOptions.h"
#include "cli/CTaskResult.h"

struct CCommandLine {
  // Fills the fields from the arguments strCommand allows (its name not among them); returns an
  // empty string, or the usage error to print.
  std::string Parse(const std::string& strCommand, const std::vector<std::string>& args);
  // Output paths for every input, beside it or under -o; an empty string, or the usage error
  // (two outputs on one path, several inputs and an -o that is not a folder).
  std::string PlanOutputs(ECommand command, std::vector<std::string>& outputs) const;

  std::vector<std::string> inputs;
  std::string strOutput;
  bool bOutput = false;
  std::string strRecon;
  bool bForce = false;
  bool bJson = false;
  bool bHelp = false;
  int nJobs = 0;   // 0: one per core
  int nScale = 1;  // decompress --scale 1/N
  CCodecOptions options;
};
