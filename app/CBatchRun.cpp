// app/CBatchRun.cpp: choosing the files of a batch, naming their outputs, running them.
#include "app/CBatchRun.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>

#include "app/OndrelDoc.h"
#include "cli/CFileTask.h"
#include "cli/COutputFiles.h"
#include "codec/util/CWorkers.h"
#include "platform/CAtomicFile.h"
#include "platform/CFileException.h"
#include "platform/MessageBox.h"

namespace fs = std::filesystem;

namespace {

// .let files are left out even when loadable, so outputs already lying in a folder are not
// compressed again.
bool IsImageFile(const fs::path& path) {
  const std::string strPath = path.string();
  return !COndrelDoc::IsLetPath(strPath) && COndrelDoc::IsLoadableFile(strPath);
}

std::string Number(const char* pszFormat, double d) {
  char sz[32];
  std::snprintf(sz, sizeof sz, pszFormat, d);
  return sz;
}

// Fields holding a comma, quote, CR or LF are quoted with inner quotes doubled; e.g. a"b,c becomes
// "a""b,c".
std::string CsvField(const std::string& str) {
  if (str.find_first_of(",\"\r\n") == std::string::npos) return str;
  std::string strQuoted = "\"";
  for (char c : str) strQuoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return strQuoted + "\"";
}

// Indexed by EState, so the names follow that enum's order.
const char* StateName(BATCH_ROW::EState nState) {
  static const char* const kNames[] = {"waiting", "running", "done", "failed", "cancelled"};
  return kNames[nState];
}

CBatchRun::FileHook& TheFileHook() {
  static CBatchRun::FileHook hook;
  return hook;
}

}  // namespace

// swap leaves the previous hook in hook, which is returned.
CBatchRun::FileHook CBatchRun::SetFileHook(FileHook hook) {
  std::swap(TheFileHook(), hook);
  return hook;
}

// Paths that are not folders are added as given, image or not; folders add only their regular
// image files, sorted by path so the order is stable. Duplicates are judged by weakly_canonical
// paths, so ./a.png and a.png count once, keeping the spelling met first; when canonicalising
// fails the raw string is the key.
std::vector<std::string> CBatchRun::CollectInputs(const std::vector<std::string>& paths,
                                                  bool bRecursive) {
  std::vector<std::string> inputs;
  std::set<std::string> seen;
  auto Add = [&](const fs::path& path) {
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(path, ec);
    if (seen.insert(ec ? path.string() : canonical.string()).second)
      inputs.push_back(path.string());
  };
  for (const std::string& strPath : paths) {
    std::error_code ec;
    // A missing path is not a directory, so it is added as a file of its own.
    if (!fs::is_directory(strPath, ec)) {
      Add(strPath);
      continue;
    }
    std::vector<fs::path> found;
    const auto options = fs::directory_options::skip_permission_denied;
    if (bRecursive) {
      // skip_permission_denied passes over unreadable subfolders; any other error ends the walk of
      // this folder, keeping what was found so far.
      for (fs::recursive_directory_iterator it(strPath, options, ec), end; !ec && it != end;
           it.increment(ec))
        if (it->is_regular_file(ec) && IsImageFile(it->path())) found.push_back(it->path());
    } else {
      for (fs::directory_iterator it(strPath, options, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && IsImageFile(it->path())) found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    for (const fs::path& path : found) Add(path);
  }
  return inputs;
}

std::vector<std::string> CBatchRun::PlanOutputs(const std::vector<std::string>& inputs,
                                                const std::string& strFolder) {
  std::vector<std::string> outputs;
  std::set<std::string> taken;
  for (const std::string& strInput : inputs) {
    const std::string strStem = fs::path(strInput).stem().string();
    std::string strName = strStem + ".let";
    for (int n = 2; taken.count(strName); ++n)
      strName = strStem + " (" + std::to_string(n) + ").let";
    taken.insert(strName);
    outputs.push_back((fs::path(strFolder) / strName).string());
  }
  return outputs;
}

CBatchRun::CBatchRun(std::vector<std::string> inputs, std::vector<std::string> outputs,
                     const CWavImg& settings, const ENCODE_GOAL& goal) {
  // Inputs and outputs are paired by index, up to the shorter list.
  for (std::size_t i = 0; i < inputs.size() && i < outputs.size(); ++i) {
    BATCH_ROW row;
    row.strInput = std::move(inputs[i]);
    row.strOutput = std::move(outputs[i]);
    std::error_code ec;
    const std::uintmax_t nBytes = fs::file_size(row.strInput, ec);
    // A size that cannot be read becomes 0; Run weighs such a file as 1 byte.
    row.nBefore = ec ? 0 : nBytes;
    m_rows.push_back(std::move(row));
  }
  // The command line's options say what is fixed: a target without the search moves the keep
  // alone, and the settings as chosen fix everything. The search may move every knob; it starts
  // from the settings as chosen, so that without a target their file is the size it keeps, as
  // in the program's own optimised compression.
  if (goal.bOptimize) {
    m_options.SetStart(settings);
    m_options.SetOptimize();
    (void)m_options.Set("--tune", CCodecOptions::TuneName(goal.nTune));
  } else {
    (void)m_options.Set("--sample", CCodecOptions::SampleName(settings.m_nSampleMode));
    (void)m_options.Set("--block", std::to_string(settings.m_nBlockSize));
    (void)m_options.Set("--wavelet", CCodecOptions::WaveletName(settings.m_nWavelet));
    (void)m_options.Set("--schema", CCodecOptions::SchemaName(settings.m_nEntropySchema));
    // Each subband's steps: the precisions the advanced options set one by one.
    for (int row = 0; row < 2; ++row) {
      std::string strSteps;
      for (int s = 0; s < settings.GetSubbands() && s < PRECISION_ROW; ++s)
        strSteps += (s ? "," : "") + std::to_string(settings.m_Precision[row][s]);
      (void)m_options.Set(row == 0 ? "--steps-gray" : "--steps-color", strSteps);
    }
  }
  if (goal.nKind == GOAL_SETTINGS && !goal.bOptimize) {
    std::string strKeep;
    // %.9g writes each channel's float keep with enough digits to be read back exactly.
    for (int c = 0; c < 3; ++c)
      strKeep += (c ? "," : "") + Number("%.9g", static_cast<double>(settings.m_fKeep[c]));
    (void)m_options.Set("--keep", strKeep);
  } else if (goal.nKind == GOAL_SIZE) {
    (void)m_options.Set("--target-size", Number("%.0f", goal.fTarget));
  } else if (goal.nKind == GOAL_PSNR) {
    (void)m_options.Set("--target-psnr", Number("%.9g", goal.fTarget));
  } else if (goal.nKind == GOAL_SSIM) {
    (void)m_options.Set("--target-ssim", Number("%.9g", goal.fTarget));
  }
}

// Checks the disk at the moment of the call, one fs::exists per row.
std::vector<std::string> CBatchRun::ExistingOutputs() const {
  std::vector<std::string> existing;
  for (const BATCH_ROW& row : m_rows) {
    std::error_code ec;
    if (fs::exists(row.strOutput, ec)) existing.push_back(row.strOutput);
  }
  return existing;
}

// Worker threads take the next row index from an atomic counter and run one CFileTask per file;
// progress is weighted by each file's byte size. When progress returns false, bCancel is set, rows
// not yet started are marked cancelled, and running tasks see false from their own progress
// callbacks.
void CBatchRun::Run(bool bReplace, int nJobs, const std::function<bool(double)>& progress) {
  const std::size_t nFiles = m_rows.size();
  std::uint64_t nTotal = 0;
  // E.g. files of 3000 and 0 bytes give nTotal 3001, so the unreadable one still moves the bar.
  for (const BATCH_ROW& row : m_rows) nTotal += std::max<std::uint64_t>(row.nBefore, 1);
  const std::vector<std::string> inputs = [&] {
    std::vector<std::string> v;
    for (const BATCH_ROW& row : m_rows) v.push_back(row.strInput);
    return v;
  }();
  const CFileTask::CFileIds inputIds = COutputFiles::IdentifyFiles(inputs);

  // A file's messages become its error; any other goes where it went before. The handler is
  // swapped while no file runs.
  MessageHandler previous = SetMessageHandler([&](const std::string& strText, UINT nType) {
    // A message claimed by CaptureMessage belongs to a running file and is answered with IDOK.
    if (CFileTask::CaptureMessage(strText)) return static_cast<int>(IDOK);
    return previous ? previous(strText, nType) : UnattendedAnswer(nType);
  });

  std::atomic<std::size_t> nNext{0};
  std::atomic<bool> bCancel{false};
  // Under m_mutex: the weight of the files ended, and that of the running files times their
  // share done.
  std::uint64_t nEnded = 0;
  double fRunning = 0.0;
  // progress is called under its own lock, so that it may read the rows, and told the most that
  // was done so far: shares computed on two threads may reach it in either order, and the
  // running sum may lose a little to rounding.
  std::mutex tellMutex;
  double fTold = 0.0;
  auto Tell = [&](double fShare) {
    std::lock_guard<std::mutex> lock(tellMutex);
    fTold = std::max(fTold, std::min(1.0, fShare));
    if (!progress(fTold)) bCancel.store(true);
    return !bCancel.load();
  };
  auto Share = [&] {  // under m_mutex
    // E.g. files of 1000 and 3000 bytes, the first ended and the second half done: (1000 + 1500) /
    // 4000 = 0.625.
    return (static_cast<double>(nEnded) + fRunning) / static_cast<double>(nTotal);
  };
  auto work = [&] {
    // fetch_add gives each index to exactly one worker; an index past nFiles ends that worker.
    for (std::size_t i; (i = nNext.fetch_add(1)) < nFiles;) {
      BATCH_ROW row;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The row is copied under the lock, so the task below runs without holding it.
        row = m_rows[i];
        if (bCancel.load()) {
          m_rows[i].nState = BATCH_ROW::cancelled;
          m_rows[i].strError = "cancelled";
          continue;
        }
        m_rows[i].nState = BATCH_ROW::running;
      }
      const std::uint64_t nWeight = std::max<std::uint64_t>(row.nBefore, 1);
      std::error_code ec;
      // The output folder is made on demand, nested levels included.
      fs::create_directories(fs::path(row.strOutput).parent_path(), ec);
      CFileTask task(ECommand::Compress, row.strInput, row.strOutput, std::string(), bReplace,
                     &m_options, &inputIds);
      task.SetMeasureSsim(true);
      task.SetProgress([&, i, nWeight](double fDone) {
        double fShare = 0.0;
        {
          std::lock_guard<std::mutex> lock(m_mutex);
          BATCH_ROW& r = m_rows[i];
          // Only forward progress counts, capped at 1, so fRunning grows by the gain times the
          // file's weight; e.g. 0.2 to 0.5 on a 3000-byte file adds 900.
          if (fDone > r.fDone) {
            fDone = std::min(fDone, 1.0);
            fRunning += (fDone - r.fDone) * static_cast<double>(nWeight);
            r.fDone = fDone;
          }
          fShare = Share();
        }
        if (!Tell(fShare)) return false;
        // The file hook runs only for partial progress, and Tell is asked again after it so that a
        // cancel arriving meanwhile is seen.
        if (!TheFileHook() || fDone >= 1.0) return true;
        TheFileHook()(fDone);
        return Tell(fShare);
      });
      task.Run();
      const CTaskResult& r = task.GetResult();
      std::unique_lock<std::mutex> lock(m_mutex);
      BATCH_ROW& out = m_rows[i];
      // Three outcomes: EXIT_OK is done, a cancelled task is cancelled, anything else failed with
      // the task's error text.
      out.nState = r.nExit == EXIT_OK ? BATCH_ROW::done
                   : r.bCancelled     ? BATCH_ROW::cancelled
                                      : BATCH_ROW::failed;
      out.strError = r.strError;
      out.nAfter = r.nExit == EXIT_OK ? r.nLetSize : 0;
      out.nRaw = r.nBmpFileSize;
      out.dPsnr = r.dPsnr;
      // -1 marks an SSIM that was not measured; ShowRows and Csv leave that cell empty.
      out.dSsim = r.bSsim ? r.dSsim : -1.0;
      out.dSeconds = r.dSeconds;
      // The file's running share is swapped for its full weight in nEnded, so a failed or
      // cancelled file counts as ended for the bar; max(0.0, ...) absorbs rounding.
      fRunning = std::max(0.0, fRunning - out.fDone * static_cast<double>(nWeight));
      if (out.nState == BATCH_ROW::done) out.fDone = 1.0;
      nEnded += nWeight;
      const double fShare = Share();
      lock.unlock();
      Tell(fShare);
    }
  };
  // min(nJobs, nFiles) workers, at least 1; the calling thread is one of them.
  const std::size_t nWorkers =
      std::max<std::size_t>(1, std::min<std::size_t>(static_cast<std::size_t>(nJobs), nFiles));
  // As on the command line: files run at once share the cores rather than each taking all.
  const bool bShareCores = nWorkers > 1 && CWorkers::GetEnvironmentCount() == 0;
  if (bShareCores)
    CWorkers::SetCount(std::max(1, CWorkers::GetCoreCount() / static_cast<int>(nWorkers)));
  {
    std::vector<std::thread> workers;
    for (std::size_t w = 1; w < nWorkers; ++w) workers.emplace_back(work);
    work();
    for (std::thread& t : workers) t.join();
  }
  if (bShareCores) CWorkers::SetCount(0);
  // Restored only after every worker has joined, so no file runs while the handler changes.
  SetMessageHandler(previous);
}

std::vector<BATCH_ROW> CBatchRun::GetRows() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A copy taken under the lock, so the window can read a consistent table while workers update
  // it.
  return m_rows;
}

std::string CBatchRun::Ratio(const BATCH_ROW& row) {
  if (row.nState != BATCH_ROW::done || row.nAfter == 0) return std::string();
  // The raw bitmap size over the .let size; e.g. 3000054 / 150000 gives "20.0:1". Unfinished rows
  // and a 0-byte output give "".
  return Number("%.1f", static_cast<double>(row.nRaw) / row.nAfter) + ":1";
}

std::string CBatchRun::Csv(const std::vector<BATCH_ROW>& rows) {
  // Lines end in CRLF; columns match the fields written per row below.
  std::string strCsv =
      "file,output,state,bytes before,bytes after,ratio,PSNR dB,SSIM,seconds,reason\r\n";
  for (const BATCH_ROW& r : rows) {
    const bool bDone = r.nState == BATCH_ROW::done;
    strCsv += CsvField(r.strInput) + "," + CsvField(r.strOutput) + "," + StateName(r.nState) + "," +
              std::to_string(r.nBefore) + "," + (bDone ? std::to_string(r.nAfter) : "") + "," +
              Ratio(r) + "," + (bDone && r.dPsnr >= 0.0 ? Number("%.2f", r.dPsnr) : "") + "," +
              (bDone && r.dSsim >= 0.0 ? Number("%.4f", r.dSsim) : "") + "," +
              (bDone ? Number("%.2f", r.dSeconds) : "") + "," + CsvField(r.strError) + "\r\n";
  }
  return strCsv;
}

bool CBatchRun::WriteCsv(const std::string& strPath, const std::vector<BATCH_ROW>& rows,
                         std::string& strError) {
  const std::string strCsv = Csv(rows);
  // The CSV is written to a CAtomicFile and kept only once Commit succeeds; on any failure,
  // including a thrown CFileException, the file is discarded and the exception's reason returned
  // in strError.
  CAtomicFile file;
  CFileException e;
  try {
    if (file.Open(strPath, CFile::modeCreate | CFile::modeWrite, &e)) {
      file.Write(strCsv.data(), static_cast<UINT>(strCsv.size()));
      if (file.Commit(true, &e)) return true;
    }
  } catch (const CFileException& thrown) {
    e = thrown;
  }
  file.Discard();
  strError = e.GetReason();
  return false;
}
