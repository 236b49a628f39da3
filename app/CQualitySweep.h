// app/CQualitySweep.h: the options dialog's work that needs the encoder: the quality chart's
// sweep of the keep percentage over the whole image, the settings at a keep the chart offers,
// and Preview toward a target on the sample. GUI-free, so windows ask it rather than include an
// encoder; every call may run on a worker thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codec/CWavImg.h"
#include "codec/enc/EncodeGoal.h"
#include "image/CDib.h"
#include "platform/Types.h"

struct CHART_POINT {
  int nKeep = 0;        // keep of the first channel, tenths of a percent (1 ... 1000)
  double fPsnr = 0.0;   // GetPsnr's convention: -1.0 for a reconstruction equal to the image
  DWORD nFileSize = 0;  // bytes of the whole .let file
};

class CQualitySweep {
 public:
  // Told the share done (0.0 to 1.0); returns false to stop.
  using ProgressFn = std::function<bool(double fDone)>;

  // The keeps the chart sweeps (tenths of a percent), ascending, nCurrent among them.
  static std::vector<int> SweepKeeps(int nCurrent);
  // The settings at a keep of nKeep tenths of a percent for the first channel. The colour
  // channels keep their ratio to it by the rule the keep search uses for a target
  // (CKeepSearch::WithKeep), and every keep is then rounded to the tenths the dialog's controls
  // hold (half up, 1 ... 1000), so a point chosen on the chart is exactly what Compress uses.
  static CWavImg SettingsAt(const CWavImg& settings, int nKeep);
  // Compresses the original at every keep. False when progress asked to stop; points then
  // holds the compressions done so far. A keep the codec cannot compress with leaves no point.
  static bool Sweep(const CDib& original, const CWavImg& settings, const std::vector<int>& keeps,
                    const ProgressFn& progress, std::vector<CHART_POINT>& points);

  // Preview toward a target or with the settings searched, on the sample.
  struct SAMPLE_RESULT {
    bool bOk = false;
    bool bCancelled = false;
    std::unique_ptr<CDib> pRecon;  // bOk: the sample's reconstruction
    double fPsnr = -1.0;           // bOk: its PSNR
    double fRatio = 0.0;           // bOk: the stream's size over the sample's pixel bytes
    std::string strMessage;        // otherwise: why, naming the nearest value for a target
  };
  static SAMPLE_RESULT CompressSample(const CDib& sample, const CWavImg& settings,
                                      const ENCODE_GOAL& goal, const ProgressFn& progress);
};
