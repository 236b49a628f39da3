// cli/CTaskResult.h: what one file's compress, decompress or info run found, for the text and
// JSON reports and the exit code.
#pragma once

#include <cstdint>
#include <string>

#include "codec/CWavImg.h"

// Exit codes of the tool; a file's result carries the last two.
constexpr int EXIT_OK = 0;
constexpr int EXIT_USAGE = 1;
constexpr int EXIT_INPUT = 2;   // an input could not be read, decoded or compressed
constexpr int EXIT_OUTPUT = 3;  // an output could not be written

enum class ECommand { Compress, Decompress, Info };

// How close two images are: CDib's PSNR (-1.0: none) and, with bLuma, the measures of CSsim.
struct CMeasures {
  double dPsnr = -1.0;
  bool bLuma = false;
  double dLumaPsnr = -1.0;  // -1.0: identical luma
  double dSsim = 0.0;
  double dMsSsim = 0.0;
};

struct CTaskResult {
  std::string strInput;
  std::string strOutput;  // empty for info
  std::string strRecon;   // compress --recon only
  int nExit = EXIT_OK;
  std::string strError;    // the reason, without the file name; empty on success
  std::string strWarning;  // something the user should know about a success, e.g. lost alpha

  // Settings used (compress) or read from the file (decompress, info); valid with bHaveSettings.
  bool bHaveSettings = false;
  CWavImg settings;
  std::uint64_t nInputBytes = 0;   // length of the input file
  std::uint32_t nDataSize = 0;     // entropy-coded stream
  int nHeaderSize = 0;             // .let bytes before the stream
  std::uint32_t nLetSize = 0;      // whole .let file
  std::uint32_t nBmpFileSize = 0;  // unpadded bitmap size the codec's ratio divides by
  std::uint32_t nBmpSize = 0;      // the real bitmap file: input of compress, output of decompress
  double dRatio = 0.0;             // .let size / nBmpFileSize
  double dPsnr = -1.0;             // compress only; -1.0 means no value
  // compress with --json only: SSIM and MS-SSIM of the reconstruction (CSsim), with bSsim.
  bool bSsim = false;
  double dSsim = 0.0;
  double dMsSsim = 0.0;
  double dSeconds = 0.0;
  bool bCancelled = false;  // compress: stopped by CFileTask's progress function, nothing written

  // compress only: what was asked of the encoder (GOAL_* of codec/enc/CEncoder.h), and for a target
  // that cannot be met the nearest reachable value (bytes or dB; 0.0 when none).
  int nGoalKind = 0;
  int nTune = 0;  // TUNE_* of an optimised compression
  double dTarget = 0.0;
  bool bOptimize = false;
  double dNearest = 0.0;
};
