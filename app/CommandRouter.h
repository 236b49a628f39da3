// app/CommandRouter.h: the one place where command numbers meet their handlers. Menu items,
// toolbar buttons, accelerators and the context menu are bound to a number; the router runs the
// handler of the first target (view, frame, application) that has one, and refreshes every bound
// item's enable and check state (and every bound status pane's text) from the update handlers,
// when a menu opens and whenever the program goes idle.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "app/ResourceTable.h"
#include "platform/Types.h"

class QAction;
class QLabel;
class QMenu;

// What an update handler sets for one command or pane; defaults: enabled, not checked, text kept.
class CCmdUI {
 public:
  explicit CCmdUI(UINT nID) : m_nID(nID) {}

  void Enable(BOOL bOn = TRUE) { m_bEnabled = bOn != FALSE; }
  void SetCheck(int nCheck = 1) {
    m_bChecked = nCheck != 0;
    m_bCheckSet = true;
  }
  void SetText(const QString& strText) {
    m_strText = strText;
    m_bTextSet = true;
  }

  // A status pane's tooltip (the other form of its number).
  void SetToolTip(const QString& strTip) {
    m_strTip = strTip;
    m_bTipSet = true;
  }

  UINT m_nID;
  bool m_bEnabled = true;
  bool m_bChecked = false;
  bool m_bCheckSet = false;
  QString m_strText;
  bool m_bTextSet = false;
  QString m_strTip;
  bool m_bTipSet = false;
};

class CCommandRouter : public QObject {
  Q_OBJECT

 public:
  // Routing order: a command goes to the first target, in this order, that handles it.
  enum Target { TARGET_VIEW = 0, TARGET_FRAME = 1, TARGET_APP = 2 };

  using Handler = std::function<void()>;
  using UpdateHandler = std::function<void(CCmdUI*)>;

  explicit CCommandRouter(QObject* pParent = nullptr);
  ~CCommandRouter() override;

  // Registers a command handler and/or an update handler for nID at a target; either may be
  // empty. A command without an update handler is enabled exactly when some target handles it.
  void Add(Target target, UINT nID, Handler handler, UpdateHandler update = {});
  // Drops every handler of a target (a view that goes away).
  void RemoveTarget(Target target);

  // Runs the update handlers for nID as a menu or toolbar refresh would.
  CCmdUI Query(UINT nID) const;
  // Runs nID's handler if the command is enabled; FALSE when it is disabled or unhandled, as a
  // disabled menu item or accelerator does nothing.
  BOOL Execute(UINT nID);

  // Binds an action: triggering it executes nID, and refreshes set its enable and check states.
  void BindAction(QAction* pAction, UINT nID);
  // Binds a status pane: refreshes set its text when nID's update handler gives one.
  void BindPane(QLabel* pPane, UINT nID);
  // Refreshes the actions of pMenu each time it is about to show.
  void BindMenu(QMenu* pMenu);

  // A bound action with its menu text and, from the string table, the status-bar prompt and the
  // tooltip of its command.
  QAction* CreateAction(const QString& strText, UINT nID, QObject* pParent);
  // Fills pMenu with the entries of a menu resource (popups become submenus), all bound.
  void FillMenu(QMenu* pMenu, const std::vector<CMenuRes>& items);

  // Refreshes every bound action and pane; called when a menu opens and at idle time.
  void UpdateAll();
  // Starts refreshing whenever the event loop is about to wait for new events.
  void EnableIdleUpdates();

 private:
  struct Entry {
    Handler handler;
    UpdateHandler update;
  };
  void UpdateAction(QAction* pAction, UINT nID);

  std::map<UINT, std::map<Target, Entry>> m_entries;
  std::vector<std::pair<QPointer<QAction>, UINT>> m_actions;
  std::vector<std::pair<QPointer<QLabel>, UINT>> m_panes;
  bool m_bUpdating = false;
};
