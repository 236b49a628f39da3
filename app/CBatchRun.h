// app/CBatchRun.h: File > Batch Compress without its window: the image files among the files and
// folders chosen, the .let file each becomes in the output folder, and the run itself on worker
// threads through the per-file work of `ondrel-cli compress -j` (CFileTask), with each file's
// progress and the total, Cancel, and a results table that can be written as CSV. GUI-free.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "cli/CCodecOptions.h"
#include "codec/CWavImg.h"
#include "codec/enc/EncodeGoal.h"

struct BATCH_ROW {
  enum EState { waiting, running, done, failed, cancelled };
  std::string strInput;
  std::string strOutput;
  EState nState = waiting;
  std::uint64_t nBefore = 0;  // the input file's bytes
  std::uint32_t nAfter = 0;   // the .let file's bytes
  std::uint32_t nRaw = 0;     // the image's bytes uncompressed, what the ratio divides
  double dPsnr = -1.0;        // -1.0: identical, or not measured
  double dSsim = -1.0;        // -1.0: not measured
  double dSeconds = 0.0;
  double fDone = 0.0;    // the share of the file's compression done, 0.0 to 1.0
  std::string strError;  // why the file failed, or was not done
};

class CBatchRun {
 public:
  // The files to compress: each file given as it is (a file that is no image fails with its
  // reason), and from each folder the images it holds (by content, .let files left out), its
  // subfolders' too with bRecursive; sorted by path within a folder, each file once.
  static std::vector<std::string> CollectInputs(const std::vector<std::string>& paths,
                                                bool bRecursive);
  // The .let file of each input in strFolder: its name with ".let" for its extension; a name
  // an earlier input already got gains " (2)", " (3)" ... so no two files of a run collide.
  static std::vector<std::string> PlanOutputs(const std::vector<std::string>& inputs,
                                              const std::string& strFolder);

  // Compression with settings (the program's options: sample mode, block, wavelet, schema,
  // precisions, keep) toward goal: the settings as they are, or a size, PSNR or SSIM reached
  // with the keep alone, or, when goal.bOptimize, with every knob searched from the settings
  // (tuned by goal.nTune).
  CBatchRun(std::vector<std::string> inputs, std::vector<std::string> outputs,
            const CWavImg& settings, const ENCODE_GOAL& goal);

  // The planned outputs that exist already (to be replaced only when the user agrees).
  std::vector<std::string> ExistingOutputs() const;

  // Runs every file, nJobs at once; an existing output is replaced only with bReplace, else
  // that file fails saying so. progress gets the share of the work done, each file weighed by
  // its input bytes and a running file counted by its share done; it is called from the worker
  // threads, one call at a time (it may call GetRows), with shares that never go down, and 1.0
  // once every file has ended. It returns false to cancel: files not started are then marked
  // cancelled, and those running stop at their codec's next step and end cancelled too, writing
  // nothing. Messages the codec sends while a file runs join that file's error.
  void Run(bool bReplace, int nJobs, const std::function<bool(double)>& progress);
  // Tests: called on a file's worker once each share it reports (below 1) has been told, before
  // the file goes on, so that a test can hold a file part-way; the file then asks progress
  // again. Returns the previous hook.
  using FileHook = std::function<void(double fDone)>;
  static FileHook SetFileHook(FileHook hook);

  // A copy of the table as it stands, safe to take while Run goes on.
  std::vector<BATCH_ROW> GetRows() const;
  // The ratio "N:1" of a file done (its uncompressed bytes to its .let file's), else "".
  static std::string Ratio(const BATCH_ROW& row);
  // The table as CSV (RFC 4180): a header line, then one line per file.
  static std::string Csv(const std::vector<BATCH_ROW>& rows);
  // Writes Csv(rows) to strPath through a temporary file in its folder, so a failure leaves
  // what was there. FALSE with the reason in strError.
  static bool WriteCsv(const std::string& strPath, const std::vector<BATCH_ROW>& rows,
                       std::string& strError);

 private:
  CCodecOptions m_options;
  std::vector<BATCH_ROW> m_rows;
  mutable std::mutex m_mutex;
};
