// app/MainFrm.h: the main window: menu bar (menu 128), toolbar (toolbar 128), the eleven-pane
// status bar and the accelerators, all bound to the command router; it also takes files dropped
// on it and asks before it closes.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/Types.h"

class CCommandRouter;
class COndrelView;
class QLabel;
class QMenu;
class QStatusBar;
class QToolBar;

class CMainFrame : public QMainWindow {
 public:
  // The router is not owned and outlives the frame.
  explicit CMainFrame(CCommandRouter& router, QWidget* pParent = nullptr);
  ~CMainFrame() override;

  // Creates the toolbar, the status bar, the menu bar and the accelerators. FALSE (after a trace
  // line) when a bar cannot be made; the program then ends.
  BOOL OnCreate();
  // The frame's commands: the toolbar and status-bar toggles and Exit.
  void RegisterCommands(CCommandRouter& router);
  // Makes the view the window's client area (the frame owns it from then on).
  void SetView(COndrelView* pView);

  // Shows the recent files in the File menu (the disabled "Recent File" entry when empty).
  void SetRecentFiles(const QStringList& files);

  // Asked before the window closes; FALSE keeps it open.
  void SetCloseHandler(std::function<bool()> handler) { m_closeHandler = std::move(handler); }
  // Receives the path of a file dropped on the window.
  void SetDropHandler(std::function<void(const QString&)> handler) {
    m_dropHandler = std::move(handler);
  }
  // Receives several files, or a folder, dropped on the window at once: a batch.
  void SetBatchDropHandler(std::function<void(const QStringList&)> handler) {
    m_batchDropHandler = std::move(handler);
  }

  QToolBar* GetToolBar() const { return m_wndToolBar; }
  QStatusBar* GetStatusBarWnd() const { return m_wndStatusBar; }
  // Pane nIndex (0 … 10) of the status bar, in the order of the indicator array.
  QLabel* GetPane(int nIndex) const;
  // The pane that shows command or indicator nID; null when there is none.
  QLabel* GetPaneById(UINT nID) const;
  int GetPaneCount() const { return static_cast<int>(m_panes.size()); }
  QMenu* GetFileMenu() const { return m_pFileMenu; }

  // Sets the message pane: a command's prompt, or the idle text "Ready" for an empty prompt.
  void SetMessageText(const QString& strText);

 protected:
  bool event(QEvent* pEvent) override;
  bool eventFilter(QObject* pObject, QEvent* pEvent) override;
  void closeEvent(QCloseEvent* pEvent) override;
  void dragEnterEvent(QDragEnterEvent* pEvent) override;
  void dropEvent(QDropEvent* pEvent) override;

 private:
  BOOL CreateToolBar();
  BOOL CreateStatusBar();
  void CreateMenuBar();
  void CreateAccelerators();
  // Shows the panes the status bar's width has room for, eliding or hiding the least important.
  void LayoutPanes();

  CCommandRouter& m_router;
  QStatusBar* m_wndStatusBar = nullptr;
  QToolBar* m_wndToolBar = nullptr;
  std::vector<QLabel*> m_panes;
  std::vector<int> m_paneWidths;  // what each pane's text needs
  QMenu* m_pFileMenu = nullptr;
  QAction* m_pRecentPlaceholder = nullptr;
  std::vector<QAction*> m_recentActions;
  std::function<bool()> m_closeHandler;
  std::function<void(const QString&)> m_dropHandler;
  std::function<void(const QStringList&)> m_batchDropHandler;
};
