// cli/CCompareFormats.cpp: parsing, the .let side (a file given, or the image compressed toward
// the size), the formats searched side by side on threads of their own, and the report.
#include "cli/CCompareFormats.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "cli/CCodecOptions.h"
#include "cli/CInputFiles.h"
#include "cli/CJsonWriter.h"
#include "cli/CReport.h"
#include "cli/CTaskResult.h"
#include "codec/enc/CEncoder.h"
#include "platform/CAtomicFile.h"

namespace {

// Formats one double through a printf format such as "%.3f"; output beyond the 64-byte buffer is
// cut off by snprintf.
std::string Fixed(const char* pFormat, double d) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), pFormat, d);
  return buf;
}

// Left-aligns to nWidth and adds one separating space; a longer string is kept whole, so
// Pad("format", 10) is 11 characters while a 12-character name makes 13 and shifts the rest of its
// row.
std::string Pad(std::string str, std::size_t nWidth) {
  if (str.size() < nWidth) str.append(nWidth - str.size(), ' ');
  return str + " ";
}

// The status word of the JSON report; failed, like any value outside the listed cases, falls
// through to "failed".
const char* StatusKey(PEER_RESULT::Status nStatus) {
  switch (nStatus) {
    case PEER_RESULT::ok:
      return "ok";
    case PEER_RESULT::tooSmall:
      return "too_small";
    case PEER_RESULT::cancelled:
      return "cancelled";
    case PEER_RESULT::failed:
      break;
  }
  return "failed";
}

// Writes one file under a temporary name and renames it into place; "" or why not.
std::string WriteFile(const std::string& strPath, bool bForce,
                      const std::function<BOOL(CFile*)>& write) {
  // The callback writes into the temporary file; a CFileException it throws counts as a failed
  // write, and any failure discards the temporary so nothing appears under strPath.
  CAtomicFile file;
  CFileException e;
  if (!file.Open(strPath, CFile::modeCreate | CFile::modeWrite, &e))
    return "cannot create " + strPath;
  BOOL bWritten = FALSE;
  try {
    bWritten = write(&file);
  } catch (const CFileException&) {
    bWritten = FALSE;
  }
  if (!bWritten) {
    file.Discard();
    return "cannot write " + strPath;
  }
  // Commit does the rename; without bForce an existing target fails with EEXIST in e, which
  // becomes the hint to use -f, while any other error reads as a plain write failure.
  if (!file.Commit(bForce, &e))
    return e.m_lOsError == EEXIST ? strPath + " already exists (use -f to replace it)"
                                  : "cannot write " + strPath;
  return std::string();
}

}  // namespace

// Returns EXIT_USAGE so Run can report and exit in one statement.
int CCompareFormats::Usage(const std::string& strMessage) {
  m_err << "ondrel-cli: " << strMessage
        << "\nTry 'ondrel-cli compare-formats --help' for more information.\n"
        << std::flush;
  return EXIT_USAGE;
}

// Prints the message and hands back nExit unchanged, letting callers report and choose the exit
// code at once.
int CCompareFormats::Fail(int nExit, const std::string& strMessage) {
  m_err << "ondrel-cli: " << strMessage << "\n" << std::flush;
  return nExit;
}

std::string CCompareFormats::Parse(const std::vector<std::string>& args, COptions& o) {
  // Every format is the default; a --formats option clears and replaces this list.
  o.formats = CPeerCodec::GetFormats();
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string strArg = args[i];
    std::string strValue;
    bool bHasValue = false;
    const std::string::size_type nEq = strArg.find('=');
    // Only arguments starting with "--" split at '='; "-o=x" is kept whole, is not a value option
    // and ends as an unknown option.
    if (strArg.compare(0, 2, "--") == 0 && nEq != std::string::npos) {
      strValue = strArg.substr(nEq + 1);
      strArg = strArg.substr(0, nEq);
      bHasValue = true;
    }
    const bool bTakesValue = strArg == "--size" || strArg == "--like" || strArg == "-o" ||
                             strArg == "--output" || strArg == "--formats";
    // The following argument is taken as the value even if it begins with '-'.
    if (bTakesValue && !bHasValue) {
      if (i + 1 >= args.size()) return "option '" + strArg + "' needs a value";
      strValue = args[++i];
    }
    if (!bTakesValue && bHasValue) return "option '" + strArg + "' takes no value";
    // Returns at once: arguments after -h are not read, so their errors go unreported.
    if (strArg == "-h" || strArg == "--help") {
      o.bHelp = true;
      return std::string();
    } else if (strArg == "--json") {
      o.bJson = true;
    } else if (strArg == "-f" || strArg == "--force") {
      o.bForce = true;
    } else if (strArg == "--optimize") {
      o.bOptimize = true;
    } else if (strArg == "--size") {
      char* pEnd = nullptr;
      errno = 0;
      const unsigned long long n = std::strtoull(strValue.c_str(), &pEnd, 10);
      // The leading digit test matters because strtoull would accept leading spaces or a sign
      // ("-1" wraps around); "1e3" leaves pEnd at 'e', and "0" or "4294967296" fall outside the
      // range.
      if (strValue.empty() || strValue[0] < '0' || strValue[0] > '9' || *pEnd != '\0' ||
          errno != 0 || n == 0 || n > 0xFFFFFFFFull)
        return "option '--size': '" + strValue + "' is not a size in bytes from 1 to 4294967295";
      o.nSize = n;
    } else if (strArg == "--like") {
      if (strValue.empty()) return "option '--like' needs a .let file";
      o.strLike = strValue;
    } else if (strArg == "-o" || strArg == "--output") {
      if (strValue.empty()) return "option '" + strArg + "' needs a folder";
      o.strFolder = strValue;
    } else if (strArg == "--formats") {
      o.formats.clear();
      // "jpeg,webp" yields "jpeg", then "webp" with nComma clamped to the size, after which nStart
      // passes the end; an empty list or trailing comma hands an empty key to FromKey, and
      // repeated keys are kept.
      for (std::size_t nStart = 0; nStart <= strValue.size();) {
        const std::size_t nComma = std::min(strValue.find(',', nStart), strValue.size());
        const std::string strKey = strValue.substr(nStart, nComma - nStart);
        EPeerFormat nFormat;
        if (!CPeerCodec::FromKey(strKey, &nFormat))
          return "option '--formats': '" + strKey + "' is not jpeg, webp or jp2";
        o.formats.push_back(nFormat);
        nStart = nComma + 1;
      }
    } else if (strArg.size() > 1 && strArg[0] == '-') {
      return "unknown option '" + strArg + "'";
    } else if (o.strInput.empty()) {
      o.strInput = strArg;
    } else {
      return "compare-formats takes one image";
    }
  }
  if (o.strInput.empty()) return "no input image";
  // Exactly one of the two must be given: both or neither is an error.
  if ((o.nSize != 0) == !o.strLike.empty()) return "give either --size BYTES or --like FILE.let";
  if (o.bOptimize && o.nSize == 0) return "--optimize goes with --size";
  return std::string();
}

std::string CCompareFormats::MakeLetSide(const COptions& o, const CDib& original, CLetSide& let) {
  const CSize size = original.GetImageSize();
  // With --like the file must hold an image of the same size and colour mode; it is decoded, and
  // its own file size becomes the byte budget every format must meet.
  if (!o.strLike.empty()) {
    CWvtComp comp;
    std::string strError = CInputFiles::ReadLet(o.strLike, comp);
    if (!strError.empty()) return o.strLike + ": " + strError;
    if (comp.m_nWidth != size.cx || comp.m_nHeight != size.cy ||
        comp.m_nColorMode != original.GetColorMode())
      return o.strLike + ": holds a " + std::to_string(comp.m_nWidth) + " x " +
             std::to_string(comp.m_nHeight) + " " +
             CCodecOptions::ColorModeName(comp.m_nColorMode) + " image, " + o.strInput + " is " +
             std::to_string(size.cx) + " x " + std::to_string(size.cy) + " " +
             CCodecOptions::ColorModeName(original.GetColorMode());
    // A size differing from the one asked for means the image could not be allocated; Decompress
    // returns 0 when the stream cannot be decoded.
    CDib recon(size, comp.m_nColorMode);
    if (recon.GetImageSize() != size || comp.Decompress(&recon) == 0)
      return o.strLike + ": damaged .let file: its compressed stream cannot be decoded";
    let.strFile = o.strLike;
    let.nBytes = comp.GetFileSize();
    // Measure fills PSNR, SSIM and MS-SSIM; a false return fails the .let side with the message
    // below.
    if (!CPeerComparison::Measure(original, recon, &let.fPsnr, &let.fSsim, &let.fMsSsim))
      return o.strLike + ": cannot be measured against " + o.strInput;
    return std::string();
  }
  // As compress --target-size does it, with the program's default settings.
  CCodecOptions options;
  // With --size the defaults, plus --optimize when given and the target set as compress
  // --target-size would set it, become the settings for the encoder's search.
  if (o.bOptimize) options.SetOptimize();
  std::string strError = options.Set("--target-size", std::to_string(o.nSize));
  if (!strError.empty()) return o.strInput + ": " + strError;
  CWavImg settings;
  options.Apply(original, settings);
  CEncoder encoder(&original, settings, options.GetGoal());
  if (encoder.Run() != EEncodeResult::ok)
    return o.strInput + ": " +
           (encoder.GetMessage().empty() ? "compression failed" : encoder.GetMessage());
  // The compressor and reconstruction move into let, which keeps them alive for WriteFiles; nBytes
  // then comes from the compressor, so the formats aim at the size of the file actually made.
  let.pComp = encoder.TakeCompressor();
  let.pRecon = encoder.TakeReconstruction();
  // A compressor writes its file only with its image attached.
  let.pComp->SetDib(let.pRecon.get());
  let.nBytes = let.pComp->GetFileSize();
  if (!CPeerComparison::Measure(original, *let.pRecon, &let.fPsnr, &let.fSsim, &let.fMsSsim))
    return o.strInput + ": cannot be measured";
  return std::string();
}

int CCompareFormats::WriteFiles(const COptions& o, const std::vector<PEER_RESULT>& results,
                                CLetSide& let, std::vector<std::string>& written) {
  // written matches results index by index and stays empty where no file was written; without -o
  // nothing is written and the exit is EXIT_OK.
  written.assign(results.size(), std::string());
  if (o.strFolder.empty()) return EXIT_OK;
  std::error_code ec;
  // create_directories succeeds on an existing folder; only a real failure sets ec.
  std::filesystem::create_directories(o.strFolder, ec);
  if (ec) return Fail(EXIT_OUTPUT, o.strFolder + ": cannot create the folder: " + ec.message());
  // Every file shares the input's stem: "pics/cat.png" with -o out gives "out/cat.jpg",
  // "out/cat.webp" and so on.
  const std::filesystem::path stem = std::filesystem::path(o.strInput).stem();
  auto pathFor = [&](const char* pExtension) {
    return (std::filesystem::path(o.strFolder) / stem).string() + pExtension;
  };
  int nExit = EXIT_OK;
  for (std::size_t i = 0; i < results.size(); ++i) {
    // Only formats that found a file have bytes to write; too small, cancelled and failed ones are
    // skipped.
    if (results[i].nStatus != PEER_RESULT::ok) continue;
    const std::string strPath = pathFor(CPeerCodec::Make(results[i].nFormat)->GetExtension());
    const std::vector<BYTE>& file = results[i].file;
    const std::string strError = WriteFile(strPath, o.bForce, [&file](CFile* pFile) {
      pFile->Write(file.data(), static_cast<UINT>(file.size()));
      return TRUE;
    });
    // A failed write is reported and the loop goes on, so one blocked file does not stop the
    // others; the exit becomes EXIT_OUTPUT.
    if (strError.empty())
      written[i] = strPath;
    else
      nExit = Fail(EXIT_OUTPUT, strError);
  }
  // pComp is set only on the --size path, so with --like no .let file is written and strFile keeps
  // the given file.
  if (let.pComp) {
    const std::string strPath = pathFor(".let");
    const std::string strError =
        WriteFile(strPath, o.bForce, [&let](CFile* pFile) { return let.pComp->Write(pFile); });
    if (strError.empty())
      let.strFile = strPath;
    else
      nExit = Fail(EXIT_OUTPUT, strError);
  }
  return nExit;
}

int CCompareFormats::Run(const std::vector<std::string>& args) {
  COptions o;
  const std::string strUsage = Parse(args, o);
  if (!strUsage.empty()) return Usage(strUsage);
  if (o.bHelp) {
    m_out << Help() << std::flush;
    return EXIT_OK;
  }

  CDib original;
  // No --max-pixels here: the peers hold several copies of the picture at once, so the
  // default ceiling stays.
  std::string strError = CInputFiles::ReadBitmap(o.strInput, original, CImageLimits());
  if (!strError.empty()) return Fail(EXIT_INPUT, o.strInput + ": " + strError);
  // CM_NONE marks an image the codec cannot take, refused before any compression.
  if (original.GetColorMode() == CM_NONE)
    return Fail(EXIT_INPUT, o.strInput + ": not a 24-bit colour or 8-bit greyscale image");
  // The .let side comes first because its byte count is the budget handed to every format's
  // search.
  CLetSide let;
  strError = MakeLetSide(o, original, let);
  if (!strError.empty()) return Fail(EXIT_INPUT, strError);

  // Each format on a thread of its own: JPEG and WebP code on one core each.
  std::vector<PEER_RESULT> results(o.formats.size());
  {
    // results is sized before any thread starts, so each thread writes only its own slot and the
    // vector never reallocates; original, o and let are shared and only read.
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < o.formats.size(); ++i) {
      threads.emplace_back(
          [&, i] { results[i] = CPeerComparison::Run(original, o.formats[i], let.nBytes); });
    }
    // Every thread is joined before results is read, at the end of this block.
    for (std::thread& t : threads) t.join();
  }
  std::vector<std::string> written;
  // The exit from writing is kept unless a failed format overrides it at the end.
  int nExit = WriteFiles(o, results, let, written);

  const CSize size = original.GetImageSize();
  // Bits per pixel are bytes times 8 over the pixel count: 50000 bytes for 1000 x 500 pixels gives
  // 0.8.
  const double fPixels = static_cast<double>(size.cx) * size.cy;
  if (o.bJson) {
    CJsonWriter json;
    json.BeginObject();
    json.Key("command").String("compare-formats");
    json.Key("input").String(o.strInput);
    json.Key("width").Int(size.cx).Key("height").Int(size.cy);
    json.Key("size").Int(static_cast<long long>(let.nBytes));
    json.Key("let").BeginObject();
    json.Key("file");
    // null when the .let side was made in memory and not written, or its write failed.
    let.strFile.empty() ? json.Null() : json.String(let.strFile);
    json.Key("bytes").Int(static_cast<long long>(let.nBytes));
    json.Key("bpp").Number(let.nBytes * 8.0 / fPixels, 4);
    json.Key("psnr");
    // A PSNR of exactly -1.0 is written as null rather than a number.
    let.fPsnr == -1.0 ? json.Null() : json.Number(let.fPsnr, 3);
    json.Key("ssim").Number(let.fSsim, 5).Key("ms_ssim").Number(let.fMsSsim, 5);
    json.EndObject();
    json.Key("formats").BeginArray();
    for (std::size_t i = 0; i < results.size(); ++i) {
      const PEER_RESULT& r = results[i];
      const std::unique_ptr<CPeerCodec> pCodec = CPeerCodec::Make(r.nFormat);
      json.BeginObject();
      json.Key("format").String(pCodec->GetKey());
      json.Key("status").String(StatusKey(r.nStatus));
      if (r.nStatus == PEER_RESULT::ok) {
        json.Key("bytes").Int(static_cast<long long>(r.file.size()));
        json.Key("bpp").Number(r.file.size() * 8.0 / fPixels, 4);
        json.Key("knob").String(pCodec->GetKnobName()).Key("step").Int(r.nKnob);
        json.Key("next_step_bytes");
        // A next-step size of 0 is written as null.
        r.nNextBytes ? json.Int(static_cast<long long>(r.nNextBytes)) : json.Null();
        json.Key("psnr");
        r.fPsnr == -1.0 ? json.Null() : json.Number(r.fPsnr, 3);
        json.Key("ssim").Number(r.fSsim, 5).Key("ms_ssim").Number(r.fMsSsim, 5);
        json.Key("file");
        // null when no folder was given or this format's write failed.
        written[i].empty() ? json.Null() : json.String(written[i]);
      } else if (r.nStatus == PEER_RESULT::tooSmall) {
        json.Key("smallest_bytes").Int(static_cast<long long>(r.nSmallestBytes));
      } else {
        json.Key("error").String(r.strError);
      }
      // The number of encodes is reported whatever the status.
      json.Key("encodes").Int(r.nEncodes);
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    m_out << json.Text() << "\n" << std::flush;
  } else {
    // The text report: one summary line, a header, the .let row and one row per format in the
    // order given.
    std::string str = o.strInput + ": " + std::to_string(size.cx) + " x " +
                      std::to_string(size.cy) + ", every format at most " +
                      std::to_string(let.nBytes) + " bytes (" +
                      Fixed("%.3f", let.nBytes * 8.0 / fPixels) + " bpp)\n";
    str += "  " + Pad("format", 10) + Pad("bytes", 10) + Pad("PSNR dB", 8) + Pad("SSIM", 7) +
           "knob step\n";
    str += "  " + Pad(".let", 10) + Pad(std::to_string(let.nBytes), 10) +
           Pad(CReport::Psnr(let.fPsnr), 8) + Pad(Fixed("%.4f", let.fSsim), 7) +
           (let.strFile.empty() ? std::string("compressed toward the size") : let.strFile) + "\n";
    for (const PEER_RESULT& r : results) {
      const std::unique_ptr<CPeerCodec> pCodec = CPeerCodec::Make(r.nFormat);
      str += "  " + Pad(pCodec->GetName(), 10);
      if (r.nStatus == PEER_RESULT::ok)
        str += Pad(std::to_string(r.file.size()), 10) + Pad(CReport::Psnr(r.fPsnr), 8) +
               Pad(Fixed("%.4f", r.fSsim), 7) + pCodec->GetKnobName() + " " +
               std::to_string(r.nKnob) + "\n";
      else if (r.nStatus == PEER_RESULT::tooSmall)
        str +=
            "no file that small: its smallest is " + std::to_string(r.nSmallestBytes) + " bytes\n";
      else
        str += "failed: " + r.strError + "\n";
    }
    m_out << str << std::flush;
  }
  // A failed format sets EXIT_INPUT over any EXIT_OUTPUT from writing; too small and cancelled
  // results leave the exit as it was.
  for (const PEER_RESULT& r : results) {
    if (r.nStatus == PEER_RESULT::failed) nExit = EXIT_INPUT;
  }
  return nExit;
}

std::string CCompareFormats::Help() {
  return R"TXT(Usage: ondrel-cli compare-formats IN (--size BYTES | --like FILE.let) [options]

Puts the image beside a .let file of it as JPEG, WebP and JPEG 2000 at the same size: for
each format the largest file not over the .let file's size (its quality knob searched step
by step: the next step makes a file over the size), decoded again and measured against
the image by the program's PSNR and by SSIM on luma. JPEG is baseline JPEG with optimised
Huffman tables (libjpeg-turbo, quality 1 to 100), WebP lossy WebP with libwebp's defaults
(quality 0 to 100), JPEG 2000 a .jp2 file of OpenJPEG's irreversible wavelet with one
quality layer (its rate in thousandths of a bit per pixel).

  --size BYTES       the .let side is the image compressed toward BYTES with the
                     program's default settings, as compress --target-size BYTES does;
                     the formats then meet the size of that file
  --like FILE.let    the .let side is this file (of the same image): its size and the
                     measures of its reconstruction
  --optimize         with --size: the .let side searches its settings as well
  --formats LIST     some of jpeg, webp, jp2, separated by commas (default: all three)
  -o, --output DIR   also write each format's file into DIR as NAME.jpg, NAME.webp and
                     NAME.jp2 (and NAME.let with --size); made when missing
  -f, --force        replace files in DIR (otherwise an existing file is left as it was,
                     with exit 3)
  --json             one JSON object instead of the table
  -h, --help         this help

A format that makes no file as small as the size is reported with its smallest file.
Exit status: 0, 1 for a usage error, 2 when the image or the .let file cannot be read (or
a format's library fails), 3 when a file could not be written.
)TXT";
}
