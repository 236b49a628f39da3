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
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QUrl>

#include "app/AppSettings.h"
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
    ID_INDICATOR_SSIM_LABEL,      // "SSIM"
    ID_INDICATOR_SSIM,            // SSIM of the reconstruction against the original
    ID_INDICATOR_ZOOM,            // zoom factor
    ID_INDICATOR_PIXEL,           // the pixel under the pointer in both images
};
constexpr int kMessagePaneWidth = 98;
// Below this the view has too little room to show a picture, menus and toolbar.
constexpr int kMinWindowHeight = 320;
// Room the status bar takes around and between its panes (its layout's spacing and margins and
// the size grip), in pixels.
constexpr int kPaneSpacing = 6;
constexpr int kStatusBarMargins = 24;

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
  // The window is never narrower than the status bar's panes, which would otherwise overlap.
  // The pointer readout, last, is left out: it gives way (cut on the right) rather than keep
  // the window wider than a small screen.
  int nPanes = 0;
  for (const QLabel* pPane : m_panes) {
    if (pPane->objectName() != QStringLiteral("pane_%1").arg(ID_INDICATOR_PIXEL))
      nPanes += pPane->minimumWidth() + kPaneSpacing;
  }
  setMinimumSize(nPanes + kStatusBarMargins, kMinWindowHeight);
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
    auto* pPane = new QLabel(m_wndStatusBar);
    pPane->setObjectName(QStringLiteral("pane_%1").arg(nID));
    const QString strText = res.LoadString(nID);
    if (nID == ID_SEPARATOR) {
      pPane->setFrameStyle(QFrame::NoFrame);
      pPane->setFixedWidth(kMessagePaneWidth);
      pPane->setText(res.LoadString(AFX_IDS_IDLEMESSAGE));
    } else {
      const bool bValue = nID == ID_INDICATOR_WIDTH || nID == ID_INDICATOR_HEIGHT ||
                          nID == ID_INDICATOR_ORIGSIZE || nID == ID_INDICATOR_COMPSIZE ||
                          nID == ID_INDICATOR_RATIO || nID == ID_INDICATOR_SSIM ||
                          nID == ID_INDICATOR_ZOOM || nID == ID_INDICATOR_PIXEL;
      pPane->setFrameStyle(bValue ? (QFrame::Panel | QFrame::Sunken) : QFrame::NoFrame);
      // The pane's string sets its width; labels keep showing it, values are replaced by the
      // view's update handlers at the first refresh.
      pPane->setText(strText);
      const int nTextWidth = metrics.horizontalAdvance(strText) + 2 * pPane->frameWidth() + 6;
      pPane->setMinimumWidth(nTextWidth);
      if (nID == ID_INDICATOR_PIXEL) {
        pPane->setMinimumWidth(0);
        pPane->setMaximumWidth(nTextWidth);
        pPane->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      }
      if (bValue) m_router.BindPane(pPane, nID);
    }
    m_wndStatusBar->addWidget(pPane);
    m_panes.push_back(pPane);
  }
  // The window's minimum width (OnCreate) keeps every pane whole; the bar itself may shrink with
  // it when it floats in a layout of its own.
  m_wndStatusBar->setMinimumWidth(1);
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
  // One document at a time: the first file is opened, after the drop has finished, so that a
  // message box does not hold up the program the file came from.
  const QString strPath = urls.front().toLocalFile();
  QMetaObject::invokeMethod(
      this,
      [this, strPath] {
        if (m_dropHandler) m_dropHandler(strPath);
      },
      Qt::QueuedConnection);
}
