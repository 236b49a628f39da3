// app/OndrelView.cpp: drawing, the image commands with their enable rules, status-pane texts,
// zoom, the comparison's divider, panning and the context menu.
#include "app/OndrelView.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/CHeatMap.h"
#include "app/CStatusText.h"
#include "app/CViewCommandRules.h"
#include "app/CommandRouter.h"
#include "app/OndrelDoc.h"
#include "app/Resource.h"
#include "app/ResourceTable.h"
#include "app/ViewOverlays.h"
#include "platform/qt/DibDraw.h"

namespace {

// The file name without folder and extension, as the file dialogs report it.
std::string FileTitle(const std::string& strPath) {
  const std::string strName = strPath.substr(strPath.find_last_of('/') + 1);
  const std::string::size_type nDot = strName.find_last_of('.');
  return (nDot == std::string::npos || nDot == 0) ? strName : strName.substr(0, nDot);
}

}  // namespace

COndrelView::COndrelView(COndrelDoc* pDoc, QWidget* pParent)
    : QAbstractScrollArea(pParent), m_pDoc(pDoc), m_files(*this), m_panes(*this), m_peers(*this) {
  const CResourceTable& res = CResourceTable::Get();
  m_hHandUp = res.GetCursor(IDC_HAND_UP);
  m_hHandDown = res.GetCursor(IDC_HAND_DOWN);
  m_hHandLeft = res.GetCursor(IDC_HAND_LEFT);
  m_hHandRight = res.GetCursor(IDC_HAND_RIGHT);
  m_hArrow = QCursor(Qt::ArrowCursor);

  // The background is the system's window colour; the cursor is set on every mouse move.
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  viewport()->setMouseTracking(true);
  viewport()->setCursor(m_hArrow);
  setFrameShape(QFrame::NoFrame);
  SetScrollSizes(CSize(0, 0), CSize(10, 10), CSize(1, 1));
}

COndrelView::~COndrelView() {
  if (m_pRouter) m_pRouter->RemoveTarget(CCommandRouter::TARGET_VIEW);
}

void COndrelView::RegisterCommands(CCommandRouter& router) {
  m_pRouter = &router;
  const auto view = CCommandRouter::TARGET_VIEW;
  router.Add(view, ID_FILE_OPEN, [this] { OnFileOpen(); });
  router.Add(
      view, ID_FILE_COMPRESS, [this] { OnFileCompress(); },
      [this](CCmdUI* p) { OnUpdateFileCompress(p); });
  router.Add(
      view, ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); },
      [this](CCmdUI* p) { OnUpdateFileSaveAs(p); });
  router.Add(
      view, ID_VIEW_ORIGINAL, [this] { OnViewOriginal(); },
      [this](CCmdUI* p) { OnUpdateViewOriginal(p); });
  router.Add(
      view, ID_VIEW_COMPRESSED, [this] { OnViewCompressed(); },
      [this](CCmdUI* p) { OnUpdateViewCompressed(p); });
  router.Add(
      view, ID_VIEW_COMPARE, [this] { OnViewCompare(); },
      [this](CCmdUI* p) { OnUpdateViewCompare(p); });
  router.Add(
      view, ID_VIEW_ERROR_MAP, [this] { OnViewErrorMap(); },
      [this](CCmdUI* p) { OnUpdateViewErrorMap(p); });
  const std::pair<UINT, void (COndrelView::*)()> zoomCommands[] = {
      {ID_VIEW_ZOOM_IN, &COndrelView::OnViewZoomIn},
      {ID_VIEW_ZOOM_OUT, &COndrelView::OnViewZoomOut},
      {ID_VIEW_ZOOM_FIT, &COndrelView::OnViewZoomFit},
      {ID_VIEW_ZOOM_ACTUAL, &COndrelView::OnViewZoomActual},
      {ID_VIEW_ZOOM_LEVEL, nullptr}};
  for (const auto& [nID, pHandler] : zoomCommands) {
    CCommandRouter::Handler handler;
    if (pHandler != nullptr) handler = [this, pHandler = pHandler] { (this->*pHandler)(); };
    router.Add(view, nID, handler, [this, nID = nID](CCmdUI* p) { OnUpdateViewZoom(nID, p); });
  }
  m_panes.Register(router);
  m_peers.Register(router);
}

// --- commands ---------------------------------------------------------------------------------

void COndrelView::OnFileOpen() { m_files.Open(); }

void COndrelView::OnFileCompress() { m_files.Compress(); }

void COndrelView::OnFileSaveAs(bool bFromOpenQuestion) { m_files.SaveAs(bFromOpenQuestion); }

void COndrelView::ShowNewImage() {
  m_nShowMode = SHOW_ORIGINAL;
  ResetZoom();
  SetScrollSizes(GetDocument()->GetDocSize(), CSize(10, 10), CSize(1, 1));
  InvalidateAll();
}

void COndrelView::ShowCompressed() {
  m_nShowMode = SHOW_COMPRESSED;
  InvalidateAll();
}

void COndrelView::ShowOriginal() {
  m_nShowMode = SHOW_ORIGINAL;
  InvalidateAll();
}

void COndrelView::OnViewOriginal() { SetShowMode(SHOW_ORIGINAL); }

void COndrelView::OnViewCompressed() { SetShowMode(SHOW_COMPRESSED); }

void COndrelView::OnViewCompare() { SetShowMode(SHOW_COMPARE); }

void COndrelView::OnViewErrorMap() { SetShowMode(SHOW_ERROR_MAP); }

void COndrelView::SetShowMode(int nShowMode) {
  m_nShowMode = nShowMode;
  RepaintAll();
}

void COndrelView::OnViewZoomIn() { ZoomKeepingTheMiddle(CZoom::StepUp(GetZoom())); }

void COndrelView::OnViewZoomOut() { ZoomKeepingTheMiddle(CZoom::StepDown(GetZoom())); }

void COndrelView::OnViewZoomFit() {
  m_zoom.SetMode(CZoom::ZOOM_FIT);
  ApplyZoom();
  RepaintAll();
}

void COndrelView::OnViewZoomActual() { ZoomKeepingTheMiddle(1.0); }

void COndrelView::ZoomKeepingTheMiddle(double dZoom) {
  const CPoint ptAnchor = KeyAnchor();
  const CPoint ptScroll = GetScrollPosition();
  const double dOld = GetZoom();
  const double dImageX = (ptScroll.x + ptAnchor.x) / dOld;
  const double dImageY = (ptScroll.y + ptAnchor.y) / dOld;
  m_zoom.SetZoom(dZoom);
  ApplyZoom();
  // The scroll bars come and go in a queued step, and the client area with them: settle them
  // now, so that the middle is the middle of the area that will show.
  for (int i = 0; i < 2; ++i) QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
  const CSize content = m_zoom.ContentSize(m_sizeTotal);
  const CSize client = ClientSize();
  const CPoint ptMiddle(std::min(content.cx, client.cx) / 2, std::min(content.cy, client.cy) / 2);
  const double dNew = GetZoom();
  ScrollToPosition(CPoint(static_cast<int>(std::lround(dImageX * dNew - ptMiddle.x)),
                          static_cast<int>(std::lround(dImageY * dNew - ptMiddle.y))));
  RepaintAll();
}

CPoint COndrelView::KeyAnchor() const {
  return CZoom::KeyAnchor(m_zoom.ContentSize(m_sizeTotal), ClientSize(), GetScrollPosition());
}

void COndrelView::ZoomAbout(double dZoom, QPoint ptClient) {
  ZoomAboutDevice(dZoom, ToDevice(QPointF(ptClient)));
}

void COndrelView::ZoomAboutDevice(double dZoom, CPoint ptAnchor) {
  const CPoint ptScroll = m_zoom.ZoomAbout(dZoom, ptAnchor, GetScrollPosition());
  ApplyZoom();
  ScrollToPosition(ptScroll);
  RepaintAll();
}

double COndrelView::Dpr() const { return viewport()->devicePixelRatioF(); }

CPoint COndrelView::ToDevice(QPointF pt) const {
  const double dDpr = Dpr();
  return CPoint(static_cast<int>(std::floor(pt.x() * dDpr)),
                static_cast<int>(std::floor(pt.y() * dDpr)));
}

CSize COndrelView::ClientSize() const {
  const QSize size = viewport()->size();
  const double dDpr = Dpr();
  return CSize(static_cast<int>(std::lround(size.width() * dDpr)),
               static_cast<int>(std::lround(size.height() * dDpr)));
}

void COndrelView::ResetZoom() {
  m_zoom.SetZoom(1.0);
  m_zoom.SetMode(CZoom::ZOOM_AUTO);
}

CSize COndrelView::FitArea() const {
  const QSize size = maximumViewportSize();
  const double dDpr = Dpr();
  return CSize(static_cast<int>(size.width() * dDpr), static_cast<int>(size.height() * dDpr));
}

void COndrelView::ApplyZoom() {
  m_zoom.Refit(m_sizeTotal, FitArea());
  // An image that fits at natural size in the shown window is simply at 100 %, and stays there
  // with scroll bars when the window is made smaller, as it always did.
  if (m_zoom.GetMode() == CZoom::ZOOM_AUTO && GetZoom() == 1.0 && isVisible()) m_zoom.SetZoom(1.0);
  UpdateScrollBars();
}

// --- update handlers --------------------------------------------------------------------------

void COndrelView::ApplyRules(UINT nID, CCmdUI* pCmdUI) const {
  const CViewCommandRules::STATE state =
      CViewCommandRules::Get(nID, *GetDocument(), m_nShowMode, GetZoom(), m_zoom.GetMode());
  pCmdUI->Enable(state.bEnable);
  if (state.nCheck >= 0) pCmdUI->SetCheck(state.nCheck);
}

void COndrelView::OnUpdateFileCompress(CCmdUI* pCmdUI) const {
  ApplyRules(ID_FILE_COMPRESS, pCmdUI);
}

void COndrelView::OnUpdateFileSaveAs(CCmdUI* pCmdUI) const { ApplyRules(ID_FILE_SAVE_AS, pCmdUI); }

void COndrelView::OnUpdateViewOriginal(CCmdUI* pCmdUI) const {
  ApplyRules(ID_VIEW_ORIGINAL, pCmdUI);
}

void COndrelView::OnUpdateViewCompressed(CCmdUI* pCmdUI) const {
  ApplyRules(ID_VIEW_COMPRESSED, pCmdUI);
}

void COndrelView::OnUpdateViewCompare(CCmdUI* pCmdUI) const { ApplyRules(ID_VIEW_COMPARE, pCmdUI); }

void COndrelView::OnUpdateViewErrorMap(CCmdUI* pCmdUI) const {
  ApplyRules(ID_VIEW_ERROR_MAP, pCmdUI);
}

void COndrelView::OnUpdateViewZoom(UINT nID, CCmdUI* pCmdUI) const {
  ApplyRules(nID, pCmdUI);
  if (nID == ID_VIEW_ZOOM_LEVEL) {
    // The menu line that shows the zoom.
    const bool bImage = GetDocument()->GetOriginal() != nullptr;
    pCmdUI->SetText(QStringLiteral("Zoom: ") + (bImage ? GetZoomText() : QStringLiteral("100 %")));
  }
}

QString COndrelView::GetZoomText() const {
  if (GetDocument()->GetOriginal() == nullptr) return QString();
  return QString::fromStdString(CStatusText::Zoom(GetZoom()));
}

QString COndrelView::GetPixelText() const {
  const CShownImages shown = Shown();
  return QString::fromStdString(
      CStatusText::Pixel(shown.ReadoutFirst(), shown.ReadoutSecond(), m_ptPointer));
}

// --- document changes, drawing and title ------------------------------------------------------

void COndrelView::OnInitialUpdate() {
  ResetZoom();
  SetScrollSizes(GetDocument()->GetDocSize(), CSize(10, 10), CSize(1, 1));
  InvalidateAll();
}

void COndrelView::OnDocumentOpened(const std::string& strPath) {
  GetDocument()->m_strFileName = FileTitle(strPath);
  m_nShowMode = SHOW_ORIGINAL;
  OnInitialUpdate();
}

QString COndrelView::GetTitleText() const {
  return QString::fromStdString(CStatusText::Title(*GetDocument(), m_nShowMode));
}

void COndrelView::UpdateImageCache() {
  const COndrelDoc* pDoc = GetDocument();
  const CShownImages shown = Shown();
  m_images.Update(pDoc->GetOriginal(), pDoc->GetCompressed(), m_peers.Peers().GetShownImage(),
                  shown.Mapped(), shown.Layers());
}

const CErrorMap& COndrelView::GetErrorMap() {
  return m_images.GetErrorMap(GetDocument()->GetOriginal(), Shown().Mapped());
}

void COndrelView::PrepareImages() {
  UpdateImageCache();
  const CSize content = m_zoom.ContentSize(m_sizeTotal);
  m_images.Prepare(GetZoom(), QSize(content.cx, content.cy));
}

void COndrelView::paintEvent(QPaintEvent* pEvent) {
  UpdateImageCache();
  QPainter painter(viewport());
  if (GetDocument()->GetOriginal() == nullptr) {
    DrawStartHint(painter, viewport()->rect());
  } else {
    const CPoint ptScroll = GetScrollPosition();
    const CSize content = m_zoom.ContentSize(m_sizeTotal);
    const CShownImages shown = Shown();
    const CShownImages::LABELS texts = shown.Labels();
    const CViewImages::CLabels labels{QString::fromStdString(texts.strLeft),
                                      QString::fromStdString(texts.strRight),
                                      QString::fromStdString(texts.strLegend)};
    m_images.Paint(painter, shown.Layers(), pEvent->rect(), Dpr(), QPoint(ptScroll.x, ptScroll.y),
                   GetZoom(), QSize(content.cx, content.cy), m_split, labels);
  }
  painter.end();
  // The title follows every repaint, so it always matches what is shown.
  if (QWidget* pWindow = window(); pWindow != this) {
    const QString strTitle = GetTitleText();
    if (pWindow->windowTitle() != strTitle) pWindow->setWindowTitle(strTitle);
  }
}

void COndrelView::InvalidateAll() {
  // The document may have replaced the pixels in place (a .let save makes the reconstruction the
  // original), so the next repaint converts afresh.
  m_images.Drop();
  ApplyZoom();
  viewport()->update();
}

void COndrelView::RepaintAll() {
  // A zoom or scroll moves the picture under a pointer that stays put: the readout follows.
  if (viewport()->underMouse())
    m_ptPointer = ClientToImage(viewport()->mapFromGlobal(QCursor::pos()));
  viewport()->update();
}

// --- scrolling --------------------------------------------------------------------------------

void COndrelView::SetScrollSizes(CSize sizeTotal, CSize sizePage, CSize sizeLine) {
  m_sizeTotal = sizeTotal;
  m_sizePage = sizePage;
  m_sizeLine = sizeLine;
  UpdateScrollBars();
}

void COndrelView::UpdateScrollBars() {
  // A scroll bar appears only along an axis in which the image exceeds the client area. Scroll
  // positions are device pixels, as the zoom's arithmetic is.
  const CSize sizeClient = ClientSize();
  const QSize client(sizeClient.cx, sizeClient.cy);
  QScrollBar* pH = horizontalScrollBar();
  QScrollBar* pV = verticalScrollBar();
  const CSize content = m_zoom.ContentSize(m_sizeTotal);
  // Content that fits the area without scroll bars needs none, even while bars that are about
  // to go still take room from the viewport.
  const CSize fit = FitArea();
  const bool bFits = content.cx <= fit.cx && content.cy <= fit.cy;
  pH->setRange(0, bFits ? 0 : std::max(0, content.cx - client.width()));
  pV->setRange(0, bFits ? 0 : std::max(0, content.cy - client.height()));
  pH->setPageStep(m_sizePage.cx);
  pV->setPageStep(m_sizePage.cy);
  pH->setSingleStep(m_sizeLine.cx);
  pV->setSingleStep(m_sizeLine.cy);
}

void COndrelView::resizeEvent(QResizeEvent* pEvent) {
  QAbstractScrollArea::resizeEvent(pEvent);
  ApplyZoom();
}

void COndrelView::scrollContentsBy(int /*dx*/, int /*dy*/) { RepaintAll(); }

CPoint COndrelView::GetScrollPosition() const {
  return CPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void COndrelView::ScrollToPosition(CPoint pt) {
  // The scroll bars keep the position within 0 ... the largest position on each axis.
  horizontalScrollBar()->setValue(pt.x);
  verticalScrollBar()->setValue(pt.y);
}

// --- panning ----------------------------------------------------------------------------------

void COndrelView::mousePressEvent(QMouseEvent* pEvent) {
  if (pEvent->button() == Qt::LeftButton) {
    const QPoint pt = pEvent->position().toPoint();
    // In the comparison the divider is grabbed where it is; anywhere else the button pans.
    m_split.m_bDragging = m_nShowMode == SHOW_COMPARE && GetDocument()->GetCompressed() &&
                          m_split.IsNear(pt.x(), viewport()->width());
    OnLButtonDown(CPoint(pt.x(), pt.y()));
  }
  QAbstractScrollArea::mousePressEvent(pEvent);
}

void COndrelView::mouseReleaseEvent(QMouseEvent* pEvent) {
  if (pEvent->button() == Qt::LeftButton) {
    m_split.m_bDragging = false;
    OnLButtonUp();
  }
  QAbstractScrollArea::mouseReleaseEvent(pEvent);
}

void COndrelView::mouseMoveEvent(QMouseEvent* pEvent) {
  const QPoint pt = pEvent->position().toPoint();
  m_ptPointer = ClientToImage(pt);
  const bool bLeft = (pEvent->buttons() & Qt::LeftButton) != 0;
  if (m_split.m_bDragging && bLeft) {
    SetDividerX(pt.x());
  } else if (!bLeft && m_nShowMode == SHOW_COMPARE && GetDocument()->GetCompressed() &&
             m_split.IsNear(pt.x(), viewport()->width())) {
    viewport()->setCursor(Qt::SplitHCursor);
  } else {
    OnMouseMove(bLeft, CPoint(pt.x(), pt.y()));
  }
  QAbstractScrollArea::mouseMoveEvent(pEvent);
}

void COndrelView::leaveEvent(QEvent* pEvent) {
  m_ptPointer = CPoint(-1, -1);
  QAbstractScrollArea::leaveEvent(pEvent);
}

void COndrelView::wheelEvent(QWheelEvent* pEvent) {
  if (!(pEvent->modifiers() & Qt::ControlModifier)) {
    QAbstractScrollArea::wheelEvent(pEvent);
    return;
  }
  pEvent->accept();
  if (GetDocument()->GetOriginal() == nullptr) return;
  // One step per notch (120 eighths of a degree); fine-grained wheels add up to a notch.
  m_nWheelDelta += pEvent->angleDelta().y();
  const QPoint pt = pEvent->position().toPoint();
  while (m_nWheelDelta >= 120) {
    m_nWheelDelta -= 120;
    ZoomAbout(CZoom::StepUp(GetZoom()), pt);
  }
  while (m_nWheelDelta <= -120) {
    m_nWheelDelta += 120;
    ZoomAbout(CZoom::StepDown(GetZoom()), pt);
  }
}

CPoint COndrelView::ClientToImage(QPoint ptClient) const {
  return m_zoom.ClientToImage(ToDevice(QPointF(ptClient) + QPointF(0.5, 0.5)), GetScrollPosition(),
                              m_sizeTotal);
}

int COndrelView::GetDividerX() const { return m_split.GetX(viewport()->width()); }

void COndrelView::SetDividerX(int x) {
  m_split.SetX(x, viewport()->width());
  RepaintAll();
}

void COndrelView::OnLButtonDown(CPoint point) { m_ptDown = point; }

void COndrelView::OnLButtonUp() { m_nDragDir = DRAG_NONE; }

void COndrelView::OnMouseMove(bool bLeftButton, CPoint point) {
  if (GetDocument()->GetOriginal() == nullptr) {
    viewport()->setCursor(m_hArrow);
    return;
  }
  if (!bLeftButton) {
    viewport()->setCursor(m_hHandUp);
    return;
  }
  // Measured from the press point, which stays put: the further the pointer is from it, the
  // faster the image moves; the first movement fixes the axis until the button is released.
  const CZoom::PAN_STEP step = CZoom::Pan(m_nDragDir, m_ptDown, point);
  m_nDragDir = step.nDragDir;
  // The hand points the way the image moves; before the first movement it keeps its cursor.
  const QCursor* const kHands[] = {nullptr, &m_hHandUp, &m_hHandDown, &m_hHandLeft, &m_hHandRight};
  if (m_nDragDir > DRAG_NONE && m_nDragDir <= DRAG_RIGHT)
    viewport()->setCursor(*kHands[m_nDragDir]);
  // The pointer's distance is in the window's pixels, the scroll position in the screen's.
  const CPoint ptPos = GetScrollPosition();
  const double dDpr = Dpr();
  ScrollToPosition(CPoint(ptPos.x + static_cast<int>(std::lround(step.dx * dDpr)),
                          ptPos.y + static_cast<int>(std::lround(step.dy * dDpr))));
}

// --- context menu -----------------------------------------------------------------------------

QMenu* COndrelView::CreateContextMenu(QWidget* pParent) {
  auto* pMenu = new QMenu(pParent);
  const std::vector<CMenuRes> menu = CResourceTable::Get().GetMenu(IDR_CONTEXTMENU);
  if (!menu.empty() && m_pRouter != nullptr) m_pRouter->FillMenu(pMenu, menu.front().items);
  return pMenu;
}

void COndrelView::contextMenuEvent(QContextMenuEvent* pEvent) {
  std::unique_ptr<QMenu> pMenu(CreateContextMenu(this));
  // Its top left corner at the point of the request; the chosen item is routed like any command.
  pMenu->exec(pEvent->globalPos());
}
