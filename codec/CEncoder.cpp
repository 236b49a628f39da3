// codec/CEncoder.cpp: the compression a user asked for, on a copy of the original.
#include "codec/CEncoder.h"

#include <new>

CEncoder::CEncoder(const CDib* pOriginal, const CWavImg& settings, const ENCODE_GOAL& goal)
    : m_pOriginal(pOriginal), m_settings(settings), m_goal(goal) {}

CEncoder::~CEncoder() = default;

// Results of an earlier run are cleared first, so a failure or cancellation never leaves an old
// compression or PSNR behind.
EEncodeResult CEncoder::Run(const ProgressFn& progress) {
  m_pComp.reset();
  m_pRecon.reset();
  m_fPsnr = 0.0;
  m_fNearest = 0.0;
  m_strMessage.clear();
  if (!m_pOriginal) {
    m_strMessage = "There is no image to compress.";
    return EEncodeResult::failed;
  }
  // A progress callback that answers false cancels before any work is done.
  if (progress && !progress(0.0)) return EEncodeResult::cancelled;
  if (m_goal.nKind != GOAL_SETTINGS || m_goal.bOptimize) {
    m_strMessage = "This kind of compression is not available.";
    return EEncodeResult::failed;
  }
  try {
    // Compression runs on a copy, so the original stays untouched for the PSNR comparison below.
    auto pRecon = std::make_unique<CDib>();
    *pRecon = *m_pOriginal;
    auto pComp = std::make_unique<CWvtComp>(pRecon.get(), m_settings);
    if (pComp->Compress() == 0) {
      m_strMessage = "The image could not be compressed.";
      return EEncodeResult::failed;
    }
    pComp->SetDib(nullptr);
    // Cancelling at this point discards the finished compression, because the results are kept
    // only on success.
    if (progress && !progress(1.0)) return EEncodeResult::cancelled;
    m_fPsnr = m_pOriginal->GetPsnr(*pRecon);
    m_pComp = std::move(pComp);
    m_pRecon = std::move(pRecon);
    return EEncodeResult::ok;
  } catch (const std::bad_alloc&) {
    m_strMessage = "Not enough memory to compress the image.";
    return EEncodeResult::failed;
  }
}
