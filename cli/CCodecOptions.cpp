// cli/CCodecOptions.cpp: option values to settings, with the ranges the dialogs enforce.
#include "cli/CCodecOptions.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Each table is indexed by the setting's number: FindName's position is stored as the setting,
// Apply copies it straight into CWavImg, and the *Name functions map it back. So "h2v2" is sample
// mode 2 and "daub4" is wavelet 2, and the order must stay in step with the codec's numbering.
constexpr const char* kSampleNames[] = {"h1v1", "h2v1", "h2v2"};
constexpr const char* kWaveletNames[] = {"std-haar", "nonstd-haar", "daub4", "daub6", "daub8"};
constexpr const char* kSchemaNames[] = {"one-step", "by-subband", "by-subband-space"};
// In the order of TUNE_BALANCED, TUNE_PSNR, TUNE_SSIM.
constexpr const char* kTuneNames[] = {"balanced", "psnr", "ssim"};

// Whole-string conversions; from_chars ignores the locale, so "4.5" means the same everywhere.
bool ParseInt(const std::string& str, int& n) {
  // Whole-string parse: p == pEnd refuses trailing text such as "64x". from_chars also refuses a
  // leading '+' or space and values out of int range, which come back as an error code.
  const char* pEnd = str.data() + str.size();
  auto [p, ec] = std::from_chars(str.data(), pEnd, n);
  return ec == std::errc() && p == pEnd && !str.empty();
}

bool ParseFloat(const std::string& str, float& f) {
  const char* pEnd = str.data() + str.size();
  // chars_format::fixed refuses exponent forms such as "1e2". from_chars still accepts "inf" and
  // "nan", which the isfinite test then refuses.
  auto [p, ec] = std::from_chars(str.data(), pEnd, f, std::chars_format::fixed);
  return ec == std::errc() && p == pEnd && !str.empty() && std::isfinite(f);
}

// Splits on every comma and keeps empty items: "4,,1" gives {"4", "", "1"} and "" gives {""}. The
// parsers then refuse the empty item, so stray commas fail instead of being skipped.
std::vector<std::string> SplitList(const std::string& str) {
  std::vector<std::string> items;
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type comma = str.find(',', start);
    // With no comma left, npos as the length takes the rest of the string.
    items.push_back(str.substr(start, comma == std::string::npos ? comma : comma - start));
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}

// Returns the index of the exact match, or -1, which each caller in Set turns into its "must be
// one of" message.
template <size_t N>
int FindName(const char* const (&names)[N], const std::string& str) {
  for (size_t i = 0; i < N; ++i)
    if (str == names[i]) return static_cast<int>(i);
  return -1;
}

// Joins the table for error messages, e.g. "h1v1, h2v1, h2v2".
template <size_t N>
std::string Choices(const char* const (&names)[N]) {
  std::string str;
  for (size_t i = 0; i < N; ++i) str += (i ? ", " : "") + std::string(names[i]);
  return str;
}

// Smallest nLog with 2^nLog >= n, exact for the powers of two Set allows: 64 gives 6, 4 gives 2.
int Log2(int n) {
  int nLog = 0;
  while ((1 << nLog) < n) ++nLog;
  return nLog;
}

}  // namespace

bool CCodecOptions::IsCodecOption(const std::string& strName) {
  // Only options that take a value are listed; --optimize and --check are flags handled through
  // SetOptimize and SetCheck.
  static const char* const kNames[] = {
      "--sample",      "--block",       "--wavelet",    "--schema",      "--keep",
      "--bits-gray",   "--bits-color",  "--steps-gray", "--steps-color", "--target-size",
      "--target-psnr", "--target-ssim", "--tune",       "--max-pixels"};
  return FindName(kNames, strName) >= 0;
}

// A repeated option overwrites its earlier value. A refused value returns before any member
// changes, so the previous value stays.
std::string CCodecOptions::Set(const std::string& strName, const std::string& strValue) {
  int n = 0;
  if (strName == "--sample") {
    if ((n = FindName(kSampleNames, strValue)) < 0)
      return "must be one of " + Choices(kSampleNames);
    m_nSampleMode = n;
  } else if (strName == "--wavelet") {
    if ((n = FindName(kWaveletNames, strValue)) < 0)
      return "must be one of " + Choices(kWaveletNames);
    m_nWavelet = n;
  } else if (strName == "--tune") {
    if ((n = FindName(kTuneNames, strValue)) < 0) return "must be one of " + Choices(kTuneNames);
    m_nTune = n;
  } else if (strName == "--schema") {
    if ((n = FindName(kSchemaNames, strValue)) < 0)
      return "must be one of " + Choices(kSchemaNames);
    m_nSchema = n;
  } else if (strName == "--block") {
    // The advanced options dialog offers 4 to 2048.
    if (!ParseInt(strValue, n) || n < 4 || n > 2048 || (n & (n - 1)) != 0)
      return "must be a power of two from 4 to 2048";
    m_nBlockSize = n;
  } else if (strName == "--keep") {
    std::vector<std::string> items = SplitList(strValue);
    // With one item only channel 0 is stored; Apply copies just as many entries as the vector
    // holds.
    if (items.size() != 1 && items.size() != MAX_CHANNELS)
      return "takes one percentage (channel 0) or three (channels 0, 1, 2)";
    std::vector<float> keep;
    for (const std::string& item : items) {
      float f = 0.0f;
      // !(f > 0.0f) refuses 0 itself as well as negatives.
      if (!ParseFloat(item, f) || !(f > 0.0f) || f > 100.0f)
        return "percentages must be numbers above 0 and up to 100";
      keep.push_back(f);
    }
    // The vector is replaced only after every item parsed, so "4,x,1" leaves the earlier keep
    // untouched.
    m_keep = keep;
  } else if (strName == "--bits-gray" || strName == "--bits-color") {
    if (!ParseInt(strValue, n) || n < 1 || n > 8) return "must be a number of bits from 1 to 8";
    m_nBitsRow[strName == "--bits-gray" ? 0 : 1] = n;
  } else if (strName == "--steps-gray" || strName == "--steps-color") {
    std::vector<int> steps;
    for (const std::string& item : SplitList(strValue)) {
      if (!ParseInt(item, n) || n < 1 || n > 255) return "steps must be numbers from 1 to 255";
      steps.push_back(n);
    }
    // The list length is not checked here because it depends on the block size, which may be set
    // by a later --block; Check does it once every option is in.
    m_stepsRow[strName == "--steps-gray" ? 0 : 1] = steps;
  } else if (strName == "--target-size") {
    // A whole .let file is at most 4 GiB: its sizes are 32-bit.
    long long nBytes = 0;
    const char* pEnd = strValue.data() + strValue.size();
    auto [p, ec] = std::from_chars(strValue.data(), pEnd, nBytes);
    // Parsed as long long so the full 32-bit range fits and larger values are refused rather than
    // wrapped.
    if (ec != std::errc() || p != pEnd || strValue.empty() || nBytes < 1 || nBytes > 0xFFFFFFFFLL)
      return "must be a file size in bytes from 1 to 4294967295";
    m_fTargetSize = static_cast<double>(nBytes);
  } else if (strName == "--max-pixels") {
    // More than a .let file can hold would raise nothing.
    long long nPixels = 0;
    const char* pEnd = strValue.data() + strValue.size();
    auto [p, ec] = std::from_chars(strValue.data(), pEnd, nPixels);
    // 65535 * 65535 = 4294836225, the most pixels a .let file's 16-bit dimensions allow.
    if (ec != std::errc() || p != pEnd || strValue.empty() || nPixels < 1 ||
        nPixels > 65535LL * 65535LL)
      return "must be a number of pixels from 1 to 4294836225 (65535 x 65535)";
    m_nMaxPixels = static_cast<std::uint64_t>(nPixels);
  } else if (strName == "--target-psnr") {
    float f = 0.0f;
    if (!ParseFloat(strValue, f) || !(f > 0.0f) || f > 200.0f)
      return "must be a PSNR in dB above 0 and up to 200";
    m_fTargetPsnr = static_cast<double>(f);
  } else if (strName == "--target-ssim") {
    float f = 0.0f;
    if (!ParseFloat(strValue, f) || !(f > 0.0f) || !(f < 1.0f))
      return "must be an SSIM above 0 and below 1";
    m_fTargetSsim = static_cast<double>(f);
  } else {
    return "is not a compression option";
  }
  return std::string();
}

std::string CCodecOptions::Check() const {
  static const char* const kRowNames[] = {"gray", "color"};
  // Each optional counts by presence, not value, so a given target always counts.
  if ((m_fTargetSize ? 1 : 0) + (m_fTargetPsnr ? 1 : 0) + (m_fTargetSsim ? 1 : 0) > 1)
    return "--target-size, --target-psnr and --target-ssim cannot be given together: a file has "
           "one target";
  // With the default block size of 64 this is 7, so a steps list of 2 to 6 or 8 and more values is
  // refused.
  const int nSubbands = Log2(BlockSize()) + 1;
  for (int row = 0; row < 2; ++row) {
    const std::string strRow = kRowNames[row];
    if (m_nBitsRow[row] && !m_stepsRow[row].empty())
      return "--bits-" + strRow + " and --steps-" + strRow + " both set the same precisions";
    const size_t nCount = m_stepsRow[row].size();
    // A single value is allowed for any block size, since Apply then fills the whole row.
    if (nCount > 1 && nCount != static_cast<size_t>(nSubbands))
      return "--steps-" + strRow + " needs 1 value or " + std::to_string(nSubbands) +
             " (one per subband) for block size " + std::to_string(BlockSize()) + ", not " +
             std::to_string(nCount);
  }
  return std::string();
}

void CCodecOptions::Apply(const CDib& dib, CWavImg& settings) const {
  // The order matters: defaults first, then the start settings, then SetImage for colour mode and
  // size, and only then the options. An option therefore wins over the start, and the greyscale
  // rule comes after --sample so greyscale images always end at SM_H1V1.
  settings.SetDefaultOptions();
  if (m_start) {
    settings.m_nSampleMode = m_start->m_nSampleMode;
    settings.m_nBlockSize = m_start->m_nBlockSize;
    settings.m_nWavelet = m_start->m_nWavelet;
    settings.m_nEntropySchema = m_start->m_nEntropySchema;
    std::memcpy(settings.m_Precision, m_start->m_Precision, sizeof settings.m_Precision);
    std::memcpy(settings.m_fKeep, m_start->m_fKeep, sizeof settings.m_fKeep);
  }
  settings.SetImage(dib);
  if (m_nSampleMode) settings.m_nSampleMode = *m_nSampleMode;
  if (settings.m_nColorMode == CM_GRAY) settings.m_nSampleMode = SM_H1V1;
  // Always assigned: BlockSize() falls back to the start settings, then to the defaults.
  settings.m_nBlockSize = BlockSize();
  if (m_nWavelet) settings.m_nWavelet = *m_nWavelet;
  if (m_nSchema) settings.m_nEntropySchema = *m_nSchema;
  for (size_t ch = 0; ch < m_keep.size(); ++ch) settings.m_fKeep[ch] = m_keep[ch];
  for (int row = 0; row < 2; ++row) {
    // Whole rows are set, as the defaults are, so entries past the subband count stay alike.
    if (m_nBitsRow[row])
      std::memset(settings.m_Precision[row], CWavImg::BitsToSteps(*m_nBitsRow[row]), PRECISION_ROW);
    const std::vector<int>& steps = m_stepsRow[row];
    if (steps.size() == 1) std::memset(settings.m_Precision[row], steps[0], PRECISION_ROW);
    if (steps.size() > 1) {
      // A per-subband list sets only its own entries; those past it keep what the defaults or
      // start settings gave.
      for (size_t s = 0; s < steps.size(); ++s)
        settings.m_Precision[row][s] = static_cast<BYTE>(steps[s]);
    }
  }
}

// Check allows at most one target, so at most one branch applies. nFixed marks only options
// actually given: start settings never count, and the block size is fixed only by --block, even
// though Apply always writes one.
ENCODE_GOAL CCodecOptions::GetGoal() const {
  ENCODE_GOAL goal;
  if (m_fTargetSize) {
    goal.nKind = GOAL_SIZE;
    goal.fTarget = *m_fTargetSize;
  } else if (m_fTargetPsnr) {
    goal.nKind = GOAL_PSNR;
    goal.fTarget = *m_fTargetPsnr;
  } else if (m_fTargetSsim) {
    goal.nKind = GOAL_SSIM;
    goal.fTarget = *m_fTargetSsim;
  }
  goal.bOptimize = m_bOptimize;
  goal.nTune = m_nTune;
  if (m_nSampleMode) goal.nFixed |= FIX_SAMPLE;
  if (m_nBlockSize) goal.nFixed |= FIX_BLOCK;
  if (m_nWavelet) goal.nFixed |= FIX_WAVELET;
  if (m_nSchema) goal.nFixed |= FIX_SCHEMA;
  if (!m_keep.empty()) goal.nFixed |= FIX_KEEP;
  if (m_nBitsRow[0] || m_nBitsRow[1] || !m_stepsRow[0].empty() || !m_stepsRow[1].empty())
    goal.nFixed |= FIX_PRECISION;
  return goal;
}

CImageLimits CCodecOptions::GetImageLimits() const {
  CImageLimits limits;
  // Without --max-pixels the limit is CImageLimits' own default.
  if (m_nMaxPixels) limits.nMaxPixels = *m_nMaxPixels;
  limits.strRaise = "use --max-pixels N to raise it";
  return limits;
}

int CCodecOptions::BlockSize() const {
  // Without an option or start settings, this builds a default CWavImg on each call just to read
  // its block size.
  if (m_nBlockSize) return *m_nBlockSize;
  if (m_start) return m_start->m_nBlockSize;
  CWavImg defaults;
  defaults.SetDefaultOptions();
  return defaults.m_nBlockSize;
}

const char* CCodecOptions::SampleName(int nSampleMode) {
  // Out-of-range numbers print as "?" rather than indexing past the table.
  return nSampleMode >= 0 && nSampleMode < 3 ? kSampleNames[nSampleMode] : "?";
}

const char* CCodecOptions::WaveletName(int nWavelet) {
  return nWavelet >= 0 && nWavelet < 5 ? kWaveletNames[nWavelet] : "?";
}

const char* CCodecOptions::SchemaName(int nSchema) {
  return nSchema >= 0 && nSchema < 3 ? kSchemaNames[nSchema] : "?";
}

const char* CCodecOptions::TuneName(int nTune) {
  return nTune >= 0 && nTune < 3 ? kTuneNames[nTune] : "?";
}

const char* CCodecOptions::ColorModeName(int nColorMode) {
  // Any value other than CM_COLOR or CM_GRAY prints as "none".
  return nColorMode == CM_COLOR ? "color" : nColorMode == CM_GRAY ? "gray" : "none";
}
