// app/CPeerCommands.cpp: the Compare With commands and their enable and check rules.
#include "app/CPeerCommands.h"

#include <QString>

#include "app/CommandRouter.h"
#include "app/OndrelDoc.h"
#include "app/OndrelView.h"
#include "app/Resource.h"
#include "platform/MessageBox.h"
#include "platform/qt/CBackgroundJob.h"

namespace {

// One Compare With entry: its command, whether it restores the original to Compare's side, and
// otherwise the format it puts there.
struct AgainstCommand {
  UINT nID;
  bool bOriginal;
  EPeerFormat nFormat;
};
// Register and both update handlers read this one table; the original's entry leaves nFormat
// unused, since bOriginal is tested first.
constexpr AgainstCommand kAgainst[] = {
    {ID_VIEW_AGAINST_ORIGINAL, true, EPeerFormat::jpeg},
    {ID_VIEW_AGAINST_JPEG, false, EPeerFormat::jpeg},
    {ID_VIEW_AGAINST_WEBP, false, EPeerFormat::webp},
    {ID_VIEW_AGAINST_JP2, false, EPeerFormat::jp2},
};

const AgainstCommand* FindAgainst(UINT nID) {
  for (const AgainstCommand& c : kAgainst) {
    if (c.nID == nID) return &c;
  }
  return nullptr;
}

}  // namespace

void CPeerCommands::Register(CCommandRouter& router) {
  for (const AgainstCommand& c : kAgainst) {
    router.Add(
        CCommandRouter::TARGET_VIEW, c.nID, [this, nID = c.nID] { OnAgainst(nID); },
        [this, nID = c.nID](CCmdUI* p) { OnUpdateAgainst(nID, p); });
  }
  router.Add(
      CCommandRouter::TARGET_VIEW, ID_VIEW_ERROR_OF_OTHER, [this] { OnErrorOfOther(); },
      [this](CCmdUI* p) { OnUpdateErrorOfOther(p); });
}

// Follow runs before every return, so const readers also get peers in step with the document,
// which is why m_peers is mutable.
CFormatPeers& CPeerCommands::Peers() const {
  m_peers.Follow(*m_view.GetDocument());
  return m_peers;
}

void CPeerCommands::OnAgainst(UINT nID) {
  const AgainstCommand* pCommand = FindAgainst(nID);
  COndrelDoc* pDoc = m_view.GetDocument();
  // Nothing changes for an ID not in kAgainst, when Follow reports false, or without an original
  // to encode.
  if (pCommand == nullptr || !m_peers.Follow(*pDoc) || pDoc->GetOriginal() == nullptr) return;
  if (pCommand->bOriginal) {
    m_peers.Show(std::nullopt);
  } else {
    const EPeerFormat nFormat = pCommand->nFormat;
    if (m_peers.Find(nFormat) == nullptr) {
      const CDib& original = *pDoc->GetOriginal();
      const std::uint64_t nBudget = m_peers.GetBudget();
      const QString strLabel = QStringLiteral("Making the %1 file of the .let file's size...")
                                   .arg(QString::fromLatin1(CPeerCodec::Make(nFormat)->GetName()));
      PEER_RESULT result;
      // The original is only read meanwhile; the window keeps painting it.
      const bool bDone = CBackgroundJob::Run(
          m_view.window(), strLabel, [&](const CBackgroundJob::ProgressFn& progress) {
            result = CPeerComparison::Run(original, nFormat, nBudget, progress);
          });
      // An unfinished job or a cancelled search returns silently, and the shown format stays as it
      // was.
      if (!bDone || result.nStatus == PEER_RESULT::cancelled) return;
      if (result.nStatus != PEER_RESULT::ok) {
        MessageBox(CFormatPeers::FailureText(result), MB_OK | MB_ICONWARNING);
        return;
      }
      // Only a successful result is kept, so the next choice of this format finds it through Find
      // and skips the search.
      m_peers.Keep(std::move(result));
    }
    m_peers.Show(nFormat);
  }
  // The Error Map stays the Error Map; any other mode switches to Compare, where the chosen side
  // is seen.
  if (m_view.GetShowMode() == COndrelView::SHOW_ERROR_MAP)
    m_view.OnViewErrorMap();
  else
    m_view.OnViewCompare();
}

void CPeerCommands::OnErrorOfOther() {
  if (!m_peers.Follow(*m_view.GetDocument())) return;
  // Flips whether the map measures the shown format's file instead of the reconstruction, then
  // shows the Error Map so the change is visible.
  m_peers.SetErrorOfShown(!m_peers.IsErrorOfShown());
  m_view.OnViewErrorMap();
}

void CPeerCommands::OnUpdateAgainst(UINT nID, CCmdUI* pCmdUI) {
  const AgainstCommand* pCommand = FindAgainst(nID);
  pCmdUI->Enable(m_peers.Follow(*m_view.GetDocument()));
  const std::optional<EPeerFormat> nShown = m_peers.GetShown();
  // The original's entry is checked while no format is shown, and a format's entry while it is the
  // one shown.
  pCmdUI->SetCheck(pCommand != nullptr &&
                   (pCommand->bOriginal ? !nShown : nShown == pCommand->nFormat));
}

void CPeerCommands::OnUpdateErrorOfOther(CCmdUI* pCmdUI) {
  const bool bCompressed = m_peers.Follow(*m_view.GetDocument()) != FALSE;
  // Enabled only while another format's file is shown, since its error needs that image.
  pCmdUI->Enable(bCompressed && m_peers.GetShownImage() != nullptr);
  pCmdUI->SetCheck(bCompressed && m_peers.IsErrorOfShown());
}
