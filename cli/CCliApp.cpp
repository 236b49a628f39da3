// cli/CCliApp.cpp: command-line parsing, the worker pool, ordered reports and exit codes.
#include "cli/CCliApp.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>
#include <utility>

#include "cli/CCompareFormats.h"
#include "cli/CFileTask.h"
#include "cli/CProgress.h"
#include "cli/CReport.h"
#include "codec/util/CWorkers.h"
#include "image/CDib.h"
#include "image/CImageFile.h"
#include "image/CSsim.h"
#include "platform/EscapeControls.h"
#include "platform/MessageBox.h"

#ifndef ONDREL_VERSION
#define ONDREL_VERSION "unknown"
#endif

namespace fs = std::filesystem;

namespace {

// Puts the message channel on the tool's streams for one run and gives the old one back.
class CMessageBinding {
 public:
  explicit CMessageBinding(MessageHandler handler)
      : m_previous(SetMessageHandler(std::move(handler))) {}
  ~CMessageBinding() { SetMessageHandler(std::move(m_previous)); }
  CMessageBinding(const CMessageBinding&) = delete;
  CMessageBinding& operator=(const CMessageBinding&) = delete;

 private:
  MessageHandler m_previous;
};

bool TakesValue(const std::string& strName) {
  return strName == "-o" || strName == "--output" || strName == "-j" || strName == "--jobs" ||
         strName == "--recon" || strName == "--scale" || CCodecOptions::IsCodecOption(strName);
}

// Which options each command accepts.
bool Allowed(const std::string& strCommand, const std::string& strName) {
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

CCliApp::CCliApp(std::ostream& out, std::ostream& err, bool bTerminal)
    : m_out(out), m_err(err), m_bTerminal(bTerminal) {}

int CCliApp::Run(const std::vector<std::string>& args) {
  CMessageBinding binding([this](const std::string& strText, UINT nType) {
    if (!CFileTask::CaptureMessage(strText)) {
      std::string strLine = strText;
      std::replace(strLine.begin(), strLine.end(), '\n', ' ');
      Print(m_err, "ondrel-cli: " + EscapeControls(strLine) + "\n");
    }
    // Nobody to ask: a question is answered so that nothing is discarded.
    return UnattendedAnswer(nType);
  });

  if (args.empty()) {
    Print(m_err, Help(""));
    return EXIT_USAGE;
  }
  const std::string& strFirst = args[0];
  if (strFirst == "-h" || strFirst == "--help" || strFirst == "help") {
    if (args.size() > 1) return RunCommand(args[1], {"--help"});
    Print(m_out, Help(""));
    return EXIT_OK;
  }
  if (strFirst == "--version" || strFirst == "-V") {
    Print(m_out, std::string("ondrel-cli ") + ONDREL_VERSION + "\n");
    return EXIT_OK;
  }
  return RunCommand(strFirst, std::vector<std::string>(args.begin() + 1, args.end()));
}

int CCliApp::RunCommand(const std::string& strCommand, const std::vector<std::string>& args) {
  if (strCommand == "compare-formats") return CCompareFormats(m_out, m_err).Run(args);
  if (strCommand != "compress" && strCommand != "decompress" && strCommand != "info" &&
      strCommand != "psnr" && strCommand != "compare")
    return UsageError("", "unknown command '" + strCommand + "'");

  CParsed parsed;
  std::string strError = Parse(strCommand, args, parsed);
  if (!strError.empty()) return UsageError(strCommand, strError);
  if (parsed.bHelp) {
    Print(m_out, Help(strCommand));
    return EXIT_OK;
  }
  if (strCommand == "psnr" || strCommand == "compare") return RunCompare(strCommand, parsed);
  return RunFiles(strCommand == "compress"     ? ECommand::Compress
                  : strCommand == "decompress" ? ECommand::Decompress
                                               : ECommand::Info,
                  parsed);
}

std::string CCliApp::Parse(const std::string& strCommand, const std::vector<std::string>& args,
                           CParsed& parsed) const {
  bool bOptionsEnd = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& strArg = args[i];
    if (bOptionsEnd || strArg.size() < 2 || strArg[0] != '-') {
      parsed.inputs.push_back(strArg);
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
    if (strArg.compare(0, 2, "--") == 0) {
      std::string::size_type eq = strArg.find('=');
      if (eq != std::string::npos) {
        strName = strArg.substr(0, eq);
        strValue = strArg.substr(eq + 1);
        bHasValue = true;
      }
    } else if (strArg.size() > 2 && (strArg[1] == 'o' || strArg[1] == 'j')) {
      strName = strArg.substr(0, 2);
      strValue = strArg.substr(2);
      bHasValue = true;
    }
    if (!Allowed(strCommand, strName)) return "unknown option '" + strName + "'";
    if (!TakesValue(strName)) {
      if (bHasValue) return "option '" + strName + "' takes no value";
      if (strName == "-h" || strName == "--help") parsed.bHelp = true;
      if (strName == "-f" || strName == "--force") parsed.bForce = true;
      if (strName == "--json") parsed.bJson = true;
      if (strName == "--optimize") parsed.options.SetOptimize();
      if (strName == "--check") parsed.options.SetCheck();
      continue;
    }
    if (!bHasValue) {
      if (i + 1 >= args.size()) return "option '" + strName + "' needs a value";
      strValue = args[++i];
    }
    if (strName == "-o" || strName == "--output") {
      if (strValue.empty()) return "option '" + strName + "' needs a path";
      parsed.strOutput = strValue;
      parsed.bOutput = true;
    } else if (strName == "--recon") {
      if (strValue.empty()) return "option '--recon' needs a path";
      parsed.strRecon = strValue;
    } else if (strName == "--scale") {
      // 1/N, or N alone.
      const std::string strDenominator =
          strValue.compare(0, 2, "1/") == 0 ? strValue.substr(2) : strValue;
      const char* const kScales[] = {"1", "2", "4", "8", "16", "32"};
      parsed.nScale = 0;
      for (const char* pScale : kScales)
        if (strDenominator == pScale) parsed.nScale = std::stoi(strDenominator);
      if (parsed.nScale == 0) return "option '--scale' needs 1/1, 1/2, 1/4, 1/8, 1/16 or 1/32";
    } else if (strName == "-j" || strName == "--jobs") {
      int n = 0;
      std::size_t nUsed = 0;
      try {
        n = std::stoi(strValue, &nUsed);
      } catch (const std::exception&) {
        nUsed = 0;
      }
      if (nUsed != strValue.size() || n < 1 || n > 1024)
        return "option '" + strName + "' needs a number of workers from 1 to 1024";
      parsed.nJobs = n;
    } else {
      std::string strError = parsed.options.Set(strName, strValue);
      if (!strError.empty()) return "option '" + strName + "': '" + strValue + "' " + strError;
    }
  }
  if (parsed.bHelp) return std::string();

  if (strCommand == "psnr" || strCommand == "compare") {
    if (parsed.inputs.size() != 2) return strCommand + " compares exactly two images";
    return std::string();
  }
  if (parsed.inputs.empty()) return "no input files";
  if (!parsed.strRecon.empty() && parsed.inputs.size() > 1) return "--recon takes one input only";
  return parsed.options.Check();
}

std::string CCliApp::PlanOutputs(ECommand command, const CParsed& parsed,
                                 std::vector<std::string>& outputs) const {
  outputs.clear();
  if (command == ECommand::Info) {
    outputs.assign(parsed.inputs.size(), std::string());
    return std::string();
  }
  const char* pExtension = command == ECommand::Compress ? ".let" : ".bmp";
  std::error_code ec;
  const bool bFolder = parsed.bOutput && fs::is_directory(parsed.strOutput, ec);
  if (parsed.bOutput && parsed.inputs.size() > 1 && !bFolder) {
    if (fs::exists(fs::symlink_status(parsed.strOutput, ec)))
      return "-o must name a folder when several inputs are given";
  }
  for (const std::string& strInput : parsed.inputs) {
    fs::path path(strInput);
    path.replace_extension(pExtension);
    if (!parsed.bOutput)
      outputs.push_back(path.string());
    else if (parsed.inputs.size() == 1 && !bFolder)
      outputs.push_back(parsed.strOutput);
    else
      outputs.push_back((fs::path(parsed.strOutput) / path.filename()).string());
  }
  // Two tasks writing one file would race for it.
  std::set<std::string> seen;
  if (!parsed.strRecon.empty()) seen.insert(fs::path(parsed.strRecon).lexically_normal().string());
  for (const std::string& strOutput : outputs) {
    if (!seen.insert(fs::path(strOutput).lexically_normal().string()).second)
      return "two outputs would be written to " + strOutput;
  }
  return std::string();
}

int CCliApp::RunFiles(ECommand command, const CParsed& parsed) {
  std::vector<std::string> outputs;
  std::string strError = PlanOutputs(command, parsed, outputs);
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
  const CFileTask::CFileIds inputIds = CFileTask::IdentifyFiles(parsed.inputs);
  std::vector<CFileTask> tasks;
  tasks.reserve(parsed.inputs.size());
  for (std::size_t i = 0; i < parsed.inputs.size(); ++i) {
    tasks.emplace_back(command, parsed.inputs[i], outputs[i], parsed.strRecon, parsed.bForce,
                       &parsed.options, &inputIds);
    tasks.back().SetMeasureSsim(parsed.bJson && command == ECommand::Compress);
    tasks.back().SetScale(parsed.nScale);
  }
  int nJobs = parsed.nJobs;
  if (nJobs == 0) nJobs = CWorkers::GetCoreCount();
  return RunTasks(command, tasks, parsed.bJson, nJobs);
}

int CCliApp::RunTasks(ECommand command, std::vector<CFileTask>& tasks, bool bJson, int nJobs) {
  const std::size_t nTasks = tasks.size();
  std::vector<std::uint64_t> sizes(nTasks, 0);
  std::uint64_t nTotalBytes = 0;
  for (std::size_t i = 0; i < nTasks; ++i) {
    std::error_code ec;
    std::uintmax_t n = fs::file_size(tasks[i].GetResult().strInput, ec);
    sizes[i] = ec ? 0 : n;
    nTotalBytes += sizes[i];
  }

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
    std::lock_guard<std::mutex> lock(m_mutex);
    done[i] = true;
    ++nDone;
    nBytesDone += sizes[i];
    progress.Clear();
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
        nBytesWritten += r.nLetSize;
      } else if (command == ECommand::Decompress) {
        nBytesWritten += r.nBmpSize;
      }
    }
    progress.Update(nDone, nBytesDone);
  };

  std::atomic<std::size_t> nNext{0};
  auto work = [&]() {
    for (std::size_t i; (i = nNext.fetch_add(1)) < nTasks;) {
      tasks[i].Run();
      finish(i);
    }
  };
  const std::size_t nWorkers = std::min<std::size_t>(static_cast<std::size_t>(nJobs), nTasks);
  // Files run at once share the cores: each file's codec gets its share of them rather than all
  // (more threads than cores only add switching), unless ONDREL_THREADS says how many.
  const bool bShareCores = nWorkers > 1 && CWorkers::GetEnvironmentCount() == 0;
  if (bShareCores)
    CWorkers::SetCount(std::max(1, CWorkers::GetCoreCount() / static_cast<int>(nWorkers)));
  const auto start = std::chrono::steady_clock::now();
  {
    std::vector<std::thread> workers;
    for (std::size_t w = 1; w < nWorkers; ++w) workers.emplace_back(work);
    work();
    for (std::thread& t : workers) t.join();
  }
  if (bShareCores) CWorkers::SetCount(0);
  progress.Clear();

  if (nTasks > 1) {
    const double dSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%.1f s", dSeconds);
    std::string strSummary = "ondrel-cli: " + std::to_string(nTasks - nFailed) + " of " +
                             std::to_string(nTasks) + " files done";
    if (nFailed) strSummary += ", " + std::to_string(nFailed) + " failed";
    strSummary += "; " + CReport::Bytes(static_cast<double>(nTotalBytes)) + " read";
    if (command != ECommand::Info)
      strSummary += ", " + CReport::Bytes(static_cast<double>(nBytesWritten)) + " written";
    Print(m_err, strSummary + " in " + buf + "\n");
  }
  return nExit;
}

int CCliApp::RunCompare(const std::string& strCommand, const CParsed& parsed) {
  CDib images[2];
  const CImageLimits limits = parsed.options.GetImageLimits();
  for (int i = 0; i < 2; ++i) {
    bool bTransparent = false;
    const std::string strName = EscapeControls(parsed.inputs[i]);
    std::string strError =
        CFileTask::ReadBitmap(parsed.inputs[i], images[i], limits, &bTransparent);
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

int CCliApp::UsageError(const std::string& strCommand, const std::string& strMessage) {
  std::string strHelp =
      strCommand.empty() ? "ondrel-cli --help" : "ondrel-cli " + strCommand + " --help";
  Print(m_err, "ondrel-cli: " + EscapeControls(strMessage) + "\nTry '" + EscapeControls(strHelp) +
                   "' for more information.\n");
  return EXIT_USAGE;
}

void CCliApp::Print(std::ostream& stream, const std::string& strText) {
  std::lock_guard<std::mutex> lock(m_mutex);
  stream << strText << std::flush;
}

std::string CCliApp::Help(const std::string& strCommand) {
  if (strCommand == "compress")
    return R"TXT(Usage: ondrel-cli compress IN... [-o OUT] [options]

Compresses images into .let files: BMP (24-bit colour or 8-bit greyscale), PNG, JPEG,
TIFF, WebP and PBM/PGM/PPM, recognised by their content. Greyscale sources give greyscale
.let files; transparency is composited over white (with a warning: .let files keep none);
the orientation of a JPEG or TIFF is applied. Each .let file is byte for byte what the
desktop program's Save As writes for the same image and settings. For each file the
PSNR of the reconstruction against the input (or "none"), the .let size and the file
ratio (.let size / size of the image as a bitmap) are printed.

Output:
  -o, --output OUT   the .let file for one input, or the folder for several (made when
                     missing); without -o each output goes beside its input as NAME.let
  --recon OUT.bmp    also write the reconstruction, the image a decoder of the .let
                     file produces (one input only); OUT.png writes it as PNG
  -f, --force        replace existing outputs (otherwise such a file fails with exit 3
                     and is left as it was); a FIFO or device (/dev/null) is written
                     into, never replaced; an output that is an input is refused
  --json             one JSON object per file instead of the text lines, with the
                     SSIM and MS-SSIM of the reconstruction (see 'compare')
  -j, --jobs N       files compressed at once (default: the number of cores)
  --max-pixels N     read images of up to N pixels (default 256000000); larger ones are
                     refused from their header, before any work

Settings (defaults are the program's defaults):
  --sample MODE      chroma subsampling: h1v1, h2v1 or h2v2 (default h2v2); greyscale
                     images always take h1v1
  --block N          block size, a power of two from 4 to 2048 (default 64)
  --wavelet NAME     std-haar, nonstd-haar, daub4, daub6 or daub8 (default daub4)
  --schema NAME      entropy coding schema: one-step, by-subband or by-subband-space
                     (default one-step)
  --keep K0[,K1,K2]  percent of each channel's coefficients kept, above 0 up to 100
                     (100 keeps everything; default 4,1,1). One value sets channel 0
                     (grey or luminance) only; the colour channels keep their defaults.
                     The desktop program offers steps of 0.1.
  --bits-gray N      1 to 8 bits (2^N - 1 steps) for every subband of channel 0
  --bits-color N     the same for channels 1 and 2 (default 6 bits, 63 steps, for both)
  --steps-gray S0,S1,...   steps per subband of channel 0, 1 to 255 each: one value for
                     every subband, or one per subband (block size 64 has 7 subbands,
                     log2 of the block size plus one)
  --steps-color S0,S1,...  the same for channels 1 and 2
                     A row takes either --bits-* or --steps-*, not both.

Targets (at most one):
  --target-size BYTES  the best file not larger than BYTES (the whole .let file)
  --target-psnr DB     the smallest file whose reconstruction reaches DB
                     Without --optimize only the keep percentages move (the colour
                     channels keep their ratio to channel 0), and the file is exactly
                     what these settings give for the keep found. A target that cannot
                     be met fails the file with exit 2, naming the nearest reachable
                     size or PSNR, and writes nothing.
  --optimize         choose the settings per image (sample mode, block size and wavelet
                     searched, steps per subband set, schema by-subband-space; those
                     given above stay as given) and
                     use quantizer ranges through zero and a cost-weighed choice of
                     symbols; any decoder of .let files reads the result. With a target
                     it meets the target; without one it keeps the size the settings
                     would give and raises the PSNR. The chosen settings are reported
                     (text and --json) and stored in the file (see 'info').
  -h, --help         this help

Example:
  ondrel-cli compress photo.bmp --wavelet daub6 --keep 10,3,3 --recon photo-recon.bmp
  ondrel-cli compress photo.bmp --target-size 50000 --optimize --json
)TXT";
  if (strCommand == "decompress")
    return R"TXT(Usage: ondrel-cli decompress IN.let... [-o OUT] [options]

Decodes .let files into bitmaps (24-bit colour or 8-bit greyscale), or PNG files.

  -o, --output OUT   the image for one input (PNG when OUT ends in .png, else a bitmap),
                     or the folder for several (made when missing); without -o each
                     output goes beside its input as NAME.bmp
  -f, --force        replace existing outputs (otherwise such a file fails with exit 3
                     and is left as it was); a FIFO or device is written into
  --scale 1/N        a picture of 1/N of the size (N 2, 4, 8, 16 or 32; width and height
                     rounded up), made from the file's low subbands alone: much faster than
                     decoding all of it
  --json             one JSON object per file instead of the text lines
  -j, --jobs N       files decoded at once (default: the number of cores)
  --max-pixels N     decode .let files of up to N pixels (default 256000000)
  -h, --help         this help
)TXT";
  if (strCommand == "info")
    return R"TXT(Usage: ondrel-cli info IN.let... [--json] [--check]

Prints the header fields of .let files (colour mode, size, sample mode, block size,
wavelet, entropy schema, stream length), the sizes derived from them (header, file,
planes and blocks, ratio), the precisions and the coefficient range tables.

  --check            also check everything a reader can: the header's fields and
                     ranges, the stream's length against the header and the file, every
                     zlib stream (ending exactly where its size says, Adler-32 included)
                     and every symbol it holds; a file that fails exits with 2
  --json             one JSON object per file instead of the text
  -h, --help         this help
)TXT";
  if (strCommand == "compare")
    return R"TXT(Usage: ondrel-cli compare A B [--json]

Prints how close two images of the same size are (any kind compress reads):
  PSNR       the program's measure, as 'psnr' prints it ("none" when the pixel arrays
             are identical or of different sizes)
  luma PSNR  the PSNR of the luma planes: the grey values, or 0.299 R + 0.587 G +
             0.114 B unrounded, without row padding ("none" when identical)
  SSIM       the structural similarity of the luma planes: Gaussian window 11 x 11,
             sigma 1.5, K1 0.01, K2 0.03, mean over the windows inside the image
             (1 for identical images)
  MS-SSIM    the same over 5 scales of 2 x 2 means (fewer for images under 176
             pixels a side), weights 0.0448, 0.2856, 0.3001, 0.2363, 0.1333
The luma measures are "none" when the images differ in size or are neither 24-bit
colour nor 8-bit greyscale.

  --json             one JSON object instead of the text
  -h, --help         this help
)TXT";
  if (strCommand == "psnr")
    return R"TXT(Usage: ondrel-cli psnr A B

Prints the PSNR of two images (any kind compress reads) in dB with three decimals, by the program's measure (over
the whole pixel arrays, row padding included), or "none" when the pixel arrays are
identical or of different sizes.

  --max-pixels N     read images of up to N pixels (default 256000000)
  -h, --help         this help
)TXT";
  return R"TXT(Usage: ondrel-cli COMMAND [options] FILE...

Ondrel's wavelet image codec on the command line.

Commands:
  compress IN... [-o OUT]         compress images (BMP, PNG, JPEG, TIFF, WebP, PNM) into
                                  .let files
  decompress IN.let... [-o OUT]   decode .let files into bitmaps or PNG files
  info IN.let...                  show the header, sizes and range tables of .let files
  psnr A B                        PSNR between two images
  compare A B                     PSNR, luma PSNR, SSIM and MS-SSIM between two images
  compare-formats IN --size BYTES the image as JPEG, WebP and JPEG 2000 at the size of
                                  a .let file, each measured beside it (or --like F.let)

  -h, --help                      this help; 'ondrel-cli COMMAND --help' for a command
  --version                       the version

Several inputs run on parallel workers (-j N); each file succeeds or fails on its own, and
errors on standard error name the file and the reason. Outputs are written where nobody
sees them and put in place at the end (a .let and its reconstruction together), so a
failed or killed run leaves no partial file. Damaged files are refused, never compressed;
images over 256000000 pixels are refused from their header (--max-pixels raises that).

Each file is itself compressed and decoded on every core, or on its share of the cores
when several files run at once; the environment variable ONDREL_THREADS=N sets how many
(the files and their pixels come out the same either way). ONDREL_SIMD=sse2 or avx2 chooses
the vector instructions, by default the widest the processor has (the same either way too).

Exit status: 0 when every file succeeded, 1 for a usage error, 2 when an input could not
be read, decoded or compressed, 3 when an output could not be written (2 when both
happened).
)TXT";
}
