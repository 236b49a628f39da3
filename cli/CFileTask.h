// cli/CFileTask.h: one input file's work for the command-line tool: compress an image file into
// a .let file (and its reconstruction), decompress a .let file into a bitmap or PNG, or read a
// .let header. Tasks share nothing, so several run at once on worker threads.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/CCodecOptions.h"
#include "cli/COutputFiles.h"
#include "cli/CTaskResult.h"
#include "codec/CWvtComp.h"
#include "codec/enc/CEncoder.h"
#include "image/CDib.h"
#include "image/ImageTypes.h"

class CFileTask {
 public:
  using CFileIds = COutputFiles::CFileIds;

  // strOutput is the .let (compress) or the image (decompress: PNG for a .png name, else BMP)
  // to write, strRecon the optional reconstruction of a compression (PNG or BMP alike).
  // pOptions (the codec's options and the pixel limit) must outlive the task, and so must
  // pInputIds, the inputs of the whole run, none of which an output may be (nullptr: only this
  // task's input is checked).
  CFileTask(ECommand command, std::string strInput, std::string strOutput, std::string strRecon,
            bool bForce, const CCodecOptions* pOptions, const CFileIds* pInputIds = nullptr);
  // Decompress at 1/nScale of the size (1, 2, 4, 8, 16 or 32; 1 by default).
  void SetScale(int nScale) { m_nScale = nScale; }

  // Does the work and fills the result; never throws. Outputs are written where nobody sees
  // them and put in place together at the end (a FIFO or device output is written into), so a
  // failure leaves no partial file and no existing file replaced unless bForce was given; an
  // output that is one of the inputs is refused.
  void Run();
  const CTaskResult& GetResult() const { return m_result; }
  // compress: also measure SSIM and MS-SSIM of the reconstruction (it costs about as much as
  // a default compression's transform, so only the JSON report asks for it).
  void SetMeasureSsim(bool bSsim) { m_bSsim = bSsim; }
  // compress: told the share of the compression done (0.0 to 1.0, from the task's thread, at the
  // codec's steps); a false answer stops the codec at its next step, and the task ends with
  // bCancelled and nothing written. Asking changes nothing in what the codec makes.
  void SetProgress(std::function<bool(double fDone)> progress) { m_progress = std::move(progress); }

  // Called by the message channel of the tool: while a task runs on this thread, its text
  // joins that task's error and TRUE is returned; otherwise FALSE.
  static bool CaptureMessage(const std::string& strText);

 private:
  void Compress();
  // Compress toward a target or with the settings searched (CEncoder).
  void CompressToGoal(const CDib& image, const CWavImg& settings, const ENCODE_GOAL& goal);
  void Decompress();
  // Decompress at a reduced size: the file read whole, only its low subbands decoded.
  void DecompressReduced();
  void Info();
  void Fail(int nExit, const std::string& strReason);
  // The codec's hook: m_progress, noting whether it asked to stop.
  std::function<bool(double)> CodecProgress();
  // The task was stopped through the progress function.
  void Cancelled();
  // An output that exists and may not be replaced, or that is one of the inputs, fails the task
  // before any work is done.
  bool CheckOutput(const std::string& strPath);
  using COutput = COutputFiles::COutput;
  // Writes every output where nobody sees it, then puts them in place together, or none;
  // false after Fail.
  bool WriteOutputs(const std::vector<COutput>& outputs);
  // The .let file and, when asked for, the reconstruction (recon's pixels), together.
  void WriteLetAndRecon(CWvtComp& comp, const CDib& recon);
  void TakeSizes(const CWvtComp& comp);
  // SSIM of the reconstruction into the result, when asked for.
  void MeasureSsim(const CDib& original, const CDib& recon);

  ECommand m_command;
  bool m_bSsim = false;
  std::function<bool(double)> m_progress;
  bool m_bStopped = false;  // m_progress answered false
  const CCodecOptions* m_pOptions;
  COutputFiles m_outputs;
  std::vector<std::string> m_messages;  // message-channel texts shown while running
  CTaskResult m_result;
  int m_nScale = 1;
};
