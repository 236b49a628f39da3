// cli/CReport.h: the words the tool prints for one file's result: a text line (or block, for
// info) on standard output, or one JSON object per file with --json.
#pragma once

#include <string>

#include "cli/CTaskResult.h"

class CReport {
 public:
  // Text for a successful result, ending in a line break; empty for a failed one, whose error
  // goes to standard error instead (ErrorLine).
  static std::string Text(ECommand command, const CTaskResult& result);
  // One JSON object on one line, ending in a line break; failed results are reported too, with
  // their error.
  static std::string Json(ECommand command, const CTaskResult& result);
  // "ondrel-cli: FILE: REASON" and a line break.
  static std::string ErrorLine(const CTaskResult& result);

  // The compare command's report: four lines of text, or one JSON object naming the images.
  static std::string CompareText(const CMeasures& measures);
  static std::string CompareJson(const std::string& strA, const std::string& strB,
                                 const CMeasures& measures);
  // An SSIM with six decimals.
  static std::string Ssim(double dSsim);

  // The PSNR as the program shows it, three decimals, or "none" for -1.0.
  static std::string Psnr(double dPsnr);
  // A byte count for people: 980 B, 12.3 KB, 4.5 MB.
  static std::string Bytes(double dBytes);
};
