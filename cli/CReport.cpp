// cli/CReport.cpp: text and JSON forms of a task's result.
#include "cli/CReport.h"

#include <cstdio>

#include "cli/CCodecOptions.h"
#include "cli/CJsonWriter.h"
#include "platform/EscapeControls.h"

namespace {

// Turns one task's result into a text report or a one-line JSON object, builds the compare
// command's two reports, and formats PSNR, SSIM and byte counts. Text gives nothing for a failed
// task, one line for compress or decompress, and a padded two-column block for info. In Json most
// keys stay present, with null where there is no value; a few, such as the .let sizes, bitmap,
// nearest and warning, appear only when they have a value. Numbers go through snprintf into fixed
// buffers. Mode names come from CCodecOptions, and file names in text output pass through
// EscapeControls.
std::string Format(const char* pFormat, double d) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), pFormat, d);
  return buf;
}

// Nine significant digits, enough for the printed value to read back as the same float.
std::string FloatText(float f) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%.9g", static_cast<double>(f));
  return buf;
}

// Takes the writer returned by Key, so a caller can write the key and its value in one call.
void NumberOrNull(CJsonWriter& json, bool bHave, double d, int nDecimals) {
  bHave ? json.Number(d, nDecimals) : json.Null();
}

// Indexed by the ECommand value, so the order must follow the enum: Compress, Decompress, Info.
const char* const kCommandNames[] = {"compress", "decompress", "info"};

const char* CommandName(ECommand command) { return kCommandNames[static_cast<int>(command)]; }

// Three channels carry two rows of quantizer steps, gray and colour; any other count carries one.
int PrecisionRows(const CWavImg& s) { return s.GetChannels() == 3 ? 2 : 1; }

void WriteSettings(CJsonWriter& json, ECommand command, const CWavImg& s) {
  json.BeginObject();
  json.Key("sample").String(CCodecOptions::SampleName(s.m_nSampleMode));
  json.Key("block_size").Int(s.m_nBlockSize);
  json.Key("wavelet").String(CCodecOptions::WaveletName(s.m_nWavelet));
  json.Key("schema").String(CCodecOptions::SchemaName(s.m_nEntropySchema));
  // A .let file does not carry the keep percentages.
  if (command == ECommand::Compress) {
    json.Key("keep").BeginArray();
    for (int ch = 0; ch < s.GetChannels(); ++ch) json.Float(s.m_fKeep[ch]);
    json.EndArray();
  }
  // Indexed by row, in the order PrecisionRows counts them: row 0 gray, row 1 colour.
  static const char* const kRowKeys[] = {"steps_gray", "steps_color"};
  for (int row = 0; row < PrecisionRows(s); ++row) {
    json.Key(kRowKeys[row]).BeginArray();
    for (int sb = 0; sb < s.GetSubbands(); ++sb) json.Int(s.m_Precision[row][sb]);
    json.EndArray();
  }
  json.EndObject();
}

}  // namespace

std::string CReport::Text(ECommand command, const CTaskResult& r) {
  // A failed task prints nothing here; its reason goes out through ErrorLine.
  if (r.nExit != EXIT_OK) return std::string();
  const CWavImg& s = r.settings;
  std::string str;
  switch (command) {
    case ECommand::Compress:
      // A PSNR of -1.0 shows as "none" with no unit; the ratio has five decimals.
      str = EscapeControls(r.strInput) + " -> " + EscapeControls(r.strOutput) + ": PSNR " +
            Psnr(r.dPsnr) + (r.dPsnr == -1.0 ? "" : " dB") + ", " + std::to_string(r.nLetSize) +
            " bytes, ratio " + Format("%.5f", r.dRatio);
      if (!r.strRecon.empty()) str += ", reconstruction " + EscapeControls(r.strRecon);
      // A size target is shown in whole bytes, a PSNR target with two decimals.
      if (r.nGoalKind == GOAL_SIZE) str += ", target " + Format("%.0f", r.dTarget) + " bytes";
      if (r.nGoalKind == GOAL_PSNR) str += ", target " + Format("%.2f", r.dTarget) + " dB";
      // What a search chose; the given settings need no repeating.
      if (r.bOptimize) {
        str += ", settings " + std::string(CCodecOptions::SampleName(s.m_nSampleMode)) + " block " +
               std::to_string(s.m_nBlockSize) + " " + CCodecOptions::WaveletName(s.m_nWavelet) +
               " " + CCodecOptions::SchemaName(s.m_nEntropySchema);
      }
      return str + "\n";
    case ECommand::Decompress:
      return EscapeControls(r.strInput) + " -> " + EscapeControls(r.strOutput) + ": " +
             std::to_string(s.m_nWidth) + " x " + std::to_string(s.m_nHeight) + " " +
             CCodecOptions::ColorModeName(s.m_nColorMode) + ", " + std::to_string(r.nBmpSize) +
             " bytes\n";
    // Info leaves the switch and builds the block below.
    case ECommand::Info:
      break;
  }

  // Pads each name to 16 columns, or one space for a longer name: "size" gets 12 spaces, so with
  // the two leading spaces every value starts at column 19.
  auto line = [&str](const std::string& strName, const std::string& strValue) {
    str += "  " + strName + std::string(strName.size() < 16 ? 16 - strName.size() : 1, ' ') +
           strValue + "\n";
  };
  // Assigned, not appended: the block starts with the input name on a line of its own.
  str = EscapeControls(r.strInput) + "\n";
  line("color mode", std::string(CCodecOptions::ColorModeName(s.m_nColorMode)) + " (" +
                         std::to_string(s.m_nColorMode) + ")");
  line("size", std::to_string(s.m_nWidth) + " x " + std::to_string(s.m_nHeight) + " pixels");
  line("sample mode", std::string(CCodecOptions::SampleName(s.m_nSampleMode)) + " (" +
                          std::to_string(s.m_nSampleMode) + ")");
  line("block size", std::to_string(s.m_nBlockSize) + " (log2 " + std::to_string(s.GetBlockLog2()) +
                         ", " + std::to_string(s.GetSubbands()) + " subbands)");
  line("wavelet", std::string(CCodecOptions::WaveletName(s.m_nWavelet)) + " (" +
                      std::to_string(s.m_nWavelet) + ")");
  line("entropy schema", std::string(CCodecOptions::SchemaName(s.m_nEntropySchema)) + " (" +
                             std::to_string(s.m_nEntropySchema) + ")");
  line("stream", std::to_string(r.nDataSize) + " bytes");
  line("header", std::to_string(r.nHeaderSize) + " bytes");
  line("file",
       std::to_string(r.nLetSize) + " bytes (" + std::to_string(r.nInputBytes) + " on disk)");
  line("bitmap", std::to_string(r.nBmpFileSize) + " bytes (rows unpadded)");
  line("ratio", Format("%.5f", r.dRatio));
  for (int ch = 0; ch < s.GetChannels(); ++ch) {
    line("channel " + std::to_string(ch), std::to_string(s.GetPlaneWidth(ch)) + " x " +
                                              std::to_string(s.GetPlaneHeight(ch)) + " samples, " +
                                              std::to_string(s.GetBlocksAcross(ch)) + " x " +
                                              std::to_string(s.GetBlocksDown(ch)) + " blocks");
  }
  static const char* const kRowNames[] = {"steps gray", "steps color"};
  for (int row = 0; row < PrecisionRows(s); ++row) {
    std::string strSteps;
    for (int sb = 0; sb < s.GetSubbands(); ++sb)
      strSteps += (sb ? " " : "") + std::to_string(s.m_Precision[row][sb]);
    line(kRowNames[row], strSteps);
  }
  // "ranges" plus ten spaces fills the same 16 columns as the names above.
  str += "  ranges          channel subband min max\n";
  for (int ch = 0; ch < s.GetChannels(); ++ch) {
    for (int sb = 0; sb < s.GetSubbands(); ++sb) {
      // Minima and maxima are stored channel by channel: with 10 subbands, channel 1 subband 3 is
      // entry 13.
      const int i = ch * s.GetSubbands() + sb;
      str += "    " + std::to_string(ch) + " " + std::to_string(sb) + " " + FloatText(s.m_fMin[i]) +
             " " + FloatText(s.m_fMax[i]) + "\n";
    }
  }
  return str;
}

std::string CReport::Json(ECommand command, const CTaskResult& r) {
  const CWavImg& s = r.settings;
  // Sizes and ratio are reported whenever settings exist, except for a compression whose .let size
  // is zero.
  const bool bSizes = r.bHaveSettings && (command != ECommand::Compress || r.nLetSize != 0);
  CJsonWriter json;
  json.BeginObject();
  json.Key("command").String(CommandName(command));
  json.Key("input").String(r.strInput);
  if (command != ECommand::Info) {
    json.Key("output").String(r.strOutput);
    if (command == ECommand::Compress) {
      json.Key("recon");
      r.strRecon.empty() ? json.Null() : json.String(r.strRecon);
    }
  }
  if (r.bHaveSettings) {
    json.Key("width").Int(s.m_nWidth);
    json.Key("height").Int(s.m_nHeight);
    json.Key("color_mode").String(CCodecOptions::ColorModeName(s.m_nColorMode));
    json.Key("settings");
    WriteSettings(json, command, s);
  } else {
    // Without settings the same keys appear with null, so the object has the same shape either
    // way.
    json.Key("width").Null().Key("height").Null().Key("color_mode").Null();
    json.Key("settings").Null();
  }
  json.Key("sizes").BeginObject();
  // The input's length is always reported, even without settings.
  json.Key("input").Int(static_cast<long long>(r.nInputBytes));
  if (bSizes) {
    json.Key("let").Int(r.nLetSize);
    json.Key("header").Int(r.nHeaderSize);
    json.Key("stream").Int(r.nDataSize);
    json.Key("bitmap_unpadded").Int(r.nBmpFileSize);
  }
  // Present only when a real bitmap size was recorded.
  if (r.nBmpSize != 0) json.Key("bitmap").Int(r.nBmpSize);
  json.EndObject();
  json.Key("ratio");
  bSizes ? json.Number(r.dRatio, 6) : json.Null();
  if (command == ECommand::Compress) {
    json.Key("optimize").Bool(r.bOptimize);
    json.Key("target");
    if (r.nGoalKind == GOAL_SIZE || r.nGoalKind == GOAL_PSNR) {
      json.BeginObject();
      json.Key("kind").String(r.nGoalKind == GOAL_SIZE ? "size" : "psnr");
      if (r.nGoalKind == GOAL_SIZE)
        json.Key("bytes").Int(static_cast<long long>(r.dTarget));
      else
        json.Key("db").Number(r.dTarget, 3);
      // 0.0 stands for no nearest value, so the key is left out.
      if (r.dNearest != 0.0) {
        json.Key("nearest");
        r.nGoalKind == GOAL_SIZE ? json.Int(static_cast<long long>(r.dNearest))
                                 : json.Number(r.dNearest, 3);
      }
      json.EndObject();
    } else {
      json.Null();
    }
    json.Key("psnr");
    // Null for a failed task or for the -1.0 that means no PSNR.
    r.nExit == EXIT_OK&& r.dPsnr != -1.0 ? json.Number(r.dPsnr, 3) : json.Null();
    NumberOrNull(json.Key("ssim"), r.nExit == EXIT_OK && r.bSsim, r.dSsim, 6);
    NumberOrNull(json.Key("ms_ssim"), r.nExit == EXIT_OK && r.bSsim, r.dMsSsim, 6);
  }
  // Plane geometry and subband ranges only for info, and only when the file's settings were read.
  if (command == ECommand::Info && r.bHaveSettings) {
    json.Key("planes").BeginArray();
    for (int ch = 0; ch < s.GetChannels(); ++ch) {
      json.BeginObject();
      json.Key("width").Int(s.GetPlaneWidth(ch)).Key("height").Int(s.GetPlaneHeight(ch));
      json.Key("blocks_across").Int(s.GetBlocksAcross(ch));
      json.Key("blocks_down").Int(s.GetBlocksDown(ch));
      json.EndObject();
    }
    json.EndArray();
    json.Key("ranges").BeginArray();
    for (int ch = 0; ch < s.GetChannels(); ++ch) {
      for (int sb = 0; sb < s.GetSubbands(); ++sb) {
        const int i = ch * s.GetSubbands() + sb;
        json.BeginObject();
        json.Key("channel").Int(ch).Key("subband").Int(sb);
        json.Key("min").Float(s.m_fMin[i]).Key("max").Float(s.m_fMax[i]);
        json.EndObject();
      }
    }
    json.EndArray();
  }
  json.Key("seconds").Number(r.dSeconds, 3);
  json.Key("error");
  // An empty error string means success and is written as null.
  r.strError.empty() ? json.Null() : json.String(r.strError);
  // Only when there is one, e.g. transparency that the .let cannot keep.
  if (!r.strWarning.empty()) json.Key("warning").String(r.strWarning);
  json.EndObject();
  // Each object ends with a line break, so a batch prints one JSON object per line.
  return json.Text() + "\n";
}

std::string CReport::CompareText(const CMeasures& m) {
  // "none" takes no unit, so no " dB" follows it.
  auto decibels = [](double d) { return Psnr(d) + (d == -1.0 ? "" : " dB"); };
  return "PSNR       " + decibels(m.dPsnr) + "\nluma PSNR  " +
         (m.bLuma ? decibels(m.dLumaPsnr) : "none") + "\nSSIM       " +
         (m.bLuma ? Ssim(m.dSsim) : "none") + "\nMS-SSIM    " +
         (m.bLuma ? Ssim(m.dMsSsim) : "none") + "\n";
}

std::string CReport::CompareJson(const std::string& strA, const std::string& strB,
                                 const CMeasures& m) {
  CJsonWriter json;
  json.BeginObject();
  json.Key("command").String("compare");
  json.Key("a").String(strA).Key("b").String(strB);
  // PSNR is null at -1.0; the luma measures are null without bLuma.
  NumberOrNull(json.Key("psnr"), m.dPsnr != -1.0, m.dPsnr, 3);
  NumberOrNull(json.Key("luma_psnr"), m.bLuma && m.dLumaPsnr != -1.0, m.dLumaPsnr, 3);
  NumberOrNull(json.Key("ssim"), m.bLuma, m.dSsim, 6);
  NumberOrNull(json.Key("ms_ssim"), m.bLuma, m.dMsSsim, 6);
  json.EndObject();
  return json.Text() + "\n";
}

std::string CReport::Ssim(double dSsim) { return Format("%.6f", dSsim); }

std::string CReport::ErrorLine(const CTaskResult& r) {
  // Both the file name and the reason pass through EscapeControls before reaching the terminal.
  return "ondrel-cli: " + EscapeControls(r.strInput) + ": " + EscapeControls(r.strError) + "\n";
}

// -1.0 is compared exactly, since it is only ever set, never computed.
std::string CReport::Psnr(double dPsnr) {
  return dPsnr == -1.0 ? std::string("none") : Format("%.3f", dPsnr);
}

// Decimal units of 1000: 999 gives "999 B", 12345 gives "12.3 KB", 1500000 gives "1.5 MB".
std::string CReport::Bytes(double dBytes) {
  if (dBytes < 1000.0) return Format("%.0f B", dBytes);
  if (dBytes < 1000.0 * 1000.0) return Format("%.1f KB", dBytes / 1000.0);
  if (dBytes < 1000.0 * 1000.0 * 1000.0) return Format("%.1f MB", dBytes / (1000.0 * 1000.0));
  return Format("%.2f GB", dBytes / (1000.0 * 1000.0 * 1000.0));
}
