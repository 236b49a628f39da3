// cli/CCommandLine.cpp: the options each command allows, their values checked as they are read,
// and the output names planned before any file is touched, so that a usage error leaves
// everything as it was.
#include "cli/CCommandLine.h"

#include <exception>
#include <filesystem>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Names that consume a value: the fixed ones plus every name CCodecOptions::IsCodecOption accepts;
// Parse uses this to decide whether the following argument is swallowed as the value.
bool TakesValue(const std::string& strName) {
  return strName == "-o" || strName == "--output" || strName == "-j" || strName == "--jobs" ||
         strName == "--recon" || strName == "--scale" || CCodecOptions::IsCodecOption(strName);
}

// Which options each command accepts.
bool Allowed(const std::string& strCommand, const std::string& strName) {
  // Help is accepted under any command, even an unknown one, where every other option fails.
  if (strName == "-h" || strName == "--help") return true;
  if (strCommand == "compress")
    return (TakesValue(strName) && strName != "--scale") || strName == "-f" ||
           strName == "--force" || strName == "--json" || strName == "--optimize";
  if (strCommand == "decompress")
    return strName == "-o" || strName == "--output" || strName == "-j" || strName == "--jobs" ||
           strName == "-f" || strName == "--force" || strName == "--json" || strName == "--scale" ||
           strName == "--max-pixels";
  if (strCommand == "info") return strName == "--json" || strName == "--check";
  if (strCommand == "compare" || strCommand == "psnr")
    return strName == "--max-pixels" || (strCommand == "compare" && strName == "--json");
  return false;
}

}  // namespace

std::string CCommandLine::Parse(const std::string& strCommand,
                                const std::vector<std::string>& args) {
  // Once "--" is seen, every later argument is an input, even one that starts with '-'.
  bool bOptionsEnd = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& strArg = args[i];
    // Anything shorter than two characters, such as a lone "-", is an input, not an option.
    if (bOptionsEnd || strArg.size() < 2 || strArg[0] != '-') {
      inputs.push_back(strArg);
      continue;
    }
    if (strArg == "--") {
      bOptionsEnd = true;
      continue;
    }
    // --name=value, -oVALUE and -jN, or the value in the next argument.
    std::string strName = strArg;
    std::string strValue;
    bool bHasValue = false;
    // Only long options split at '='; "--recon=" gives an empty value that still counts as given
    // and is rejected below as needing a path.
    if (strArg.compare(0, 2, "--") == 0) {
      std::string::size_type eq = strArg.find('=');
      if (eq != std::string::npos) {
        strName = strArg.substr(0, eq);
        strValue = strArg.substr(eq + 1);
        bHasValue = true;
      }
    } else if (strArg.size() > 2 && (strArg[1] == 'o' || strArg[1] == 'j')) {
      // Only -o and -j take a glued value: "-oout.let" gives "-o" and "out.let", "-j4" gives "-j"
      // and "4"; other short options are looked up whole, so "-fx" is unknown.
      strName = strArg.substr(0, 2);
      strValue = strArg.substr(2);
      bHasValue = true;
    }
    // The name is checked against the command before its value is read, so "--scale=2" under
    // compress reports an unknown option.
    if (!Allowed(strCommand, strName)) return "unknown option '" + strName + "'";
    if (!TakesValue(strName)) {
      if (bHasValue) return "option '" + strName + "' takes no value";
      if (strName == "-h" || strName == "--help") bHelp = true;
      if (strName == "-f" || strName == "--force") bForce = true;
      if (strName == "--json") bJson = true;
      if (strName == "--optimize") options.SetOptimize();
      if (strName == "--check") options.SetCheck();
      continue;
    }
    // The next argument becomes the value even if it starts with '-': "-o -f" makes "-f" the
    // output path.
    if (!bHasValue) {
      if (i + 1 >= args.size()) return "option '" + strName + "' needs a value";
      strValue = args[++i];
    }
    if (strName == "-o" || strName == "--output") {
      if (strValue.empty()) return "option '" + strName + "' needs a path";
      strOutput = strValue;
      bOutput = true;
    } else if (strName == "--recon") {
      if (strValue.empty()) return "option '--recon' needs a path";
      strRecon = strValue;
    } else if (strName == "--scale") {
      // 1/N, or N alone.
      const std::string strDenominator =
          strValue.compare(0, 2, "1/") == 0 ? strValue.substr(2) : strValue;
      // "1/8" and "8" both give the denominator "8" and nScale 8; "1/3" or "1/08" match no entry,
      // leave nScale at 0 and fail.
      const char* const kScales[] = {"1", "2", "4", "8", "16", "32"};
      nScale = 0;
      for (const char* pScale : kScales)
        if (strDenominator == pScale) nScale = std::stoi(strDenominator);
      if (nScale == 0) return "option '--scale' needs 1/1, 1/2, 1/4, 1/8, 1/16 or 1/32";
    } else if (strName == "-j" || strName == "--jobs") {
      int n = 0;
      std::size_t nUsed = 0;
      try {
        // The whole text must be used: "4x" stops after one character and fails; a non-number or a
        // value beyond int throws, and nUsed reset to 0 fails too.
        n = std::stoi(strValue, &nUsed);
      } catch (const std::exception&) {
        nUsed = 0;
      }
      if (nUsed != strValue.size() || n < 1 || n > 1024)
        return "option '" + strName + "' needs a number of workers from 1 to 1024";
      nJobs = n;
    } else {
      std::string strError = options.Set(strName, strValue);
      if (!strError.empty()) return "option '" + strName + "': '" + strValue + "' " + strError;
    }
  }
  // With help asked for, input checks are skipped, though option errors found above were already
  // returned.
  if (bHelp) return std::string();

  if (strCommand == "psnr" || strCommand == "compare") {
    if (inputs.size() != 2) return strCommand + " compares exactly two images";
    return std::string();
  }
  if (inputs.empty()) return "no input files";
  if (!strRecon.empty() && inputs.size() > 1) return "--recon takes one input only";
  return options.Check();
}

std::string CCommandLine::PlanOutputs(ECommand command, std::vector<std::string>& outputs) const {
  outputs.clear();
  if (command == ECommand::Info) {
    // Info writes nothing, so it gets one empty path per input to keep the indexes aligned with
    // inputs.
    outputs.assign(inputs.size(), std::string());
    return std::string();
  }
  const char* pExtension = command == ECommand::Compress ? ".let" : ".bmp";
  std::error_code ec;
  const bool bFolder = bOutput && fs::is_directory(strOutput, ec);
  // symlink_status makes a dangling link count as existing; a path that does not exist at all is
  // used as a folder for several inputs, through the last branch below.
  if (bOutput && inputs.size() > 1 && !bFolder) {
    if (fs::exists(fs::symlink_status(strOutput, ec)))
      return "-o must name a folder when several inputs are given";
  }
  // Without -o "a/pic.png" maps to "a/pic.let"; one input with a non-folder -o takes that path as
  // is; otherwise each goes to "DIR/pic.let".
  for (const std::string& strInput : inputs) {
    fs::path path(strInput);
    path.replace_extension(pExtension);
    if (!bOutput)
      outputs.push_back(path.string());
    else if (inputs.size() == 1 && !bFolder)
      outputs.push_back(strOutput);
    else
      outputs.push_back((fs::path(strOutput) / path.filename()).string());
  }
  // Two tasks writing one file would race for it.
  std::set<std::string> seen;
  // The --recon path is seeded first so an output landing on it conflicts too; lexically_normal
  // makes "d/./x.let" and "d/x.let" equal, so "a.bmp" and "a.png" planning "a.let" twice fail
  // below.
  if (!strRecon.empty()) seen.insert(fs::path(strRecon).lexically_normal().string());
  for (const std::string& strPath : outputs) {
    if (!seen.insert(fs::path(strPath).lexically_normal().string()).second)
      return "two outputs would be written to " + strPath;
  }
  return std::string();
}
