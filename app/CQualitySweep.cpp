// app/CQualitySweep.cpp: the sweep and the sample's search, through the encoder.
#include "app/CQualitySweep.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "codec/enc/CEncoder.h"
#include "codec/enc/CKeepSearch.h"

namespace {

constexpr int kKeepMin = 1;
constexpr int kKeepMax = 1000;
// Denser where quality changes fastest, at small keeps.
constexpr int kSweep[] = {5, 10, 20, 40, 70, 100, 150, 250, 400, 600, 1000};

}  // namespace

std::vector<int> CQualitySweep::SweepKeeps(int nCurrent) {
  std::vector<int> keeps(std::begin(kSweep), std::end(kSweep));
  keeps.push_back(std::clamp(nCurrent, kKeepMin, kKeepMax));
  std::sort(keeps.begin(), keeps.end());
  keeps.erase(std::unique(keeps.begin(), keeps.end()), keeps.end());
  return keeps;
}

CWavImg CQualitySweep::SettingsAt(const CWavImg& settings, int nKeep) {
  CWavImg w = CKeepSearch::WithKeep(settings, nKeep / 10.0);
  // The dialog's rounding of a keep to its controls (keep x 10, half up); the small allowance
  // keeps a product that is a whole number of half tenths in exact arithmetic from rounding
  // down for a float's last bit.
  for (int ch = 0; ch < MAX_CHANNELS; ++ch) {
    const int nTenths = static_cast<int>(std::floor(w.m_fKeep[ch] * 10.0 + 0.5 + 1e-6));
    w.m_fKeep[ch] = static_cast<float>(std::clamp(nTenths, kKeepMin, kKeepMax)) / 10.0f;
  }
  return w;
}

bool CQualitySweep::Sweep(const CDib& original, const CWavImg& settings,
                          const std::vector<int>& keeps, const ProgressFn& progress,
                          std::vector<CHART_POINT>& points) {
  points.clear();
  const double fCount = static_cast<double>(keeps.size());
  for (std::size_t i = 0; i < keeps.size(); ++i) {
    CEncoder encoder(&original, SettingsAt(settings, keeps[i]), ENCODE_GOAL());
    const double fBase = static_cast<double>(i) / fCount;
    const ondrel_status nResult =
        encoder.Run([&](double f) { return !progress || progress(fBase + f / fCount); });
    if (nResult == ONDREL_ERR_CANCELLED) return false;
    if (nResult != ONDREL_OK || !encoder.GetCompressor()) continue;
    points.push_back({keeps[i], encoder.GetPsnr(), encoder.GetCompressor()->GetFileSize()});
  }
  return !progress || progress(1.0);
}

CQualitySweep::SAMPLE_RESULT CQualitySweep::CompressSample(const CDib& sample,
                                                           const CWavImg& settings,
                                                           const ENCODE_GOAL& goal,
                                                           const ProgressFn& progress) {
  SAMPLE_RESULT result;
  CEncoder encoder(&sample, settings, goal);
  const ondrel_status nResult = encoder.Run(progress);
  result.bCancelled = nResult == ONDREL_ERR_CANCELLED;
  result.bOk = nResult == ONDREL_OK;
  if (result.bOk) {
    result.pRecon = encoder.TakeReconstruction();
    result.fPsnr = encoder.GetPsnr();
    result.fRatio = encoder.GetCompressor() ? encoder.GetCompressor()->GetRatio() : 0.0;
  } else {
    result.strMessage = encoder.GetMessage();
  }
  return result;
}
