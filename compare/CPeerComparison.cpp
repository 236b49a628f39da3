// compare/CPeerComparison.cpp: the search, the decode and the measures of one format.
#include "compare/CPeerComparison.h"

#include <cmath>

#include "compare/CJp2Peer.h"
#include "compare/CSizeSearch.h"
#include "image/CSsim.h"

// Finds one format's largest file of the original within the budget, decodes it again and measures
// it, filling a PEER_RESULT whose status is failed until every step succeeds. CSizeSearch drives
// the codec's Encode through a callback that first reports progress, with the search taking up to
// 0.9 of the bar and the decode and measures the rest. A false from the progress function at
// either point ends the run as cancelled, while an encode failure leaves its message in strError
// and the status failed. Each early return leaves the fields filled so far.
PEER_RESULT CPeerComparison::Run(const CDib& original, EPeerFormat nFormat, std::uint64_t nBudget,
                                 const ProgressFn& progress, int nThreads) {
  PEER_RESULT result;
  result.nFormat = nFormat;
  result.nBudget = nBudget;
  std::unique_ptr<CPeerCodec> pCodec = CPeerCodec::Make(nFormat);
  // The cast holds because Make returns a CJp2Peer for jp2.
  if (nFormat == EPeerFormat::jp2) static_cast<CJp2Peer*>(pCodec.get())->SetThreads(nThreads);
  if (!CPeerCodec::IsEncodable(original)) {
    result.strError = std::string(pCodec->GetName()) +
                      " is compared on 24-bit colour and 8-bit greyscale images only";
    return result;
  }

  // A bisection over the knob's range takes about log2 of it, plus a few steps to bracket;
  // the decode and the measures take the last part of the bar.
  const int nRange = pCodec->GetMaxKnob() - pCodec->GetMinKnob() + 1;
  // JPEG's 100 steps give log2(100) ≈ 6.64 plus 4, about 10.6 expected encodes.
  const double fExpected = std::log2(static_cast<double>(nRange)) + 4.0;
  bool bCancelled = false;
  CSizeSearch search;
  const CSizeSearch::EResult nSearch =
      search.Run(pCodec->GetMinKnob(), pCodec->GetMaxKnob(),
                 pCodec->GuessKnob(original, static_cast<double>(nBudget)), nBudget,
                 [&](int nKnob, std::vector<BYTE>& out) {
                   // The search counts an encode before calling this, so the first call reports
                   // 0.9 × 1 / 10.6 ≈ 0.085; the share never passes 0.9 even when the search runs
                   // longer than expected.
                   const double fDone = std::min(0.9, 0.9 * search.GetEncodes() / fExpected);
                   if (progress && !progress(fDone)) {
                     bCancelled = true;
                     return false;
                   }
                   // The codec writes its message straight into result.strError; FALSE makes the
                   // search stop, which Run then reports as failed.
                   return pCodec->Encode(original, nKnob, out, &result.strError) != FALSE;
                 });
  result.nEncodes = search.GetEncodes();
  if (nSearch == CSizeSearch::EResult::stopped) {
    result.nStatus = bCancelled ? PEER_RESULT::cancelled : PEER_RESULT::failed;
    return result;
  }
  if (nSearch == CSizeSearch::EResult::tooSmall) {
    result.nStatus = PEER_RESULT::tooSmall;
    result.nSmallestBytes = search.GetSmallestBytes();
    return result;
  }
  result.nKnob = search.GetKnob();
  result.nNextBytes = search.GetNextBytes();
  // Moves the file out of the search, which holds no data afterwards.
  result.file = search.TakeData();
  if (progress && !progress(0.9)) {
    result.nStatus = PEER_RESULT::cancelled;
    return result;
  }
  result.pRecon = std::make_unique<CDib>();
  // The same message covers a file that does not decode and images whose size or depth differ.
  if (!pCodec->Decode(result.file.data(), result.file.size(), original, *result.pRecon) ||
      !Measure(original, *result.pRecon, &result.fPsnr, &result.fSsim, &result.fMsSsim)) {
    result.pRecon.reset();
    result.strError = std::string(pCodec->GetName()) + " file could not be decoded again";
    return result;
  }
  // The return value is ignored because nothing is left to cancel.
  if (progress) progress(1.0);
  result.nStatus = PEER_RESULT::ok;
  return result;
}

BOOL CPeerComparison::Measure(const CDib& original, const CDib& recon, double* pfPsnr,
                              double* pfSsim, double* pfMsSsim) {
  if (original.GetImageSize() != recon.GetImageSize() ||
      original.GetBitCount() != recon.GetBitCount())
    return FALSE;
  *pfPsnr = original.GetPsnr(recon);
  // PSNR is always written; the SSIM outputs and the result depend on CSsim::Compare.
  return CSsim::Compare(original, recon, pfSsim, pfMsSsim);
}
