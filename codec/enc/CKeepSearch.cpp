// codec/enc/CKeepSearch.cpp: the keep share for a target, by whole compressions.
#include "codec/enc/CKeepSearch.h"

#include <algorithm>
#include <cmath>

#include "codec/enc/CRateSearch.h"
#include "codec/enc/EncodeGoal.h"
#include "codec/enc/Tuning.h"
#include "image/CSsim.h"

namespace {

// Caps the compressions the rate search may run, and splits the progress between them.
constexpr int MAX_EVALS = 18;
// A size is close enough within this share; a PSNR within these dB.
constexpr double SIZE_CLOSE = 0.004;
constexpr double PSNR_CLOSE = 0.02;
// An SSIM goal is walked in decibels (SsimDb), which move with the keep share as steadily as a
// PSNR does.
constexpr double SSIM_DB_CLOSE = 0.02;

}  // namespace

CKeepSearch::CKeepSearch(const CDib* pOriginal, const CWavImg& settings, int nGoal, double fTarget)
    : m_pOriginal(pOriginal), m_settings(settings), m_nGoal(nGoal), m_fTarget(fTarget) {}

CWavImg CKeepSearch::WithKeep(const CWavImg& settings, double fKeep) {
  CWavImg result = settings;
  const double fLuma = settings.m_fKeep[0];
  // Keep shares are percentages capped at 100, the luma one and each scaled chroma one alike.
  result.m_fKeep[0] = static_cast<float>(std::min(100.0, fKeep));
  for (int ch = 1; ch < MAX_CHANNELS; ++ch) {
    // Each chroma keep keeps its ratio to the luma keep: luma 10, chroma 5 and fKeep 40 give
    // chroma 20. A luma keep of 0 makes every chroma keep equal fKeep.
    const double fRatio = fLuma > 0.0 ? settings.m_fKeep[ch] / fLuma : 1.0;
    result.m_fKeep[ch] = static_cast<float>(std::min(100.0, fKeep * fRatio));
  }
  return result;
}

bool CKeepSearch::Compress(const CWavImg& settings, std::unique_ptr<CWvtComp>& pComp,
                           std::unique_ptr<CDib>& pRecon, bool& bCancelled) {
  bCancelled = false;
  // Each candidate compresses a fresh copy, which becomes its reconstruction.
  pRecon = std::make_unique<CDib>();
  *pRecon = *m_pOriginal;
  pComp = std::make_unique<CWvtComp>(pRecon.get(), settings);
  pComp->SetProgressHook([&](double fDone) {
    if (!m_hook || m_hook(fDone)) return true;
    bCancelled = true;
    return false;
  });
  const bool bOk = pComp->Compress() != 0;
  // Compress reports every failure with a status; should one come without, a failure must
  // still not read as success, and memory is what a valid image and settings can lack.
  if (!bOk)
    m_nFailure = pComp->GetStatus() != ONDREL_OK ? pComp->GetStatus() : ONDREL_ERR_OUT_OF_MEMORY;
  // The hook refers to bCancelled, which belongs to the caller, so it is cleared before the
  // compressor outlives the call.
  pComp->SetProgressHook({});
  pComp->SetDib(nullptr);
  return bOk;
}

ondrel_status CKeepSearch::Run(const ProgressFn& progress) {
  // q runs from 0 to 1 on a logarithmic scale of the keep share: q = 0 is MIN_KEEP, q = 1 is 100,
  // and q = 0.5 is about 0.316 percent.
  const double fSpan = std::log(100.0 / MIN_KEEP);
  auto keepOf = [&](double q) { return MIN_KEEP * std::exp(q * fSpan); };
  bool bCancelled = false;
  int nEval = 0;
  auto eval = [&](double q, double& fValue) {
    // Evaluation k reports from k/18 to (k+1)/18, starting no later than 0.9; the final
    // compression takes 0.9 to 1.
    const double fBase = std::min(0.9, nEval / static_cast<double>(MAX_EVALS));
    m_hook = [&](double fDone) { return !progress || progress(fBase + fDone / MAX_EVALS); };
    ++nEval;
    std::unique_ptr<CWvtComp> pComp;
    std::unique_ptr<CDib> pRecon;
    if (!Compress(WithKeep(m_settings, keepOf(q)), pComp, pRecon, bCancelled)) return false;
    if (m_nGoal == GOAL_SIZE) {
      fValue = static_cast<double>(pComp->GetFileSize());
    } else if (m_nGoal == GOAL_PSNR) {
      fValue = m_pOriginal->GetPsnr(*pRecon);
    } else {
      double fSsim = 0.0;
      if (!CSsim::Compare(*m_pOriginal, *pRecon, &fSsim, nullptr)) {
        // A failed SSIM measurement is reported as want of memory.
        m_nFailure = ONDREL_ERR_OUT_OF_MEMORY;
        return false;
      }
      fValue = SsimDb(fSsim);
    }
    return true;
  };
  // The search starts from the given luma keep. 100 gives q = 1, and a keep at or below MIN_KEEP
  // gives q = 0.
  const double fGuess = std::clamp(
      std::log(std::max(static_cast<double>(m_settings.m_fKeep[0]), MIN_KEEP) / MIN_KEEP) / fSpan,
      0.0, 1.0);
  const bool bSize = m_nGoal == GOAL_SIZE;
  const double fTarget = m_nGoal == GOAL_SSIM ? SsimDb(m_fTarget) : m_fTarget;
  CRateSearch search(bSize, fTarget,
                     bSize                  ? SIZE_CLOSE
                     : m_nGoal == GOAL_PSNR ? PSNR_CLOSE
                                            : SSIM_DB_CLOSE,
                     MAX_EVALS);
  const ondrel_status result = search.Run(eval, fGuess);
  // A false from eval can reach here as a cancel; bCancelled tells a user's cancel from a
  // compressor failure.
  if (result == ONDREL_ERR_CANCELLED) return bCancelled ? ONDREL_ERR_CANCELLED : m_nFailure;
  if (result == ONDREL_ERR_UNREACHABLE) {
    m_fNearest = search.GetNearest().fValue;
    // The nearest value was found in decibels and is reported as an SSIM.
    if (m_nGoal == GOAL_SSIM) m_fNearest = SsimOfDb(m_fNearest);
    return ONDREL_ERR_UNREACHABLE;
  }
  m_hook = [&](double fDone) { return !progress || progress(0.9 + 0.1 * fDone); };
  // Evaluations keep nothing, so the chosen q is compressed again to produce the file.
  if (!Compress(WithKeep(m_settings, keepOf(search.GetBest().q)), m_pComp, m_pRecon, bCancelled)) {
    m_pComp.reset();
    m_pRecon.reset();
    return bCancelled ? ONDREL_ERR_CANCELLED : m_nFailure;
  }
  // The PSNR is reported whatever the goal was.
  m_fPsnr = m_pOriginal->GetPsnr(*m_pRecon);
  return ONDREL_OK;
}
