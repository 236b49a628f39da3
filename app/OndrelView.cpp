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
#include <QStatusTipEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "app/AppSettings.h"
#include "app/CHeatMap.h"
#include "app/CStatusText.h"
#include "app/ViewOverlays.h"
#include "app/CommandRouter.h"
#include "app/OndrelDoc.h"
#include "app/Resource.h"
#include "app/ResourceTable.h"
#include "dialogs/LastUsedOptions.h"
#include "dialogs/OptionDlg.h"
#include "platform/MessageBox.h"
#include "platform/qt/CBackgroundJob.h"
#include "platform/qt/CFileDialog.h"
#include "platform/qt/DibDraw.h"

namespace {

const char kCannotCompress[] =
    "Ondrel can only compress 24bits TRUE COLOR or 8bits GRAYSCALE image files.";
const char kOpenFilter[] =
    "All images ( *.bmp, *.png, *.jpg, *.tif, *.webp, *.pnm, *.let )|"
    "*.bmp;*.png;*.jpg;*.jpeg;*.jpe;*.tif;*.tiff;*.webp;*.pbm;*.pgm;*.ppm;*.pnm;*.let|"
    "Windows Bitmap files ( *.bmp )|*.bmp|PNG files ( *.png )|*.png|"
    "JPEG files ( *.jpg, *.jpeg )|*.jpg;*.jpeg;*.jpe|TIFF files ( *.tif, *.tiff )|*.tif;*.tiff|"
    "WebP files ( *.webp )|*.webp|Netpbm files ( *.pbm, *.pgm, *.ppm, *.pnm )|"
    "*.pbm;*.pgm;*.ppm;*.pnm|Wavelet image files ( *.let )|*.let||";
const char kBmpFilter[] =
    "Windows Bitmap files ( *.bmp )|*.bmp|PNG files ( *.png )|*.png||";
const char kLetFilter[] = "Wavelet image files ( *.let )|*.let||";

template <typename T>
QString Format(const char* pFormat, T value) {
  char sz[64];
  std::snprintf(sz, sizeof sz, pFormat, value);
  return QString::fromLatin1(sz);
}

// The file name without folder and extension, as the file dialogs report it.
std::string FileTitle(const std::string& strPath) {
  const std::string strName = strPath.substr(strPath.find_last_of('/') + 1);
  const std::string::size_type nDot = strName.find_last_of('.');
  return (nDot == std::string::npos || nDot == 0) ? strName : strName.substr(0, nDot);
}

}  // namespace

COndrelView::COndrelView(COndrelDoc* pDoc, QWidget* pParent)
    : QAbstractScrollArea(pParent), m_pDoc(pDoc) {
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
  router.Add(view, ID_INDICATOR_ZOOM, {}, [this](CCmdUI* p) { OnUpdateIndicatorZoom(p); });
  router.Add(view, ID_INDICATOR_PIXEL, {}, [this](CCmdUI* p) { OnUpdateIndicatorPixel(p); });
  router.Add(view, ID_INDICATOR_WIDTH, {}, [this](CCmdUI* p) { OnUpdateIndicatorWidth(p); });
  router.Add(view, ID_INDICATOR_HEIGHT, {}, [this](CCmdUI* p) { OnUpdateIndicatorHeight(p); });
  router.Add(view, ID_INDICATOR_ORIGSIZE, {}, [this](CCmdUI* p) { OnUpdateIndicatorOrigSize(p); });
  router.Add(view, ID_INDICATOR_COMPSIZE, {}, [this](CCmdUI* p) { OnUpdateIndicatorCompSize(p); });
  router.Add(view, ID_INDICATOR_RATIO, {}, [this](CCmdUI* p) { OnUpdateIndicatorRatio(p); });
  router.Add(view, ID_INDICATOR_SUMMARY, {}, [this](CCmdUI* p) { OnUpdateIndicatorSummary(p); });
}

// --- commands ---------------------------------------------------------------------------------

void COndrelView::OnFileOpen() {
  COndrelDoc* pDoc = GetDocument();
  if (pDoc->IsModified()) {
    const int nAnswer =
        MessageBox("Do you want to save the compressed image ?", MB_YESNOCANCEL | MB_ICONQUESTION);
    if (nAnswer == IDCANCEL) return;
    // Whatever the save's outcome, the user asked to open another file next.
    if (nAnswer == IDYES) OnFileSaveAs(true);
  }

  CFileDialog dlg(TRUE, std::string(), std::string(), OFN_FILEMUSTEXIST, kOpenFilter, window());
  dlg.SetTitle("Open image file");
  dlg.SetInitialFolder(CAppSettings::GetLastFolder());
  if (dlg.DoModal() != IDOK) return;

  const std::string strPath = dlg.GetPathName();
  CAppSettings::SetLastFolderFromPath(strPath);
  if (!COndrelDoc::IsLoadableFile(strPath)) {
    MessageBox("This is not an image or LET file.", MB_OK | MB_ICONWARNING);
    return;
  }
  // Opened directly: neither the document's path nor the recent-file list changes.
  if (!pDoc->OnOpenDocument(strPath)) return;

  pDoc->m_strFileName = dlg.GetFileTitle();
  m_nShowMode = SHOW_ORIGINAL;
  ResetZoom();
  SetScrollSizes(pDoc->GetDocSize(), CSize(10, 10), CSize(1, 1));
  InvalidateAll();
}

void COndrelView::OnFileCompress() {
  COndrelDoc* pDoc = GetDocument();
  CDib* pOriginal = pDoc->GetOriginal();
  if (pOriginal == nullptr) return;
  if (pOriginal->GetColorMode() == CM_NONE) {
    MessageBox(kCannotCompress, MB_OK | MB_ICONWARNING);
    return;
  }

  COptionDlg dlg(window());
  dlg.m_WavImg = pDoc->GetCompressOptions();
  dlg.m_goal = pDoc->GetEncodeGoal();
  dlg.m_pOriginal = pOriginal;
  if (dlg.exec() != QDialog::Accepted) return;

  // The whole image is compressed on a worker thread: the window keeps painting and the user
  // can cancel. Cancelled or failed, the document stays as it was, options included.
  COMPRESS_OUTCOME outcome;
  SetStatusMessage(QStringLiteral("Compressing..."));
  const bool bDone = CBackgroundJob::Run(
      window(), QStringLiteral("Compressing the image..."),
      [&](const CBackgroundJob::ProgressFn& progress) {
        outcome = pDoc->RunCompression(dlg.m_WavImg, dlg.m_goal, progress);
      });
  SetStatusMessage(QString());
  if (!bDone || outcome.nStatus == COMPRESS_OUTCOME::cancelled) return;
  if (outcome.nStatus != COMPRESS_OUTCOME::ok) {
    // An unreachable target names the nearest reachable value; a failure says why, after
    // whatever the codec reported itself.
    if (!outcome.strMessage.empty()) MessageBox(outcome.strMessage, MB_OK | MB_ICONWARNING);
    return;
  }
  if (!pDoc->TakePendingCompression()) return;
  const double dPsnr = outcome.fPsnr;
  m_nShowMode = SHOW_COMPRESSED;
  pDoc->SetModifiedFlag(TRUE);
  // The dialogs' controls as they were for this compression, for "Last Used" (also after a
  // restart).
  CLastUsedOptions::Save(dlg.m_WavImg, dlg.m_goal);
  if (dPsnr != -1.0) {
    MessageBox(Format("Successfully compressed!\nPSNR : %.3f", dPsnr).toStdString(),
               MB_OK | MB_ICONINFORMATION);
  }
  InvalidateAll();
}

void COndrelView::SetStatusMessage(const QString& strText) {
  // The frame shows status tips in its message pane; an empty one brings back its idle text.
  QStatusTipEvent event(strText);
  QCoreApplication::sendEvent(window(), &event);
}

void COndrelView::OnFileSaveAs(bool bFromOpenQuestion) {
  COndrelDoc* pDoc = GetDocument();
  bool bCompress = false;
  const char* pFilter = kBmpFilter;
  const char* pDefExt = "bmp";
  if (!pDoc->IsLetFile()) {
    const CDib* pOriginal = pDoc->GetOriginal();
    if (pOriginal == nullptr || pOriginal->GetColorMode() == CM_NONE) {
      MessageBox(kCannotCompress, MB_OK | MB_ICONWARNING);
      return;
    }
    pFilter = kLetFilter;
    pDefExt = "let";
    bCompress = true;
  }

  CFileDialog dlg(FALSE, pDefExt, pDoc->m_strFileName, OFN_OVERWRITEPROMPT, pFilter, window());
  dlg.SetTitle("Save image file");
  dlg.SetInitialFolder(CAppSettings::GetLastFolder());
  if (dlg.DoModal() != IDOK) return;
  CAppSettings::SetLastFolderFromPath(dlg.GetPathName());

  if (bCompress) {
    if (!pDoc->HasCompressedData()) OnFileCompress();
    // Nothing to save when the options dialog was cancelled or the compression failed. Asked
    // from Open's question, an existing reconstruction is what the user wants kept, shown or not.
    const bool bKeepExisting = bFromOpenQuestion && pDoc->HasCompressedData();
    if (m_nShowMode != SHOW_COMPRESSED && !bKeepExisting) return;
  }

  const std::string strPath = dlg.GetPathName();
  if (!pDoc->OnSaveDocument(strPath)) return;

  pDoc->m_strFileName = dlg.GetFileTitle();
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

void COndrelView::OnUpdateFileCompress(CCmdUI* pCmdUI) const {
  const COndrelDoc* pDoc = GetDocument();
  pCmdUI->Enable(pDoc->GetOriginal() != nullptr && m_nShowMode == SHOW_ORIGINAL &&
                 !pDoc->IsLetFile());
}

void COndrelView::OnUpdateFileSaveAs(CCmdUI* pCmdUI) const {
  const COndrelDoc* pDoc = GetDocument();
  const bool bCompressed = pDoc->GetCompressed() != nullptr;
  pCmdUI->Enable(pDoc->GetOriginal() != nullptr &&
                 ((!bCompressed && m_nShowMode == SHOW_ORIGINAL) ||
                  (bCompressed && m_nShowMode == SHOW_COMPRESSED)));
}

void COndrelView::OnUpdateViewOriginal(CCmdUI* pCmdUI) const {
  pCmdUI->Enable(GetDocument()->GetOriginal() != nullptr);
  pCmdUI->SetCheck(m_nShowMode == SHOW_ORIGINAL);
}

void COndrelView::OnUpdateViewCompressed(CCmdUI* pCmdUI) const {
  pCmdUI->Enable(GetDocument()->GetCompressed() != nullptr);
  pCmdUI->SetCheck(m_nShowMode == SHOW_COMPRESSED);
}

void COndrelView::OnUpdateViewCompare(CCmdUI* pCmdUI) const {
  pCmdUI->Enable(GetDocument()->GetCompressed() != nullptr);
  pCmdUI->SetCheck(m_nShowMode == SHOW_COMPARE);
}

void COndrelView::OnUpdateViewErrorMap(CCmdUI* pCmdUI) const {
  pCmdUI->Enable(GetDocument()->GetCompressed() != nullptr);
  pCmdUI->SetCheck(m_nShowMode == SHOW_ERROR_MAP);
}

void COndrelView::OnUpdateViewZoom(UINT nID, CCmdUI* pCmdUI) const {
  const bool bImage = GetDocument()->GetOriginal() != nullptr;
  const double dZoom = GetZoom();
  switch (nID) {
    case ID_VIEW_ZOOM_IN:
      pCmdUI->Enable(bImage && dZoom < CZoom::kMaxZoom);
      break;
    case ID_VIEW_ZOOM_OUT:
      pCmdUI->Enable(bImage && dZoom > CZoom::kMinZoom);
      break;
    case ID_VIEW_ZOOM_FIT:
      // An image that opened reduced to fit counts as fitted.
      pCmdUI->Enable(bImage);
      pCmdUI->SetCheck(bImage && (m_zoom.GetMode() == CZoom::ZOOM_FIT ||
                                  (m_zoom.GetMode() == CZoom::ZOOM_AUTO && dZoom < 1.0)));
      break;
    case ID_VIEW_ZOOM_ACTUAL:
      pCmdUI->Enable(bImage);
      pCmdUI->SetCheck(bImage && dZoom == 1.0);
      break;
    default:  // the menu line that shows the zoom
      pCmdUI->Enable(FALSE);
      pCmdUI->SetText(QStringLiteral("Zoom: ") +
                      (bImage ? GetZoomText() : QStringLiteral("100 %")));
      break;
  }
}

void COndrelView::OnUpdateIndicatorZoom(CCmdUI* pCmdUI) const { pCmdUI->SetText(GetZoomText()); }

void COndrelView::OnUpdateIndicatorPixel(CCmdUI* pCmdUI) const { pCmdUI->SetText(GetPixelText()); }

QString COndrelView::GetZoomText() const {
  if (GetDocument()->GetOriginal() == nullptr) return QString();
  return QString::fromStdString(CStatusText::Zoom(GetZoom()));
}

QString COndrelView::GetPixelText() const {
  // The shown image's values; in Compare and Error Map both images' and their difference.
  const COndrelDoc* pDoc = GetDocument();
  const CDib* pFirst = m_nShowMode == SHOW_COMPRESSED ? pDoc->GetCompressed() : pDoc->GetOriginal();
  const CDib* pSecond = m_nShowMode >= SHOW_COMPARE ? pDoc->GetCompressed() : nullptr;
  return QString::fromStdString(CStatusText::Pixel(pFirst, pSecond, m_ptPointer));
}

namespace {

void SetPane(CCmdUI* pCmdUI, const std::string& strText, const std::string& strTip) {
  pCmdUI->SetText(QString::fromStdString(strText));
  pCmdUI->SetToolTip(QString::fromStdString(strTip));
}

}  // namespace

void COndrelView::OnUpdateIndicatorWidth(CCmdUI* pCmdUI) const {
  SetPane(pCmdUI, CStatusText::Width(*GetDocument()), "Width of the image in pixels");
}

void COndrelView::OnUpdateIndicatorHeight(CCmdUI* pCmdUI) const {
  SetPane(pCmdUI, CStatusText::Height(*GetDocument()), "Height of the image in pixels");
}

void COndrelView::OnUpdateIndicatorOrigSize(CCmdUI* pCmdUI) const {
  SetPane(pCmdUI, CStatusText::OrigSize(*GetDocument()), CStatusText::OrigSizeTip(*GetDocument()));
}

void COndrelView::OnUpdateIndicatorCompSize(CCmdUI* pCmdUI) const {
  SetPane(pCmdUI, CStatusText::CompSize(*GetDocument()), CStatusText::CompSizeTip(*GetDocument()));
}

void COndrelView::OnUpdateIndicatorRatio(CCmdUI* pCmdUI) const {
  SetPane(pCmdUI, CStatusText::FileRatio(*GetDocument()),
          CStatusText::FileRatioTip(*GetDocument()));
}

void COndrelView::OnUpdateIndicatorSummary(CCmdUI* pCmdUI) const {
  SetPane(pCmdUI, CStatusText::Summary(*GetDocument()), CStatusText::SummaryTip(*GetDocument()));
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
  const COndrelDoc* pDoc = GetDocument();
  const CDib* pShown = m_nShowMode == SHOW_ORIGINAL ? pDoc->GetOriginal() : pDoc->GetCompressed();
  QString strTitle = QStringLiteral("Ondrel -- Wavelet Image Compressor");
  if (pShown != nullptr) {
    switch (m_nShowMode) {
      case SHOW_ORIGINAL:
        strTitle += QStringLiteral(" ( ");
        break;
      case SHOW_COMPRESSED:
        strTitle += QStringLiteral(" ( Compressed ");
        break;
      case SHOW_COMPARE:
        strTitle += QStringLiteral(" ( Compare ");
        break;
      default:
        strTitle += QStringLiteral(" ( Error Map ");
        break;
    }
    strTitle += QString::fromStdString(pDoc->m_strFileName);
    strTitle += QString::fromStdString(pDoc->GetFileExtension());
    strTitle += QStringLiteral(" )");
  }
  return strTitle;
}

void COndrelView::UpdateImageCache() {
  const COndrelDoc* pDoc = GetDocument();
  static constexpr int kNeeds[] = {
      CViewImages::NEED_ORIGINAL,                                 // SHOW_ORIGINAL
      CViewImages::NEED_COMPRESSED,                               // SHOW_COMPRESSED
      CViewImages::NEED_ORIGINAL | CViewImages::NEED_COMPRESSED,  // SHOW_COMPARE
      CViewImages::NEED_ERROR_MAP};                               // SHOW_ERROR_MAP
  m_images.Update(pDoc->GetOriginal(), pDoc->GetCompressed(),
                  kNeeds[std::clamp(m_nShowMode, 0, 3)]);
}

const CErrorMap& COndrelView::GetErrorMap() {
  return m_images.GetErrorMap(GetDocument()->GetOriginal(), GetDocument()->GetCompressed());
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
    // Everything below is in device pixels, so 100 % puts one image pixel on one screen pixel
    // whatever the display's scaling.
    const double dDpr = Dpr();
    painter.setWorldTransform(QTransform::fromScale(1.0 / dDpr, 1.0 / dDpr));
    const QRectF rcLogical(pEvent->rect());
    const QRect rcDamaged(QPoint(static_cast<int>(std::floor(rcLogical.left() * dDpr)),
                                 static_cast<int>(std::floor(rcLogical.top() * dDpr))),
                          QPoint(static_cast<int>(std::ceil(rcLogical.right() * dDpr)),
                                 static_cast<int>(std::ceil(rcLogical.bottom() * dDpr))));
    const CSize client = ClientSize();
    const QRect rcClient(0, 0, client.cx, client.cy);
    const CPoint ptScroll = GetScrollPosition();
    const QPoint scroll(ptScroll.x, ptScroll.y);
    const double dZoom = GetZoom();
    const CSize content = m_zoom.ContentSize(m_sizeTotal);
    const QSize sizeContent(content.cx, content.cy);
    auto toQ = [](const CRect& rc) { return QRect(rc.left, rc.top, rc.Width(), rc.Height()); };
    switch (m_nShowMode) {
      case SHOW_ORIGINAL:
        m_images.Original().Draw(painter, rcDamaged, scroll, dZoom, sizeContent);
        break;
      case SHOW_COMPRESSED:
        m_images.Compressed().Draw(painter, rcDamaged, scroll, dZoom, sizeContent);
        break;
      case SHOW_COMPARE:
        if (!m_images.Compressed().IsNull()) {
          const CRect rcAll(0, 0, client.cx, client.cy);
          m_images.Original().Draw(painter, rcDamaged & toQ(m_split.LeftPart(rcAll)), scroll,
                                   dZoom, sizeContent);
          m_images.Compressed().Draw(painter, rcDamaged & toQ(m_split.RightPart(rcAll)), scroll,
                                     dZoom, sizeContent);
          painter.resetTransform();
          DrawDivider(painter, viewport()->rect(), m_split.GetX(viewport()->width()),
                      QStringLiteral("Original"), QStringLiteral("Compressed"));
        }
        break;
      default:
        if (!m_images.Heat().IsNull()) {
          m_images.Heat().Draw(painter, rcDamaged, scroll, dZoom, sizeContent);
          painter.resetTransform();
          CHeatMap::DrawLegend(painter, viewport()->rect(), m_images.GetErrorMax());
        }
        break;
    }
    static_cast<void>(rcClient);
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
  // faster the image moves.
  int dx = point.x - m_ptDown.x;
  int dy = point.y - m_ptDown.y;
  const CPoint ptPos = GetScrollPosition();

  // The first movement fixes the axis until the button is released (horizontal wins when both
  // change at once); within the axis the direction follows the sign.
  if (m_nDragDir == DRAG_NONE || m_nDragDir == DRAG_LEFT || m_nDragDir == DRAG_RIGHT) {
    if (dx < 0) m_nDragDir = DRAG_LEFT;
    if (dx > 0) m_nDragDir = DRAG_RIGHT;
  }
  if (m_nDragDir == DRAG_NONE || m_nDragDir == DRAG_UP || m_nDragDir == DRAG_DOWN) {
    if (dy < 0) m_nDragDir = DRAG_UP;
    if (dy > 0) m_nDragDir = DRAG_DOWN;
  }
  switch (m_nDragDir) {
    case DRAG_UP:
      viewport()->setCursor(m_hHandUp);
      dx = 0;
      break;
    case DRAG_DOWN:
      viewport()->setCursor(m_hHandDown);
      dx = 0;
      break;
    case DRAG_LEFT:
      viewport()->setCursor(m_hHandLeft);
      dy = 0;
      break;
    case DRAG_RIGHT:
      viewport()->setCursor(m_hHandRight);
      dy = 0;
      break;
    default:
      break;
  }
  // The pointer's distance is in the window's pixels, the scroll position in the screen's.
  const double dDpr = Dpr();
  ScrollToPosition(CPoint(ptPos.x + static_cast<int>(std::lround(dx * dDpr)),
                          ptPos.y + static_cast<int>(std::lround(dy * dDpr))));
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
