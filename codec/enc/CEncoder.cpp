// codec/enc/CEncoder.cpp: the compression a user asked for, on a copy of the original.
#include "codec/enc/CEncoder.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "codec/enc/CKeepSearch.h"
#include "codec/enc/CSettingsSearch.h"

namespace {

std::string Format(const char* pFormat, double f1, double f2) {
  char text[256];
  std::snprintf(text, sizeof(text), pFormat, f1, f2);
  return text;
}

}  // namespace

CEncoder::CEncoder(const CDib* pOriginal, const CWavImg& settings, const ENCODE_GOAL& goal)
    : m_pOriginal(pOriginal), m_settings(settings), m_goal(goal) {}

CEncoder::~CEncoder() = default;

EEncodeResult CEncoder::CompressAsGiven(const ProgressFn& progress, double fBase, double fSpan) {
  auto pRecon = std::make_unique<CDib>();
  *pRecon = *m_pOriginal;
  if (pRecon->GetImageSize() != m_pOriginal->GetImageSize()) throw std::bad_alloc();
  auto pComp = std::make_unique<CWvtComp>(pRecon.get(), m_settings);
  bool bCancelled = false;
  pComp->SetProgressHook([&](double fDone) {
    if (!progress || progress(fBase + fSpan * fDone)) return true;
    bCancelled = true;
    return false;
  });
  const DWORD nSize = pComp->Compress();
  pComp->SetProgressHook({});
  pComp->SetDib(nullptr);
  if (bCancelled) return EEncodeResult::cancelled;
  if (nSize == 0) {
    m_strMessage = "The image could not be compressed: not enough memory.";
    return EEncodeResult::failed;
  }
  m_fPsnr = m_pOriginal->GetPsnr(*pRecon);
  m_pComp = std::move(pComp);
  m_pRecon = std::move(pRecon);
  return EEncodeResult::ok;
}

EEncodeResult CEncoder::Run(const ProgressFn& progress) {
  m_pComp.reset();
  m_pRecon.reset();
  m_fPsnr = 0.0;
  m_fNearest = 0.0;
  m_strMessage.clear();
  if (!m_pOriginal || m_pOriginal->GetColorMode() == CM_NONE) {
    m_strMessage = "There is no image to compress.";
    return EEncodeResult::failed;
  }
  CWavImg image;
  image.SetImage(*m_pOriginal);
  if (!m_settings.IsRunnable() || !m_settings.m_bScanRange || m_settings.m_nColorMode != image.m_nColorMode ||
      m_settings.m_nWidth != image.m_nWidth || m_settings.m_nHeight != image.m_nHeight) {
    m_strMessage = "These settings do not describe the image to compress.";
    return EEncodeResult::failed;
  }
  if (m_goal.nKind != GOAL_SETTINGS && m_goal.nKind != GOAL_SIZE && m_goal.nKind != GOAL_PSNR) {
    m_strMessage = "This kind of compression is not available.";
    return EEncodeResult::failed;
  }
  if (m_goal.nKind != GOAL_SETTINGS && !(std::isfinite(m_goal.fTarget) && m_goal.fTarget > 0.0)) {
    m_strMessage = m_goal.nKind == GOAL_SIZE ? "The target file size must be a positive number of bytes."
                                             : "The target PSNR must be a positive number of dB.";
    return EEncodeResult::failed;
  }
  if (progress && !progress(0.0)) return EEncodeResult::cancelled;
  try {
    if (m_goal.nKind == GOAL_SETTINGS && !m_goal.bOptimize) return CompressAsGiven(progress, 0.0, 1.0);
    if (!m_goal.bOptimize) return RunKeepSearch(progress);
    return RunSettingsSearch(progress);
  } catch (const std::bad_alloc&) {
    m_pComp.reset();
    m_pRecon.reset();
    m_strMessage = "Not enough memory to compress the image.";
    return EEncodeResult::failed;
  }
}

double CEncoder::GetBitsPerPixel(double fBytes, int nWidth, int nHeight) {
  const double fPixels = static_cast<double>(nWidth) * static_cast<double>(nHeight);
  return fPixels > 0.0 ? 8.0 * fBytes / fPixels : 0.0;
}

EEncodeResult CEncoder::RunKeepSearch(const ProgressFn& progress) {
  const bool bSize = m_goal.nKind == GOAL_SIZE;
  CKeepSearch search(m_pOriginal, m_settings, bSize, m_goal.fTarget);
  const ondrel_status result = search.Run(progress);
  return TakeResult(static_cast<int>(result), search.TakeCompressor(), search.TakeReconstruction(), search.GetPsnr(),
                    search.GetNearest());
}

EEncodeResult CEncoder::RunSettingsSearch(const ProgressFn& progress) {
  bool bSize = m_goal.nKind == GOAL_SIZE;
  double fTarget = m_goal.fTarget;
  // Without a target the search keeps the size of the file the settings make, and that file
  // stays the answer unless the search beats its PSNR.
  std::unique_ptr<CWvtComp> pGiven;
  std::unique_ptr<CDib> pGivenRecon;
  double fGivenPsnr = 0.0;
  constexpr double GIVEN_SHARE = 0.1;
  if (m_goal.nKind == GOAL_SETTINGS) {
    const EEncodeResult given = CompressAsGiven(progress, 0.0, GIVEN_SHARE);
    if (given != EEncodeResult::ok) return given;
    pGiven = std::move(m_pComp);
    pGivenRecon = std::move(m_pRecon);
    fGivenPsnr = m_fPsnr;
    bSize = true;
    fTarget = pGiven->GetFileSize();
  }
  const double fBase = pGiven ? GIVEN_SHARE : 0.0;
  CSettingsSearch search(m_pOriginal, m_settings, m_goal.nFixed, bSize, fTarget);
  const ondrel_status result = search.Run([&](double fDone) {
    return !progress || progress(fBase + (1.0 - fBase) * fDone);
  });
  if (pGiven && (result == ONDREL_ERR_UNREACHABLE ||
                 (result == ONDREL_OK && search.GetPsnr() <= fGivenPsnr))) {
    m_pComp = std::move(pGiven);
    m_pRecon = std::move(pGivenRecon);
    m_fPsnr = fGivenPsnr;
    return EEncodeResult::ok;
  }
  return TakeResult(static_cast<int>(result), search.TakeCompressor(), search.TakeReconstruction(), search.GetPsnr(),
                    search.GetNearest());
}

EEncodeResult CEncoder::TakeResult(int nResult, std::unique_ptr<CWvtComp> pComp,
                                   std::unique_ptr<CDib> pRecon, double fPsnr, double fNearest) {
  switch (static_cast<ondrel_status>(nResult)) {
    case ONDREL_OK:
      if (!pComp || !pRecon) break;
      // The keep shares are not in a .let file; the compressor reports the ones it used.
      m_pComp = std::move(pComp);
      m_pRecon = std::move(pRecon);
      m_fPsnr = fPsnr;
      return EEncodeResult::ok;
    case ONDREL_ERR_UNREACHABLE:
      m_fNearest = fNearest;
      if (m_goal.nKind == GOAL_SIZE) {
        m_fNearest = std::ceil(fNearest);
        m_strMessage = Format("The smallest file these settings can make is %.0f bytes, larger than the target of %.0f bytes.",
                              m_fNearest, m_goal.fTarget);
      } else {
        m_strMessage = Format("The highest PSNR these settings can reach is %.2f dB, below the target of %.2f dB.",
                              fNearest, m_goal.fTarget);
      }
      return EEncodeResult::unreachable;
    case ONDREL_ERR_CANCELLED:
      return EEncodeResult::cancelled;
    default:
      break;
  }
  m_strMessage = "The image could not be compressed.";
  return EEncodeResult::failed;
}
