// cli/CCodecOptions.h: the compression options of `ondrel-cli compress`, checked as they are
// parsed and laid over the program's default options once each image is known.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "codec/CWavImg.h"
#include "codec/enc/CEncoder.h"
#include "image/ImageTypes.h"

class CCodecOptions {
 public:
  // TRUE for the long option names this class takes (each takes one value): --sample, --block,
  // --wavelet, --schema, --keep, --bits-gray, --bits-color, --steps-gray, --steps-color,
  // --target-size, --target-psnr, --target-ssim, --tune, --max-pixels.
  static bool IsCodecOption(const std::string& strName);

  // Stores one option's value. Returns an empty string, or the reason the value is refused.
  std::string Set(const std::string& strName, const std::string& strValue);
  // Checks what single values cannot: both bits and steps for one row, a step list whose length
  // does not match the subbands of the block size. Empty string when the options are usable.
  std::string Check() const;

  // Fills the settings for one image: the program's default options, the image's colour mode
  // and size, then every option given. A greyscale image always takes SM_H1V1, as the options
  // dialog does.
  void Apply(const CDib& dib, CWavImg& settings) const;

  // Lays the options over these settings' sample mode, block size, wavelet, schema, precisions
  // and keep instead of the program's defaults, none of them counted as given: a search starts
  // from them and may move them all. For callers with settings of their own (the batch window);
  // the command line has no such option.
  void SetStart(const CWavImg& settings) { m_start = settings; }

  // --optimize: search the settings not given (a flag, without value).
  void SetOptimize() { m_bOptimize = true; }
  // info --check: the stream of every file is checked whole as well (a flag, without value).
  void SetCheck() { m_bCheck = true; }
  bool IsCheck() const { return m_bCheck; }
  // What the encoder is asked for: the target given, if any, --optimize, and as fixed every
  // knob an option set.
  ENCODE_GOAL GetGoal() const;

  // The bounds images are read within: the default pixel limit, or --max-pixels; a refusal over
  // it names the option.
  CImageLimits GetImageLimits() const;

  // Names used on the command line and in reports.
  static const char* SampleName(int nSampleMode);
  static const char* WaveletName(int nWavelet);
  static const char* SchemaName(int nSchema);
  static const char* ColorModeName(int nColorMode);
  static const char* TuneName(int nTune);

 private:
  int BlockSize() const;

  std::optional<CWavImg> m_start;
  std::optional<int> m_nSampleMode;
  std::optional<int> m_nBlockSize;
  std::optional<int> m_nWavelet;
  std::optional<int> m_nSchema;
  std::vector<float> m_keep;            // 1 value: channel 0 only; 3 values: every channel
  std::optional<int> m_nBitsRow[2];     // bits for every subband of precision row 0 / 1
  std::vector<int> m_stepsRow[2];       // 1 value for every subband, or one per subband
  std::optional<double> m_fTargetSize;  // bytes
  std::optional<double> m_fTargetPsnr;  // dB
  std::optional<double> m_fTargetSsim;  // luma SSIM, 0 to 1
  int m_nTune = TUNE_BALANCED;
  std::optional<std::uint64_t> m_nMaxPixels;
  bool m_bOptimize = false;
  bool m_bCheck = false;
};
