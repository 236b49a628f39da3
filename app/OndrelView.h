// app/OndrelView.h: the only view of the main window: shows the document's original image or its
// reconstruction at natural size in a scrolling pane, owns the five image commands (Open,
// Compress, Save As, Original Image, Compressed Image), fills the status bar's value panes, pans
// with the left button and keeps the main window's title.
#pragma once

#include <QAbstractScrollArea>
#include <QCursor>
#include <QImage>
#include <QString>
#include <string>

#include "platform/Geometry.h"
#include "platform/Types.h"

class CCmdUI;
class CDib;
class CCommandRouter;
class COndrelDoc;
class QMenu;

class COndrelView : public QAbstractScrollArea {
 public:
  enum { SHOW_ORIGINAL = 0, SHOW_COMPRESSED = 1 };
  enum { DRAG_NONE = 0, DRAG_UP = 1, DRAG_DOWN = 2, DRAG_LEFT = 3, DRAG_RIGHT = 4 };

  // The document is not owned; it outlives the view.
  explicit COndrelView(COndrelDoc* pDoc, QWidget* pParent = nullptr);
  ~COndrelView() override;

  COndrelDoc* GetDocument() const { return m_pDoc; }
  // Registers the view's commands and update handlers (it goes first in the routing order).
  void RegisterCommands(CCommandRouter& router);

  // Commands.
  void OnFileOpen();
  void OnFileCompress();
  // bFromOpenQuestion: run as the Yes answer of Open's save question, where an existing
  // reconstruction is saved even while the original is shown.
  void OnFileSaveAs(bool bFromOpenQuestion = false);
  void OnViewOriginal();
  void OnViewCompressed();

  // Update handlers.
  void OnUpdateFileCompress(CCmdUI* pCmdUI) const;
  void OnUpdateFileSaveAs(CCmdUI* pCmdUI) const;
  void OnUpdateViewOriginal(CCmdUI* pCmdUI) const;
  void OnUpdateViewCompressed(CCmdUI* pCmdUI) const;
  void OnUpdateIndicatorWidth(CCmdUI* pCmdUI) const;
  void OnUpdateIndicatorHeight(CCmdUI* pCmdUI) const;
  void OnUpdateIndicatorOrigSize(CCmdUI* pCmdUI) const;
  void OnUpdateIndicatorCompSize(CCmdUI* pCmdUI) const;
  void OnUpdateIndicatorRatio(CCmdUI* pCmdUI) const;

  // After the document got new contents: scroll sizes from GetDocSize(), full repaint.
  void OnInitialUpdate();
  // A file opened by the command line, a drop, the shell or the recent-file list: like a
  // successful Open, the original is shown and the title takes the file's name.
  void OnDocumentOpened(const std::string& strPath);

  // The main window's title for the current state (what every repaint sets).
  QString GetTitleText() const;

  int GetShowMode() const { return m_nShowMode; }
  int GetDragDir() const { return m_nDragDir; }
  // Scroll position in pixels (the image's point shown at the top left).
  CPoint GetScrollPosition() const;
  void ScrollToPosition(CPoint pt);
  CSize GetTotalSize() const { return m_sizeTotal; }

  // The context menu (menu 144's popup), its items routed like menu commands; owned by pParent.
  QMenu* CreateContextMenu(QWidget* pParent);

  // The cursors loaded from the resources.
  const QCursor& GetHandUpCursor() const { return m_hHandUp; }
  const QCursor& GetHandDownCursor() const { return m_hHandDown; }
  const QCursor& GetHandLeftCursor() const { return m_hHandLeft; }
  const QCursor& GetHandRightCursor() const { return m_hHandRight; }

 protected:
  void paintEvent(QPaintEvent* pEvent) override;
  void resizeEvent(QResizeEvent* pEvent) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* pEvent) override;
  void mouseReleaseEvent(QMouseEvent* pEvent) override;
  void mouseMoveEvent(QMouseEvent* pEvent) override;
  void contextMenuEvent(QContextMenuEvent* pEvent) override;

 private:
  void SetScrollSizes(CSize sizeTotal, CSize sizePage, CSize sizeLine);
  void UpdateScrollBars();
  void InvalidateAll();
  // Text in the main window's message pane; empty for its idle text.
  void SetStatusMessage(const QString& strText);
  void OnLButtonDown(CPoint point);
  void OnLButtonUp();
  void OnMouseMove(bool bLeftButton, CPoint point);

  COndrelDoc* m_pDoc;
  CCommandRouter* m_pRouter = nullptr;
  int m_nShowMode = SHOW_ORIGINAL;
  QCursor m_hHandUp;
  QCursor m_hHandDown;
  QCursor m_hHandLeft;
  QCursor m_hHandRight;
  QCursor m_hArrow;
  int m_nDragDir = DRAG_NONE;
  CPoint m_ptDown;
  CSize m_sizeTotal;
  CSize m_sizePage;
  CSize m_sizeLine;

  // The shown image turned top-down for drawing, kept while the same pixels are shown, so that
  // panning a large image does not convert it on every repaint.
  QImage m_shownImage;
  const CDib* m_pShownDib = nullptr;
  const BYTE* m_pShownBits = nullptr;
};
