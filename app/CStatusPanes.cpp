// app/CStatusPanes.cpp: one update handler per pane.
#include "app/CStatusPanes.h"

#include <functional>
#include <string>

#include "app/CStatusText.h"
#include "app/CommandRouter.h"
#include "app/OndrelDoc.h"
#include "app/OndrelView.h"
#include "app/Resource.h"

void CStatusPanes::Register(CCommandRouter& router) {
  using Text = std::function<std::string(const COndrelDoc&)>;
  // Registers an update-only handler (no command) that sets a pane's text and tooltip from the
  // view's current document; text and tip are copied into it, but the view is held by reference
  // and must outlive the router's use of it.
  const auto pane = [&router](UINT nID, Text text, Text tip, const COndrelView& view) {
    router.Add(CCommandRouter::TARGET_VIEW, nID, {}, [&view, text, tip](CCmdUI* pCmdUI) {
      const COndrelDoc& doc = *view.GetDocument();
      pCmdUI->SetText(QString::fromStdString(text(doc)));
      pCmdUI->SetToolTip(QString::fromStdString(tip(doc)));
    });
  };
  // A tooltip that ignores the document and always gives pTip.
  const auto fixed = [](const char* pTip) {
    return [pTip](const COndrelDoc&) { return std::string(pTip); };
  };
  // Width and height have fixed tips; the other four panes get tips computed from the same
  // document as their text.
  pane(ID_INDICATOR_WIDTH, CStatusText::Width, fixed("Width of the image in pixels"), m_view);
  pane(ID_INDICATOR_HEIGHT, CStatusText::Height, fixed("Height of the image in pixels"), m_view);
  pane(ID_INDICATOR_ORIGSIZE, CStatusText::OrigSize, CStatusText::OrigSizeTip, m_view);
  pane(ID_INDICATOR_COMPSIZE, CStatusText::CompSize, CStatusText::CompSizeTip, m_view);
  pane(ID_INDICATOR_RATIO, CStatusText::FileRatio, CStatusText::FileRatioTip, m_view);
  pane(ID_INDICATOR_SUMMARY, CStatusText::Summary, CStatusText::SummaryTip, m_view);
  // The zoom and pointer panes read the view itself rather than the document, and set no tooltip.
  const COndrelView& view = m_view;
  router.Add(CCommandRouter::TARGET_VIEW, ID_INDICATOR_ZOOM, {},
             [&view](CCmdUI* pCmdUI) { pCmdUI->SetText(view.GetZoomText()); });
  router.Add(CCommandRouter::TARGET_VIEW, ID_INDICATOR_PIXEL, {},
             [&view](CCmdUI* pCmdUI) { pCmdUI->SetText(view.GetPixelText()); });
}
