// app/CFormatPeers.cpp: what the other formats made, kept for one reconstruction.
#include "app/CFormatPeers.h"

#include <cstdio>

#include "app/CStatusText.h"
#include "app/OndrelDoc.h"

namespace {

// Joins the size and the PSNR as CStatusText writes them with the SSIM to three decimals,
// separated by ", ".
std::string Measures(double fBytes, double fPsnr, double fSsim) {
  char szSsim[32];
  std::snprintf(szSsim, sizeof szSsim, "SSIM %.3f", fSsim);
  return CStatusText::Bytes(fBytes) + ", " + CStatusText::Psnr(fPsnr) + ", " + szSsim;
}

}  // namespace

BOOL CFormatPeers::Follow(const COndrelDoc& doc) {
  const CWvtComp* pComp = doc.GetWvtComp();
  // The budget is the .let file's size only while there is a reconstruction with compressed data.
  // Otherwise it is 0, and Keep refuses every result.
  const std::uint64_t nBudget =
      doc.GetCompressed() && pComp && pComp->GetDataSize() != 0 ? pComp->GetFileSize() : 0;
  // A new size or a new reconstruction serial means the kept files were made for another image.
  // They are dropped together with the shown choice and the error flag.
  if (nBudget != m_nBudget || doc.GetReconstructionSerial() != m_nSerial) {
    m_found.clear();
    m_nShown.reset();
    m_bErrorOfShown = false;
    m_nBudget = nBudget;
    m_nSerial = doc.GetReconstructionSerial();
  }
  return nBudget != 0 ? TRUE : FALSE;
}

const PEER_RESULT* CFormatPeers::Find(EPeerFormat nFormat) const {
  const auto it = m_found.find(nFormat);
  return it == m_found.end() ? nullptr : &it->second;
}

void CFormatPeers::Keep(PEER_RESULT result) {
  // A result that arrives after the document moved on has a budget that no longer matches and is
  // thrown away. So are failures and results without an image.
  if (result.nStatus != PEER_RESULT::ok || !result.pRecon || result.nBudget != m_nBudget ||
      m_nBudget == 0)
    return;
  const EPeerFormat nFormat = result.nFormat;
  // A second result for the same format replaces the first.
  m_found[nFormat] = std::move(result);
}

void CFormatPeers::Show(std::optional<EPeerFormat> nFormat) {
  // Asking for a format with no kept file falls back to the original. Clearing the choice also
  // switches the Error Map back to the reconstruction.
  m_nShown = nFormat && Find(*nFormat) ? nFormat : std::nullopt;
  if (!m_nShown) m_bErrorOfShown = false;
}

const CDib* CFormatPeers::GetShownImage() const {
  const PEER_RESULT* pResult = m_nShown ? Find(*m_nShown) : nullptr;
  return pResult ? pResult->pRecon.get() : nullptr;
}

std::string CFormatPeers::ShownLabel() const {
  const PEER_RESULT* pResult = m_nShown ? Find(*m_nShown) : nullptr;
  if (!pResult) return "Original";
  return std::string(CPeerCodec::Make(pResult->nFormat)->GetName()) + "\n" +
         Measures(static_cast<double>(pResult->file.size()), pResult->fPsnr, pResult->fSsim);
}

std::string CFormatPeers::LetLabel(const COndrelDoc& doc) {
  const CWvtComp* pComp = doc.GetWvtComp();
  // Without a PSNR there are no numbers to show, so the label stays plain.
  if (!pComp || !doc.HasPsnr()) return "Compressed";
  return ".let\n" + Measures(pComp->GetFileSize(), doc.GetPsnr(), doc.GetSsim());
}

std::string CFormatPeers::FailureText(const PEER_RESULT& result) {
  const std::string strName = CPeerCodec::Make(result.nFormat)->GetName();
  if (result.nStatus == PEER_RESULT::tooSmall)
    return strName + " makes no file as small as " + std::to_string(result.nBudget) +
           " bytes: its smallest is " + std::to_string(result.nSmallestBytes) + " bytes.";
  // An empty error string is replaced by a generic reason.
  return strName + " could not be compared: " +
         (result.strError.empty() ? std::string("the library failed") : result.strError) + ".";
}
