// codec/enc/CEncoder.cpp: the compression a user asked for, on a copy of the original.
#include "codec/enc/CEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "codec/enc/CKeepSearch.h"
#include "codec/enc/CPerceptSearch.h"
#include "codec/enc/CSettingsSearch.h"
#include "image/CSsim.h"

namespace {

// snprintf cuts the text to 255 characters.
std::string Format(const char* pFormat, double f1, double f2) {
  char text[256];
  std::snprintf(text, sizeof(text), pFormat, f1, f2);
  return text;
}

}  // namespace

CEncoder::CEncoder(const CDib* pOriginal, const CWavImg& settings, const ENCODE_GOAL& goal)
    : m_pOriginal(pOriginal), m_settings(settings), m_goal(goal) {}

CEncoder::~CEncoder() = default;

ondrel_status CEncoder::CompressAsGiven(const ProgressFn& progress, double fBase, double fSpan) {
  // The copy is compressed in place, so after Compress it holds what the decoder makes of the
  // stream.
  auto pRecon = std::make_unique<CDib>();
  *pRecon = *m_pOriginal;
  // A copy that could not get its memory is left empty.
  if (pRecon->GetImageSize() != m_pOriginal->GetImageSize()) {
    m_strMessage = "Not enough memory to compress the image.";
    return ONDREL_ERR_OUT_OF_MEMORY;
  }
  auto pComp = std::make_unique<CWvtComp>(pRecon.get(), m_settings);
  bool bCancelled = false;
  // Maps the compressor's 0 to 1 onto fBase to fBase + fSpan; with 0.0, 0.1 and fDone 0.5 the user
  // sees 0.05. A false reply sets bCancelled, so a cancel is not taken for a failure.
  pComp->SetProgressHook([&](double fDone) {
    if (!progress || progress(fBase + fSpan * fDone)) return true;
    bCancelled = true;
    return false;
  });
  const DWORD nSize = pComp->Compress();
  // The hook refers to this call's locals, and the compressor outlives the call. So the hook is
  // cleared and the image detached before it is kept.
  pComp->SetProgressHook({});
  pComp->SetDib(nullptr);
  // A cancel is checked before the size, so it is never reported as a compression failure.
  if (bCancelled) return ONDREL_ERR_CANCELLED;
  if (nSize == 0) {
    // The compressor's own words (the entropy coder's, want of memory, too large an image).
    const ondrel_status status =
        pComp->GetStatus() != ONDREL_OK ? pComp->GetStatus() : ONDREL_ERR_INVALID_ARGUMENT;
    m_strMessage =
        pComp->GetMessage().empty() ? "The image could not be compressed." : pComp->GetMessage();
    return status;
  }
  m_fPsnr = m_pOriginal->GetPsnr(*pRecon);
  m_pComp = std::move(pComp);
  m_pRecon = std::move(pRecon);
  return ONDREL_OK;
}

ondrel_status CEncoder::Run(const ProgressFn& progress) {
  // Every earlier outcome is cleared, so an early return leaves nothing from a previous Run.
  m_pComp.reset();
  m_pRecon.reset();
  m_fPsnr = 0.0;
  m_fSsim = -1.0;
  m_fNearest = 0.0;
  m_strMessage.clear();
  if (!m_pOriginal || m_pOriginal->GetColorMode() == CM_NONE) {
    m_strMessage = "There is no image to compress.";
    return ONDREL_ERR_INVALID_ARGUMENT;
  }
  CWavImg image;
  image.SetImage(*m_pOriginal);
  // The settings must be runnable, have the scan flag set, and match the image's colour mode,
  // width and height.
  if (!m_settings.IsRunnable() || !m_settings.m_bScanRange ||
      m_settings.m_nColorMode != image.m_nColorMode || m_settings.m_nWidth != image.m_nWidth ||
      m_settings.m_nHeight != image.m_nHeight) {
    m_strMessage = "These settings do not describe the image to compress.";
    return ONDREL_ERR_INVALID_ARGUMENT;
  }
  if ((m_goal.nKind != GOAL_SETTINGS && m_goal.nKind != GOAL_SIZE && m_goal.nKind != GOAL_PSNR &&
       m_goal.nKind != GOAL_SSIM) ||
      (m_goal.nTune != TUNE_BALANCED && m_goal.nTune != TUNE_PSNR && m_goal.nTune != TUNE_SSIM)) {
    m_strMessage = "This kind of compression is not available.";
    return ONDREL_ERR_UNSUPPORTED;
  }
  // isfinite rejects NaN and infinity, and a target of zero or below is refused for every goal
  // that has one.
  if (m_goal.nKind != GOAL_SETTINGS && !(std::isfinite(m_goal.fTarget) && m_goal.fTarget > 0.0)) {
    m_strMessage =
        m_goal.nKind == GOAL_SIZE   ? "The target file size must be a positive number of bytes."
        : m_goal.nKind == GOAL_PSNR ? "The target PSNR must be a positive number of dB."
                                    : "The target SSIM must be a number above 0 and below 1.";
    return ONDREL_ERR_INVALID_ARGUMENT;
  }
  // An SSIM of 1 or more cannot be reached, so it is refused before any work starts.
  if (m_goal.nKind == GOAL_SSIM && !(m_goal.fTarget < 1.0)) {
    m_strMessage = "The target SSIM must be a number above 0 and below 1.";
    return ONDREL_ERR_INVALID_ARGUMENT;
  }
  // The caller can cancel before the first compression.
  if (progress && !progress(0.0)) return ONDREL_ERR_CANCELLED;
  try {
    // Examples of the choice: GOAL_SIZE with TUNE_BALANCED and free precisions runs the percept
    // search; GOAL_SIZE with TUNE_PSNR runs the settings search; GOAL_SSIM with FIX_PRECISION runs
    // the keep search.
    if (m_goal.nKind == GOAL_SETTINGS && !m_goal.bOptimize)
      return CompressAsGiven(progress, 0.0, 1.0);
    if (!m_goal.bOptimize) return RunKeepSearch(progress);
    // The precisions fixed leave the keep share as the only knob: the PSNR search moves it for a
    // size or a PSNR; for an SSIM it is the keep search's.
    const bool bStepsFixed = (m_goal.nFixed & FIX_PRECISION) != 0;
    if (m_goal.nKind == GOAL_SSIM && bStepsFixed) return RunKeepSearch(progress);
    if (m_goal.nKind != GOAL_SSIM && (m_goal.nTune == TUNE_PSNR || bStepsFixed))
      return RunSettingsSearch(progress);
    return RunPerceptSearch(progress);
  } catch (const std::bad_alloc&) {
    m_pComp.reset();
    m_pRecon.reset();
    m_strMessage = "Not enough memory to compress the image.";
    return ONDREL_ERR_OUT_OF_MEMORY;
  }
}

double CEncoder::GetBitsPerPixel(double fBytes, int nWidth, int nHeight) {
  const double fPixels = static_cast<double>(nWidth) * static_cast<double>(nHeight);
  // For example, 30000 bytes on 400 by 300 pixels give 8 × 30000 / 120000 = 2.0 bits per pixel.
  return fPixels > 0.0 ? 8.0 * fBytes / fPixels : 0.0;
}

double CEncoder::GetSsim() {
  // SSIM is measured once. A failed measurement is stored as 0, so it is not retried, and an
  // unmeasured -1 reads as 0.
  if (m_fSsim < 0.0 && m_pRecon && m_pOriginal &&
      !CSsim::Compare(*m_pOriginal, *m_pRecon, &m_fSsim, nullptr))
    m_fSsim = 0.0;
  return std::max(0.0, m_fSsim);
}

ondrel_status CEncoder::CompressGiven(const ProgressFn& progress, GIVEN* pGiven) {
  // With a target there is no given file; pGiven stays empty, and callers take that as the sign
  // that a target exists.
  if (m_goal.nKind != GOAL_SETTINGS) return ONDREL_OK;
  const ondrel_status nResult = CompressAsGiven(progress, 0.0, GIVEN_SHARE);
  if (nResult != ONDREL_OK) return nResult;
  pGiven->pComp = std::move(m_pComp);
  pGiven->pRecon = std::move(m_pRecon);
  pGiven->fPsnr = m_fPsnr;
  return ONDREL_OK;
}

void CEncoder::TakeGiven(GIVEN* pGiven) {
  m_pComp = std::move(pGiven->pComp);
  m_pRecon = std::move(pGiven->pRecon);
  m_fPsnr = pGiven->fPsnr;
}

ondrel_status CEncoder::RunKeepSearch(const ProgressFn& progress) {
  CKeepSearch search(m_pOriginal, m_settings, m_goal.nKind, m_goal.fTarget);
  const ondrel_status result = search.Run(progress);
  return TakeResult(result, search.TakeCompressor(), search.TakeReconstruction(), search.GetPsnr(),
                    search.GetNearest());
}

ondrel_status CEncoder::RunSettingsSearch(const ProgressFn& progress) {
  // Without a target the search keeps the size of the file the settings make, and that file
  // stays the answer unless the search beats its PSNR.
  GIVEN given;
  const ondrel_status nGiven = CompressGiven(progress, &given);
  if (nGiven != ONDREL_OK) return nGiven;
  // With a given file the search aims at that file's size. For example, a 52000-byte file becomes
  // a search for the best PSNR within 52000 bytes.
  const bool bSize = given.pComp || m_goal.nKind == GOAL_SIZE;
  const double fTarget = given.pComp ? given.pComp->GetFileSize() : m_goal.fTarget;
  const double fBase = given.pComp ? GIVEN_SHARE : 0.0;
  CSettingsSearch search(m_pOriginal, m_settings, m_goal.nFixed, bSize, fTarget);
  const ondrel_status result = search.Run(
      [&](double fDone) { return !progress || progress(fBase + (1.0 - fBase) * fDone); });
  // The given file wins when the search cannot reach its size, or reaches no higher PSNR (a tie
  // included).
  if (given.pComp && (result == ONDREL_ERR_UNREACHABLE ||
                      (result == ONDREL_OK && search.GetPsnr() <= given.fPsnr))) {
    TakeGiven(&given);
    return ONDREL_OK;
  }
  return TakeResult(result, search.TakeCompressor(), search.TakeReconstruction(), search.GetPsnr(),
                    search.GetNearest());
}

ondrel_status CEncoder::RunPerceptSearch(const ProgressFn& progress) {
  // Without a target the search keeps the size of the file the settings make, and that file
  // stays the answer unless the search beats its score.
  GIVEN given;
  const ondrel_status nGiven = CompressGiven(progress, &given);
  if (nGiven != ONDREL_OK) return nGiven;
  // A given file turns any goal into its size.
  const int nGoal = given.pComp ? GOAL_SIZE : m_goal.nKind;
  const double fTarget = given.pComp ? given.pComp->GetFileSize() : m_goal.fTarget;
  const double fBase = given.pComp ? GIVEN_SHARE : 0.0;
  CPerceptSearch search(m_pOriginal, m_settings, m_goal.nFixed, nGoal, fTarget, m_goal.nTune);
  const ondrel_status result = search.Run(
      [&](double fDone) { return !progress || progress(fBase + (1.0 - fBase) * fDone); });
  if (given.pComp && (result == ONDREL_ERR_UNREACHABLE || result == ONDREL_OK)) {
    double fGivenSsim = 0.0;
    // An SSIM that could not be measured counts as 0, so the given file is scored as low as it can
    // be.
    if (!CSsim::Compare(*m_pOriginal, *given.pRecon, &fGivenSsim, nullptr)) fGivenSsim = 0.0;
    const TUNING tuning = TUNING::Of(m_goal.nTune);
    if (result == ONDREL_ERR_UNREACHABLE ||
        search.GetScore() <= tuning.Score(given.fPsnr, fGivenSsim)) {
      TakeGiven(&given);
      // Stores the SSIM just measured, so GetSsim does not measure it again.
      m_fSsim = fGivenSsim;
      return ONDREL_OK;
    }
  }
  return TakeResult(result, search.TakeCompressor(), search.TakeReconstruction(), search.GetPsnr(),
                    search.GetNearest());
}

ondrel_status CEncoder::TakeResult(ondrel_status nResult, std::unique_ptr<CWvtComp> pComp,
                                   std::unique_ptr<CDib> pRecon, double fPsnr, double fNearest) {
  switch (nResult) {
    case ONDREL_OK:
      // An OK without both results falls through to the failure message and ends as out of memory.
      if (!pComp || !pRecon) break;
      // The keep shares are not in a .let file; the compressor reports the ones it used.
      m_pComp = std::move(pComp);
      m_pRecon = std::move(pRecon);
      m_fPsnr = fPsnr;
      return ONDREL_OK;
    case ONDREL_ERR_UNREACHABLE:
      m_fNearest = fNearest;
      if (m_goal.nKind == GOAL_SIZE) {
        // The nearest size is rounded up to whole bytes: 1234.2 becomes 1235, the size the message
        // and GetNearest report.
        m_fNearest = std::ceil(fNearest);
        m_strMessage = Format(
            "The smallest file these settings can make is %.0f bytes, larger than the target of "
            "%.0f bytes.",
            m_fNearest, m_goal.fTarget);
      } else if (m_goal.nKind == GOAL_SSIM) {
        m_strMessage =
            Format("The highest SSIM these settings can reach is %.4f, below the target of %.4f.",
                   fNearest, m_goal.fTarget);
      } else {
        m_strMessage = Format(
            "The highest PSNR these settings can reach is %.2f dB, below the target of %.2f dB.",
            fNearest, m_goal.fTarget);
      }
      return ONDREL_ERR_UNREACHABLE;
    case ONDREL_ERR_CANCELLED:
      return ONDREL_ERR_CANCELLED;
    default:
      break;
  }
  // The search's own status; it fails only where its memory or its deflates gave out.
  m_strMessage = nResult == ONDREL_ERR_OUT_OF_MEMORY ? "Not enough memory to compress the image."
                                                     : "The image could not be compressed.";
  // An OK that arrives here carried no results, so it is reported as a failure.
  return nResult == ONDREL_OK ? ONDREL_ERR_OUT_OF_MEMORY : nResult;
}
