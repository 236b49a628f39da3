// app/MainFrm.cpp: building the bars and menus from the resource table, the status prompts,
// the bar toggles, dropped files and the close question.
#include "app/MainFrm.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QUrl>

#include "app/AppSettings.h"
#include "app/CStatusLayout.h"
#include "app/CommandRouter.h"
#include "app/OndrelView.h"
#include "app/Resource.h"
#include "app/ResourceTable.h"
#include "platform/Trace.h"

namespace {

// The status bar's panes, left to right: the message pane, then label and value by turns.
constexpr UINT kIndicators[] = {
    ID_SEPARATOR,                 // the message pane
    ID_INDICATOR_WIDTH_LABEL,     // "Width"
    ID_INDICATOR_WIDTH,           // image width
    ID_INDICATOR_HEIGHT_LABEL,    // "Height"
    ID_INDICATOR_HEIGHT,          // image height
    ID_INDICATOR_ORIGSIZE_LABEL,  // "Original Size"
    ID_INDICATOR_ORIGSIZE,        // bitmap file size
    ID_INDICATOR_COMPSIZE_LABEL,  // "Compressed Size"
    ID_INDICATOR_COMPSIZE,        // .let file size
    ID_INDICATOR_RATIO_LABEL,     // "Ratio"
    ID_INDICATOR_RATIO,           // .let size / bitmap size
    ID_INDICATOR_SUMMARY,         // the same numbers as people read them
    ID_INDICATOR_ZOOM,            // zoom factor
    ID_INDICATOR_PIXEL,           // the pixel under the pointer in both images
};
constexpr int kMessagePaneWidth = 98;
// Below this the view has too little room to show a picture, menus and toolbar.
constexpr int kMinWindowWidth = 480;
constexpr int kMinWindowHeight = 320;
// Room the status bar takes around and between its panes (its layout's spacing and margins and
// the size grip), in pixels.
constexpr int kPaneSpacing = 6;
constexpr int kStatusBarMargins = 24;

// What gives way first when the bar is narrow (lowest first): the design's panes, whose numbers
// the summary also shows, from the image's width on; then the message pane, the summary, the
// zoom; the pointer readout last.
int PanePriority(UINT nID) {
  switch (nID) {
    case ID_INDICATOR_WIDTH_LABEL:
    case ID_INDICATOR_WIDTH:
      return 1;
    case ID_INDICATOR_HEIGHT_LABEL:
    case ID_INDICATOR_HEIGHT:
      return 2;
    case ID_INDICATOR_ORIGSIZE_LABEL:
    case ID_INDICATOR_ORIGSIZE:
      return 3;
    case ID_INDICATOR_COMPSIZE_LABEL:
    case ID_INDICATOR_COMPSIZE:
      return 4;
    case ID_INDICATOR_RATIO_LABEL:
    case ID_INDICATOR_RATIO:
      return 5;
    case ID_SEPARATOR:
      return 6;
    case ID_INDICATOR_SUMMARY:
      return 7;
    case ID_INDICATOR_ZOOM:
      return 8;
    default:  // the pointer readout
      return 9;
  }
}

// A pane that shortens its text with "..." rather than cut it off when it is made narrower
// than the text.
class CPaneLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* pEvent) override {
    const QRect rc = contentsRect().adjusted(margin() + 2, 0, -margin() - 2, 0);
    if (fontMetrics().horizontalAdvance(text()) <= rc.width()) {
      QLabel::paintEvent(pEvent);
      return;
    }
    QFrame::paintEvent(pEvent);
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(rc, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, rc.width()));
  }
};

// How a recent file is listed: short paths whole, long ones by their last folder and name.
QString RecentFileText(int nIndex, const QString& strPath) {
  QString strShown = strPath;
  if (strShown.size() > 30) {
    const QFileInfo info(strPath);
    strShown = QStringLiteral("...") + "/" + info.dir().dirName() + "/" + info.fileName();
  }
  strShown.replace('&', QStringLiteral("&&"));
  return QStringLiteral("&%1 %2").arg(nIndex + 1).arg(strShown);
}

}  // namespace

CMainFrame::CMainFrame(CCommandRouter& router, QWidget* pParent)
    : QMainWindow(pParent), m_router(router) {
  setWindowIcon(CResourceTable::Get().GetIcon(IDR_MAINFRAME));
  setWindowTitle(CResourceTable::Get().LoadString(IDR_MAINFRAME).section('\n', 0, 0));
  setAcceptDrops(true);
  resize(820, 660);  // room for a 768 x 512 photograph with the bars
}

CMainFrame::~CMainFrame() = default;

BOOL CMainFrame::OnCreate() {
  if (!CreateToolBar()) {
    TRACE("Failed to create toolbar\n");
    return FALSE;
  }
  if (!CreateStatusBar()) {
    TRACE("Failed to create status bar\n");
    return FALSE;
  }
  CreateMenuBar();
  CreateAccelerators();
  // A narrow window hides or shortens panes (LayoutPanes) rather than let them overlap.
  setMinimumSize(kMinWindowWidth, kMinWindowHeight);
  return TRUE;
}

BOOL CMainFrame::CreateToolBar() {
  const CResourceTable& res = CResourceTable::Get();
  const CToolbarRes bar = res.GetToolbar(IDR_MAINFRAME);
  if (bar.buttons.empty() || bar.strip.isNull()) return FALSE;

  m_wndToolBar = new QToolBar(this);
  m_wndToolBar->setObjectName(QStringLiteral("toolbar_%1").arg(ID_VIEW_TOOLBAR));
  m_wndToolBar->setWindowTitle(QStringLiteral("Toolbar"));  // caption when it floats
  m_wndToolBar->setIconSize(bar.buttonSize);
  m_wndToolBar->setMovable(true);
  m_wndToolBar->setFloatable(true);
  m_wndToolBar->setAllowedAreas(Qt::AllToolBarAreas);
  int nImage = 0;
  for (UINT nID : bar.buttons) {
    if (nID == ID_SEPARATOR) {
      m_wndToolBar->addSeparator();
      continue;
    }
    // Tooltip and status prompt come from the command's string.
    QAction* pAction = m_router.CreateAction(res.GetTooltip(nID), nID, m_wndToolBar);
    pAction->setIcon(QIcon(res.GetToolbarImage(IDR_MAINFRAME, nImage++)));
    m_wndToolBar->addAction(pAction);
  }
  addToolBar(Qt::TopToolBarArea, m_wndToolBar);
  return TRUE;
}

BOOL CMainFrame::CreateStatusBar() {
  const CResourceTable& res = CResourceTable::Get();
  m_wndStatusBar = new QStatusBar(this);
  m_wndStatusBar->setObjectName(QStringLiteral("statusbar_%1").arg(ID_VIEW_STATUS_BAR));
  // Each pane draws its own border (value panes sunken, the others none).
  m_wndStatusBar->setStyleSheet(QStringLiteral("QStatusBar::item { border: none; }"));
  const QFontMetrics metrics(m_wndStatusBar->font());
  for (UINT nID : kIndicators) {
    auto* pPane = new CPaneLabel(m_wndStatusBar);
    pPane->setProperty("paneId", nID);
    pPane->setObjectName(QStringLiteral("pane_%1").arg(nID));
    const QString strText = res.LoadString(nID);
    if (nID == ID_SEPARATOR) {
      pPane->setFrameStyle(QFrame::NoFrame);
      pPane->setFixedWidth(kMessagePaneWidth);
      pPane->setText(res.LoadString(AFX_IDS_IDLEMESSAGE));
    } else {
      const bool bValue = nID == ID_INDICATOR_WIDTH || nID == ID_INDICATOR_HEIGHT ||
                          nID == ID_INDICATOR_ORIGSIZE || nID == ID_INDICATOR_COMPSIZE ||
                          nID == ID_INDICATOR_RATIO || nID == ID_INDICATOR_ZOOM ||
                          nID == ID_INDICATOR_PIXEL || nID == ID_INDICATOR_SUMMARY;
      pPane->setFrameStyle(bValue ? (QFrame::Panel | QFrame::Sunken) : QFrame::NoFrame);
      // The pane's string sets its width; labels keep showing it, values are replaced by the
      // view's update handlers at the first refresh.
      pPane->setText(strText);
      const int nTextWidth = metrics.horizontalAdvance(strText) + 2 * pPane->frameWidth() + 6;
      pPane->setFixedWidth(nTextWidth);
      if (nID == ID_INDICATOR_SUMMARY) {
        pPane->setToolTip(
            QStringLiteral("The image and its compression in the units people "
                           "read; the exact numbers are in the panes beside it."));
      }
      if (bValue) m_router.BindPane(pPane, nID);
    }
    m_wndStatusBar->addWidget(pPane);
    m_panes.push_back(pPane);
  }
  for (QLabel* pPane : m_panes) m_paneWidths.push_back(pPane->width());
  // The bar takes any width; LayoutPanes decides what shows in it.
  m_wndStatusBar->setMinimumWidth(1);
  m_wndStatusBar->installEventFilter(this);
  setStatusBar(m_wndStatusBar);
  return m_panes.size() == std::size(kIndicators) ? TRUE : FALSE;
}

void CMainFrame::CreateMenuBar() {
  const std::vector<CMenuRes> menu = CResourceTable::Get().GetMenu(IDR_MAINFRAME);
  for (const CMenuRes& popup : menu) {
    QMenu* pMenu = menuBar()->addMenu(popup.strText);
    m_router.FillMenu(pMenu, popup.items);
    // When a menu closes the message pane returns to the idle text.
    connect(pMenu, &QMenu::aboutToHide, this, [this] { SetMessageText(QString()); });
    if (QAction* pPlaceholder =
            pMenu->findChild<QAction*>(QStringLiteral("command_%1").arg(ID_FILE_MRU_FILE1))) {
      m_pFileMenu = pMenu;
      m_pRecentPlaceholder = pPlaceholder;
    }
  }
  SetRecentFiles({});
}

void CMainFrame::CreateAccelerators() {
  for (const CAcceleratorRes& accel : CResourceTable::Get().GetAccelerators(IDR_MAINFRAME)) {
    auto* pAction = new QAction(this);
    pAction->setObjectName(QStringLiteral("accel_%1").arg(accel.nID));
    pAction->setShortcut(accel.key);
    pAction->setShortcutContext(Qt::WindowShortcut);
    const UINT nID = accel.nID;
    // Routed like the menu item: a disabled command ignores its key.
    connect(pAction, &QAction::triggered, &m_router, [this, nID] { m_router.Execute(nID); });
    addAction(pAction);
  }
}

void CMainFrame::RegisterCommands(CCommandRouter& router) {
  const auto frame = CCommandRouter::TARGET_FRAME;
  router.Add(
      frame, ID_VIEW_TOOLBAR, [this] { m_wndToolBar->setVisible(m_wndToolBar->isHidden()); },
      [this](CCmdUI* p) { p->SetCheck(!m_wndToolBar->isHidden()); });
  router.Add(
      frame, ID_VIEW_STATUS_BAR, [this] { m_wndStatusBar->setVisible(m_wndStatusBar->isHidden()); },
      [this](CCmdUI* p) { p->SetCheck(!m_wndStatusBar->isHidden()); });
  router.Add(frame, ID_APP_EXIT, [this] { close(); });
}

void CMainFrame::SetView(COndrelView* pView) { setCentralWidget(pView); }

void CMainFrame::SetRecentFiles(const QStringList& files) {
  if (m_pFileMenu == nullptr || m_pRecentPlaceholder == nullptr) return;
  for (QAction* pAction : m_recentActions) delete pAction;
  m_recentActions.clear();
  for (int i = 0; i < files.size() && ID_FILE_MRU_FILE1 + i <= ID_FILE_MRU_LAST; ++i) {
    QAction* pAction =
        m_router.CreateAction(RecentFileText(i, files[i]), ID_FILE_MRU_FILE1 + i, m_pFileMenu);
    m_pFileMenu->insertAction(m_pRecentPlaceholder, pAction);
    m_recentActions.push_back(pAction);
  }
  m_pRecentPlaceholder->setVisible(files.isEmpty());
}

void CMainFrame::LayoutPanes() {
  if (m_panes.empty()) return;
  // The elidable panes may shrink to a few characters: what they show first still helps.
  const int nShort = m_wndStatusBar->fontMetrics().horizontalAdvance(QStringLiteral("0000, 0000"));
  std::vector<CStatusLayout::PANE> panes;
  for (std::size_t i = 0; i < m_panes.size(); ++i) {
    const UINT nID = m_panes[i]->property("paneId").toUInt();
    const bool bElidable = nID == ID_INDICATOR_SUMMARY || nID == ID_INDICATOR_PIXEL;
    const int nWidth = m_paneWidths[i];
    panes.push_back({nWidth, bElidable ? std::min(nWidth, nShort) : nWidth, PanePriority(nID),
                     PanePriority(nID)});
  }
  const int nGrip = m_wndStatusBar->isSizeGripEnabled() ? 20 : 0;
  const int nAvailable = m_wndStatusBar->width() - kStatusBarMargins - nGrip;
  const std::vector<int> widths = CStatusLayout::Widths(panes, nAvailable, kPaneSpacing);
  for (std::size_t i = 0; i < m_panes.size(); ++i) {
    if (widths[i] > 0) m_panes[i]->setFixedWidth(widths[i]);
    m_panes[i]->setVisible(widths[i] > 0);
  }
}

bool CMainFrame::eventFilter(QObject* pObject, QEvent* pEvent) {
  if (pObject == m_wndStatusBar && pEvent->type() == QEvent::Resize) LayoutPanes();
  return QMainWindow::eventFilter(pObject, pEvent);
}

QLabel* CMainFrame::GetPane(int nIndex) const {
  return nIndex >= 0 && nIndex < GetPaneCount() ? m_panes[nIndex] : nullptr;
}

void CMainFrame::SetMessageText(const QString& strText) {
  if (m_panes.empty()) return;
  const QString strShown =
      strText.isEmpty() ? CResourceTable::Get().LoadString(AFX_IDS_IDLEMESSAGE) : strText;
  if (m_panes[0]->text() != strShown) m_panes[0]->setText(strShown);
}

bool CMainFrame::event(QEvent* pEvent) {
  // Prompts of menu items and toolbar buttons go to the message pane, not over the whole bar.
  if (pEvent->type() == QEvent::StatusTip) {
    SetMessageText(static_cast<QStatusTipEvent*>(pEvent)->tip());
    return true;
  }
  return QMainWindow::event(pEvent);
}

void CMainFrame::closeEvent(QCloseEvent* pEvent) {
  if (m_closeHandler && !m_closeHandler()) {
    pEvent->ignore();
    return;
  }
  CAppSettings::SaveWindowState(*this);
  pEvent->accept();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* pEvent) {
  const QMimeData* pData = pEvent->mimeData();
  if (pData->hasUrls() && !pData->urls().isEmpty() && pData->urls().front().isLocalFile()) {
    pEvent->acceptProposedAction();
  }
}

void CMainFrame::dropEvent(QDropEvent* pEvent) {
  const QList<QUrl> urls = pEvent->mimeData()->urls();
  if (urls.isEmpty() || !urls.front().isLocalFile()) return;
  pEvent->acceptProposedAction();
  QStringList paths;
  for (const QUrl& url : urls)
    if (url.isLocalFile()) paths << url.toLocalFile();
  // One document at a time: a single file is opened; several files or a folder go to the batch
  // window. Either after the drop has finished, so that a message box or a window does not hold
  // up the program the files came from.
  const bool bBatch = paths.size() > 1 || QFileInfo(paths.front()).isDir();
  QMetaObject::invokeMethod(
      this,
      [this, paths, bBatch] {
        if (bBatch && m_batchDropHandler)
          m_batchDropHandler(paths);
        else if (m_dropHandler)
          m_dropHandler(paths.front());
      },
      Qt::QueuedConnection);
}

QLabel* CMainFrame::GetPaneById(UINT nID) const {
  for (QLabel* pPane : m_panes)
    if (pPane->property("paneId").toUInt() == nID) return pPane;
  return nullptr;
}
