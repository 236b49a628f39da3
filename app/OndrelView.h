// app/OndrelView.h: the only view of the main window: shows the document's original image, its
// reconstruction, both side by side (Compare) or where they differ (Error Map), at natural size
// or zoomed, in a scrolling pane; owns the image commands (Open, Compress, Save As, the four
// show modes and the zoom), fills the status bar's value panes and the pointer readout, pans
// with the left button and keeps the main window's title. Drawing is delegated to CZoomedImage,
// the pictures' upkeep to CViewImages, the comparison's divider to CCompareSplit and the error
// map's colours to CHeatMap.
#pragma once

#include <QAbstractScrollArea>
#include <QCursor>
#include <QImage>
#include <QString>
#include <string>

class QWheelEvent;

#include "app/CCompareSplit.h"
#include "app/CFileCommands.h"
#include "app/CPeerCommands.h"
#include "app/CShownImages.h"
#include "app/CStatusPanes.h"
#include "app/CViewImages.h"
#include "app/CZoom.h"
#include "image/CErrorMap.h"
#include "platform/Geometry.h"
#include "platform/Types.h"

class CCmdUI;
class CDib;
class CCommandRouter;
class COndrelDoc;
class QMenu;

class COndrelView : public QAbstractScrollArea {
 public:
  enum {
    SHOW_ORIGINAL = CShownImages::SHOW_ORIGINAL,
    SHOW_COMPRESSED = CShownImages::SHOW_COMPRESSED,
    SHOW_COMPARE = CShownImages::SHOW_COMPARE,
    SHOW_ERROR_MAP = CShownImages::SHOW_ERROR_MAP
  };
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
  void OnViewCompare();
  void OnViewErrorMap();
  void OnViewZoomIn();
  void OnViewZoomOut();
  void OnViewZoomFit();
  void OnViewZoomActual();

  // Update handlers.
  void OnUpdateFileCompress(CCmdUI* pCmdUI) const;
  void OnUpdateFileSaveAs(CCmdUI* pCmdUI) const;
  void OnUpdateViewOriginal(CCmdUI* pCmdUI) const;
  void OnUpdateViewCompressed(CCmdUI* pCmdUI) const;
  void OnUpdateViewCompare(CCmdUI* pCmdUI) const;
  void OnUpdateViewErrorMap(CCmdUI* pCmdUI) const;
  void OnUpdateViewZoom(UINT nID, CCmdUI* pCmdUI) const;

  // After the file commands changed the document: a new image (the original at the zoom an
  // image opens with), the reconstruction, or the original again; each repaints.
  void ShowNewImage();
  void ShowCompressed();
  void ShowOriginal();

  // After the document got new contents: scroll sizes from GetDocSize(), full repaint.
  void OnInitialUpdate();
  // A file opened by the command line, a drop, the shell or the recent-file list: like a
  // successful Open, the original is shown and the title takes the file's name.
  void OnDocumentOpened(const std::string& strPath);

  // The main window's title for the current state (what every repaint sets).
  QString GetTitleText() const;

  int GetShowMode() const { return m_nShowMode; }
  int GetDragDir() const { return m_nDragDir; }
  // Scroll position in device pixels (the content's point shown at the top left).
  CPoint GetScrollPosition() const;
  void ScrollToPosition(CPoint pt);
  CSize GetTotalSize() const { return m_sizeTotal; }

  // The zoom factor (1 = natural size) and how it is chosen.
  double GetZoom() const { return m_zoom.GetZoom(); }
  CZoom::Mode GetZoomMode() const { return m_zoom.GetMode(); }
  // Sets a fixed factor, keeping the image point under ptClient (client coordinates) in place.
  void ZoomAbout(double dZoom, QPoint ptClient);
  // The client area in device pixels (the window's pixels times the display's scaling).
  CSize ClientSize() const;
  // The image pixel shown at ptClient; (-1, -1) outside the image.
  CPoint ClientToImage(QPoint ptClient) const;
  // The comparison's divider, in client coordinates.
  int GetDividerX() const;
  void SetDividerX(int x);
  // The error map the Error Map shows: the reconstruction's, or the other format's when that is
  // chosen (empty without a reconstruction).
  const CErrorMap& GetErrorMap();
  // The other formats at the .let file's size (View > Compare With).
  CPeerCommands& GetPeerCommands() { return m_peers; }
  // The status text for the pixel under the pointer: its position and its values in the shown
  // image, and in Compare and Error Map those of the image it is compared with; "" when the
  // pointer is not over the image.
  QString GetPixelText() const;
  // Zoom pane text: "100 %", "3.1 %", "" without an image.
  QString GetZoomText() const;
  // Makes the images the next repaint needs (conversion, reduced copy), as the first repaint
  // would; for measuring the steady repaint cost.
  void PrepareImages();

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
  void wheelEvent(QWheelEvent* pEvent) override;
  void leaveEvent(QEvent* pEvent) override;

 private:
  // Enables and checks nID's menu item and button as CViewCommandRules says.
  void ApplyRules(UINT nID, CCmdUI* pCmdUI) const;
  void SetScrollSizes(CSize sizeTotal, CSize sizePage, CSize sizeLine);
  void UpdateScrollBars();
  void InvalidateAll();
  // A repaint for a new show mode or zoom: the document is unchanged, so the converted images
  // stay.
  void RepaintAll();
  void SetShowMode(int nShowMode);
  // After a new image: the natural size, or fitted when it does not fit at natural size.
  void ResetZoom();
  // Refits (in the fitting modes) and sets the scroll bars for the current factor.
  void ApplyZoom();
  // The client area's size without scroll bars, in device pixels: what a fitted image fills.
  CSize FitArea() const;
  // The display's device pixels per window pixel.
  double Dpr() const;
  // A client point (window pixels) in device pixels.
  CPoint ToDevice(QPointF pt) const;
  // Where the zoom keys zoom about: the middle of what shows of the picture (device pixels).
  CPoint KeyAnchor() const;
  void ZoomAboutDevice(double dZoom, CPoint ptAnchor);
  // The zoom keys: the image point in the middle of what shows stays in the middle.
  void ZoomKeepingTheMiddle(double dZoom);
  // What the show mode puts on screen.
  CShownImages Shown() const { return CShownImages(*m_pDoc, m_peers.Peers(), m_nShowMode); }
  // Converts (once per image) what the show mode draws; entries for absent images stay null.
  void UpdateImageCache();
  void OnLButtonDown(CPoint point);
  void OnLButtonUp();
  void OnMouseMove(bool bLeftButton, CPoint point);

  COndrelDoc* m_pDoc;
  CFileCommands m_files;
  CStatusPanes m_panes;
  CPeerCommands m_peers;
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

  // The pictures drawn, converted and reduced once while the same pixels are shown, so that
  // panning a large image does not convert it on every repaint.
  CViewImages m_images;

  CZoom m_zoom;
  CCompareSplit m_split;
  CPoint m_ptPointer{-1, -1};  // image pixel under the pointer
  int m_nWheelDelta = 0;       // wheel eighths of a degree not yet turned into zoom steps
};
