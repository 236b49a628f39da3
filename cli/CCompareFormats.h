// cli/CCompareFormats.h: `ondrel-cli compare-formats IN --size BYTES | --like FILE.let`: the
// image as JPEG, WebP and JPEG 2000 at the size of a .let file, each the largest file of its
// format not over that size, with the .let file's own measures beside them (compare/ does the
// work; the program's Compare view shows the same).
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "codec/CWvtComp.h"
#include "compare/CPeerComparison.h"

class CCompareFormats {
 public:
  CCompareFormats(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {}

  // Runs the command on its arguments (after the command's name); returns an exit code of
  // cli/CTaskResult.h. Prints the help for -h.
  int Run(const std::vector<std::string>& args);

  static std::string Help();

 private:
  struct COptions {
    std::string strInput;
    std::string strLike;      // --like
    std::string strFolder;    // -o
    std::uint64_t nSize = 0;  // --size
    bool bJson = false;
    bool bForce = false;
    bool bOptimize = false;
    bool bHelp = false;
    std::vector<EPeerFormat> formats;
  };
  // The .let side: the file given, or the image compressed toward the size.
  struct CLetSide {
    std::string strFile;  // the file given, or the one written into the folder
    std::uint64_t nBytes = 0;
    double fPsnr = -1.0;
    double fSsim = 0.0;
    double fMsSsim = 0.0;
    // With --size: the reconstruction and the compressor (attached to it), for -o.
    std::unique_ptr<CDib> pRecon;
    std::unique_ptr<CWvtComp> pComp;
  };

  // An empty string, or the usage error.
  static std::string Parse(const std::vector<std::string>& args, COptions& options);
  // An empty string, or why the .let side cannot be had (the exit is then EXIT_INPUT).
  static std::string MakeLetSide(const COptions& options, const CDib& original, CLetSide& let);
  // Writes the files found (and the .let file made) into the folder; the exit code.
  int WriteFiles(const COptions& options, const std::vector<PEER_RESULT>& results, CLetSide& let,
                 std::vector<std::string>& written);
  int Usage(const std::string& strMessage);
  int Fail(int nExit, const std::string& strMessage);

  std::ostream& m_out;
  std::ostream& m_err;
};
