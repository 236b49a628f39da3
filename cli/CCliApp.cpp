// cli/CCliApp.cpp: the commands run: the worker pool, ordered reports and exit codes.
#include "cli/CCliApp.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <utility>

#include "cli/CCliHelp.h"
#include "cli/CCompareFormats.h"
#include "cli/CFileTask.h"
#include "cli/CInputFiles.h"
#include "cli/CProgress.h"
#include "cli/CReport.h"
#include "codec/util/CWorkers.h"
#include "image/CDib.h"
#include "image/CImageFile.h"
#include "image/CSsim.h"
#include "platform/EscapeControls.h"
#include "platform/MessageBox.h"

#ifndef ONDREL_VERSION
// Used only in the --version text when the build does not define ONDREL_VERSION.
#define ONDREL_VERSION "unknown"
#endif

namespace fs = std::filesystem;

namespace {

// Puts the message channel on the tool's streams for one run and gives the old one back.
class CMessageBinding {
 public:
  // SetMessageHandler hands back the handler it replaces, and the binding keeps that one until it
  // is destroyed.
  explicit CMessageBinding(MessageHandler handler)
      : m_previous(SetMessageHandler(std::move(handler))) {}
  // The old handler comes back on every way out of Run, early returns included.
  ~CMessageBinding() { SetMessageHandler(std::move(m_previous)); }
  // A copy would put the old handler back a second time, so copying is not allowed.
  CMessageBinding(const CMessageBinding&) = delete;
  CMessageBinding& operator=(const CMessageBinding&) = delete;

 private:
  MessageHandler m_previous;
};

}  // namespace

CCliApp::CCliApp(std::ostream& out, std::ostream& err, bool bTerminal)
    : m_out(out), m_err(err), m_bTerminal(bTerminal) {}

// The binding is made before anything else, so messages raised by any command, on any worker
// thread, come out on the error stream.
int CCliApp::Run(const std::vector<std::string>& args) {
  CMessageBinding binding([this](const std::string& strText, UINT nType) {
    // Text that CFileTask::CaptureMessage takes is not printed here; anything else goes out as one
    // line, with newlines turned into spaces and control characters escaped.
    if (!CFileTask::CaptureMessage(strText)) {
      std::string strLine = strText;
      std::replace(strLine.begin(), strLine.end(), '\n', ' ');
      Print(m_err, "ondrel-cli: " + EscapeControls(strLine) + "\n");
    }
    // Nobody to ask: a question is answered so that nothing is discarded.
    return UnattendedAnswer(nType);
  });

  // With no arguments the general help goes to the error stream and the exit code says the usage
  // was wrong.
  if (args.empty()) {
    Print(m_err, CCliHelp::Text(""));
    return EXIT_USAGE;
  }
  const std::string& strFirst = args[0];
  if (strFirst == "-h" || strFirst == "--help" || strFirst == "help") {
    // "help CMD" runs CMD with --help, so each command shows its own help, compare-formats
    // included.
    if (args.size() > 1) return RunCommand(args[1], {"--help"});
    Print(m_out, CCliHelp::Text(""));
    return EXIT_OK;
  }
  if (strFirst == "--version" || strFirst == "-V") {
    Print(m_out, std::string("ondrel-cli ") + ONDREL_VERSION + "\n");
    return EXIT_OK;
  }
  return RunCommand(strFirst, std::vector<std::string>(args.begin() + 1, args.end()));
}

// compare-formats reads its own arguments; every other name must be one of the five commands below
// before the shared parser sees it.
int CCliApp::RunCommand(const std::string& strCommand, const std::vector<std::string>& args) {
  if (strCommand == "compare-formats") return CCompareFormats(m_out, m_err).Run(args);
  if (strCommand != "compress" && strCommand != "decompress" && strCommand != "info" &&
      strCommand != "psnr" && strCommand != "compare")
    return UsageError("", "unknown command '" + strCommand + "'");

  CCommandLine parsed;
  std::string strError = parsed.Parse(strCommand, args);
  if (!strError.empty()) return UsageError(strCommand, strError);
  if (parsed.bHelp) {
    Print(m_out, CCliHelp::Text(strCommand));
    return EXIT_OK;
  }
  if (strCommand == "psnr" || strCommand == "compare") return RunCompare(strCommand, parsed);
  return RunFiles(strCommand == "compress"     ? ECommand::Compress
                  : strCommand == "decompress" ? ECommand::Decompress
                                               : ECommand::Info,
                  parsed);
}

// PlanOutputs gives one output name for each input, at the same index, which the loop below
// depends on.
int CCliApp::RunFiles(ECommand command, const CCommandLine& parsed) {
  std::vector<std::string> outputs;
  std::string strError = parsed.PlanOutputs(command, outputs);
  if (!strError.empty())
    return UsageError(command == ECommand::Compress     ? "compress"
                      : command == ECommand::Decompress ? "decompress"
                                                        : "info",
                      strError);
  // Several inputs go into the folder -o names; it is made when missing.
  if (parsed.bOutput && parsed.inputs.size() > 1) {
    std::error_code ec;
    fs::create_directories(parsed.strOutput, ec);
    if (ec) {
      Print(m_err, "ondrel-cli: " + EscapeControls(parsed.strOutput) +
                       ": cannot create the folder: " + ec.message() + "\n");
      return EXIT_OUTPUT;
    }
  }

  // No output may be any input of the run, whatever names they go by.
  const COutputFiles::CFileIds inputIds = COutputFiles::IdentifyFiles(parsed.inputs);
  // The tasks keep pointers to parsed.options and inputIds; both outlive them because RunTasks
  // returns before this function does.
  std::vector<CFileTask> tasks;
  tasks.reserve(parsed.inputs.size());
  for (std::size_t i = 0; i < parsed.inputs.size(); ++i) {
    tasks.emplace_back(command, parsed.inputs[i], outputs[i], parsed.strRecon, parsed.bForce,
                       &parsed.options, &inputIds);
    // SSIM is measured only for JSON compress reports.
    tasks.back().SetMeasureSsim(parsed.bJson && command == ECommand::Compress);
    tasks.back().SetScale(parsed.nScale);
  }
  int nJobs = parsed.nJobs;
  // A job count of 0 means one job per core.
  if (nJobs == 0) nJobs = CWorkers::GetCoreCount();
  return RunTasks(command, tasks, parsed.bJson, nJobs);
}

// Runs the tasks on up to nJobs threads and returns the worst exit code: a failed input wins over
// any other failure, otherwise the last failure reported counts.
int CCliApp::RunTasks(ECommand command, std::vector<CFileTask>& tasks, bool bJson, int nJobs) {
  const std::size_t nTasks = tasks.size();
  std::vector<std::uint64_t> sizes(nTasks, 0);
  std::uint64_t nTotalBytes = 0;
  // A file whose size cannot be read counts as 0 bytes, so it only moves the progress by its file
  // count.
  for (std::size_t i = 0; i < nTasks; ++i) {
    std::error_code ec;
    std::uintmax_t n = fs::file_size(tasks[i].GetResult().strInput, ec);
    sizes[i] = ec ? 0 : n;
    nTotalBytes += sizes[i];
  }

  // The progress line is shown only on a terminal and only for more than one file.
  CProgress progress(m_err, m_bTerminal && nTasks > 1, nTasks, nTotalBytes);
  std::vector<bool> done(nTasks, false);
  std::size_t nNextReport = 0;
  std::size_t nDone = 0;
  std::uint64_t nBytesDone = 0;
  std::uint64_t nBytesWritten = 0;
  std::size_t nFailed = 0;
  int nExit = EXIT_OK;

  // Reports come out in the order of the inputs, each as soon as every earlier one is out.
  auto finish = [&](std::size_t i) {
    // finish takes the same mutex as Print, so a report never mixes with a message from another
    // thread; it writes the streams directly because calling Print here would lock the mutex a
    // second time.
    std::lock_guard<std::mutex> lock(m_mutex);
    done[i] = true;
    ++nDone;
    nBytesDone += sizes[i];
    progress.Clear();
    // Prints every finished report that has no unfinished one before it: if task 2 ends first
    // nothing is printed, then task 0 prints 0, and task 1 prints 1 and 2.
    for (; nNextReport < nTasks && done[nNextReport]; ++nNextReport) {
      const CTaskResult& r = tasks[nNextReport].GetResult();
      m_out << (bJson ? CReport::Json(command, r) : CReport::Text(command, r)) << std::flush;
      if (!r.strWarning.empty())
        m_err << "ondrel-cli: " << EscapeControls(r.strInput) << ": warning: " << r.strWarning
              << "\n"
              << std::flush;
      if (r.nExit != EXIT_OK) {
        m_err << CReport::ErrorLine(r) << std::flush;
        ++nFailed;
        // An input that failed outranks an output that could not be written.
        if (nExit != EXIT_INPUT) nExit = r.nExit;
      } else if (command == ECommand::Compress) {
        // Only successful tasks add to the bytes written in the summary.
        nBytesWritten += r.nLetSize;
      } else if (command == ECommand::Decompress) {
        nBytesWritten += r.nBmpSize;
      }
    }
    progress.Update(nDone, nBytesDone);
  };

  std::atomic<std::size_t> nNext{0};
  auto work = [&]() {
    // fetch_add hands each index to exactly one thread; a thread stops when the indices run past
    // the end.
    for (std::size_t i; (i = nNext.fetch_add(1)) < nTasks;) {
      tasks[i].Run();
      finish(i);
    }
  };
  // Never more threads than files; with one job or one file, the calling thread does all the work
  // alone.
  const std::size_t nWorkers = std::min<std::size_t>(static_cast<std::size_t>(nJobs), nTasks);
  // Files run at once share the cores: each file's codec gets its share of them rather than all
  // (more threads than cores only add switching), unless ONDREL_THREADS says how many.
  const bool bShareCores = nWorkers > 1 && CWorkers::GetEnvironmentCount() == 0;
  // For example, 8 cores and 3 files at once give each codec 8 / 3 = 2 threads; with more files
  // than cores each gets 1.
  if (bShareCores)
    CWorkers::SetCount(std::max(1, CWorkers::GetCoreCount() / static_cast<int>(nWorkers)));
  const auto start = std::chrono::steady_clock::now();
  {
    std::vector<std::thread> workers;
    // The count starts at 1 because the calling thread is the first worker itself.
    for (std::size_t w = 1; w < nWorkers; ++w) workers.emplace_back(work);
    work();
    for (std::thread& t : workers) t.join();
  }
  // The core share is set back to 0 only after every worker has joined, so no codec sees the count
  // change while it runs.
  if (bShareCores) CWorkers::SetCount(0);
  // The progress line is cleared before the summary, so the summary starts on a clean line.
  progress.Clear();

  // A single file gets no summary; its report already says it all.
  if (nTasks > 1) {
    const double dSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%.1f s", dSeconds);
    std::string strSummary = "ondrel-cli: " + std::to_string(nTasks - nFailed) + " of " +
                             std::to_string(nTasks) + " files done";
    if (nFailed) strSummary += ", " + std::to_string(nFailed) + " failed";
    strSummary += "; " + CReport::Bytes(static_cast<double>(nTotalBytes)) + " read";
    // info writes no files, so its summary has no written figure.
    if (command != ECommand::Info)
      strSummary += ", " + CReport::Bytes(static_cast<double>(nBytesWritten)) + " written";
    Print(m_err, strSummary + " in " + buf + "\n");
  }
  return nExit;
}

// Compares the first two inputs; any read error ends the command with the input exit code before
// anything is measured.
int CCliApp::RunCompare(const std::string& strCommand, const CCommandLine& parsed) {
  CDib images[2];
  const CImageLimits limits = parsed.options.GetImageLimits();
  for (int i = 0; i < 2; ++i) {
    bool bTransparent = false;
    const std::string strName = EscapeControls(parsed.inputs[i]);
    std::string strError =
        CInputFiles::ReadBitmap(parsed.inputs[i], images[i], limits, &bTransparent);
    if (!strError.empty()) {
      Print(m_err, "ondrel-cli: " + strName + ": " + EscapeControls(strError) + "\n");
      return EXIT_INPUT;
    }
    if (bTransparent)
      Print(m_err,
            "ondrel-cli: " + strName + ": warning: " + CImageFile::GetTransparencyWarning() + "\n");
  }
  // The program's own measure: none for identical pixel arrays or arrays of different sizes.
  CMeasures measures;
  measures.dPsnr = images[0].GetPsnr(images[1]);
  if (strCommand == "psnr") {
    Print(m_out, CReport::Psnr(measures.dPsnr) + "\n");
    return EXIT_OK;
  }
  // The luma measures need two images of one size, each grey or 24-bit colour.
  measures.bLuma = CSsim::LumaPsnr(images[0], images[1], &measures.dLumaPsnr) &&
                   CSsim::Compare(images[0], images[1], &measures.dSsim, &measures.dMsSsim);
  Print(m_out, parsed.bJson ? CReport::CompareJson(parsed.inputs[0], parsed.inputs[1], measures)
                            : CReport::CompareText(measures));
  return EXIT_OK;
}

// The hint names the command's own help when a command is known, or the general help otherwise.
int CCliApp::UsageError(const std::string& strCommand, const std::string& strMessage) {
  std::string strHelp =
      strCommand.empty() ? "ondrel-cli --help" : "ondrel-cli " + strCommand + " --help";
  Print(m_err, "ondrel-cli: " + EscapeControls(strMessage) + "\nTry '" + EscapeControls(strHelp) +
                   "' for more information.\n");
  return EXIT_USAGE;
}

// The lock keeps lines from different threads whole, and the flush sends each one out right away.
void CCliApp::Print(std::ostream& stream, const std::string& strText) {
  std::lock_guard<std::mutex> lock(m_mutex);
  stream << strText << std::flush;
}
