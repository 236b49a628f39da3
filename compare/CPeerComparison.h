// compare/CPeerComparison.h: one format at the size of a .let file: the largest file of the
// format not over the size (CSizeSearch over the format's knob), decoded again and measured
// against the original by the program's PSNR and by SSIM. A GUI-free job shared by the program's
// Compare view and `ondrel-cli compare-formats`: it takes a progress function that may cancel,
// and leaves the original untouched.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compare/CPeerCodec.h"
#include "image/CDib.h"

struct PEER_RESULT {
  enum Status {
    ok,         // the file, its reconstruction and measures are here
    tooSmall,   // the format makes no file that small: nSmallestBytes is its smallest
    cancelled,  // the progress function asked to stop
    failed,     // strError says why
  };
  EPeerFormat nFormat = EPeerFormat::jpeg;
  Status nStatus = failed;
  std::string strError;
  std::uint64_t nBudget = 0;         // the size asked for, in bytes
  int nKnob = 0;                     // the step of the format's knob found
  std::vector<BYTE> file;            // the whole file of the format
  std::uint64_t nNextBytes = 0;      // the next step's size (over the budget), 0 at the last step
  std::uint64_t nSmallestBytes = 0;  // tooSmall: the size at the knob's first step
  int nEncodes = 0;                  // files encoded by the search
  std::unique_ptr<CDib> pRecon;      // what a decoder of the file shows
  double fPsnr = -1.0;               // CDib::GetPsnr's convention: -1.0 for identical images
  double fSsim = 0.0;
  double fMsSsim = 0.0;
};

class CPeerComparison {
 public:
  // Told the share done, 0.0 to 1.0; returns false to cancel.
  using ProgressFn = std::function<bool(double fDone)>;

  // Searches nFormat's largest file of original not over nBudget bytes and measures it.
  // nThreads: the threads a format's library may use (0: the codec's worker count).
  static PEER_RESULT Run(const CDib& original, EPeerFormat nFormat, std::uint64_t nBudget,
                         const ProgressFn& progress = {}, int nThreads = 0);

  // The program's measures of recon against original into the result's fields: FALSE when the
  // images differ in size or depth.
  static BOOL Measure(const CDib& original, const CDib& recon, double* pfPsnr, double* pfSsim,
                      double* pfMsSsim);
};
