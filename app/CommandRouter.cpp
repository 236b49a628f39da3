// app/CommandRouter.cpp: command dispatch and the update pass.
#include "app/CommandRouter.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <algorithm>

CCommandRouter::CCommandRouter(QObject* pParent) : QObject(pParent) {}

CCommandRouter::~CCommandRouter() = default;

// Indexing with operator[] creates the command and target slots on first use; a second Add for the
// same pair replaces both functions, so an empty update here also clears an earlier one.
void CCommandRouter::Add(Target target, UINT nID, Handler handler, UpdateHandler update) {
  Entry& entry = m_entries[nID][target];
  entry.handler = std::move(handler);
  entry.update = std::move(update);
}

// The command numbers stay in the map with no targets; Query then finds no update handler and no
// handler, so those commands come out disabled, the same as unknown ones.
void CCommandRouter::RemoveTarget(Target target) {
  for (auto& [nID, targets] : m_entries) targets.erase(target);
}

CCmdUI CCommandRouter::Query(UINT nID) const {
  CCmdUI cmdUI(nID);
  auto it = m_entries.find(nID);
  if (it == m_entries.end()) {
    cmdUI.Enable(FALSE);
    return cmdUI;
  }
  // The first target with an update handler decides; without one, a command is enabled when
  // somebody handles it.
  for (const auto& [target, entry] : it->second) {
    // std::map keeps targets sorted by the enum, so the view's update handler is asked before the
    // frame's and the application's.
    if (entry.update) {
      entry.update(&cmdUI);
      return cmdUI;
    }
  }
  const bool bHandled = std::any_of(it->second.begin(), it->second.end(), [](const auto& t) {
    return static_cast<bool>(t.second.handler);
  });
  cmdUI.Enable(bHandled);
  return cmdUI;
}

BOOL CCommandRouter::Execute(UINT nID) {
  // This check makes an accelerator or a triggered action of a disabled command do nothing.
  if (!Query(nID).m_bEnabled) return FALSE;
  auto it = m_entries.find(nID);
  if (it == m_entries.end()) return FALSE;
  // The handler is looked up on its own, so it can belong to a different target than the one whose
  // update handler enabled the command.
  for (const auto& [target, entry] : it->second) {
    if (entry.handler) {
      // Copied: the handler may re-register commands while it runs.
      Handler handler = entry.handler;
      handler();
      // This refresh lets check marks, texts and status panes show the command's effect at once,
      // without waiting for idle time.
      UpdateAll();
      return TRUE;
    }
  }
  return FALSE;
}

void CCommandRouter::BindAction(QAction* pAction, UINT nID) {
  // The action is held as a QPointer, so one deleted later (a recent-file entry) is dropped by
  // UpdateAll rather than used.
  m_actions.emplace_back(pAction, nID);
  connect(pAction, &QAction::triggered, this, [this, nID] { Execute(nID); });
  UpdateAction(pAction, nID);
}

void CCommandRouter::BindPane(QLabel* pPane, UINT nID) { m_panes.emplace_back(pPane, nID); }

void CCommandRouter::BindMenu(QMenu* pMenu) {
  // FillMenu calls this for every submenu it creates as well, so each popup refreshes itself when
  // it opens.
  connect(pMenu, &QMenu::aboutToShow, this, &CCommandRouter::UpdateAll);
}

QAction* CCommandRouter::CreateAction(const QString& strText, UINT nID, QObject* pParent) {
  auto* pAction = new QAction(strText, pParent);
  pAction->setObjectName(QStringLiteral("command_%1").arg(nID));  // found by number in tests
  const CResourceTable& res = CResourceTable::Get();
  pAction->setStatusTip(res.GetPrompt(nID));
  const QString strTip = res.GetTooltip(nID);
  // Without a tooltip string, the action keeps Qt's default tooltip, which is its text.
  if (!strTip.isEmpty()) pAction->setToolTip(strTip);
  BindAction(pAction, nID);
  return pAction;
}

void CCommandRouter::FillMenu(QMenu* pMenu, const std::vector<CMenuRes>& items) {
  BindMenu(pMenu);
  for (const CMenuRes& item : items) {
    if (item.bSeparator) {
      pMenu->addSeparator();
    } else if (!item.items.empty()) {
      FillMenu(pMenu->addMenu(item.strText), item.items);
    } else {
      pMenu->addAction(CreateAction(item.strText, item.nID, pMenu));
    }
  }
}

void CCommandRouter::UpdateAction(QAction* pAction, UINT nID) {
  CCmdUI cmdUI = Query(nID);
  pAction->setEnabled(cmdUI.m_bEnabled);
  // A menu line that shows a state (the zoom) takes its text from its update handler.
  if (cmdUI.m_bTextSet && pAction->text() != cmdUI.m_strText) pAction->setText(cmdUI.m_strText);
  if (cmdUI.m_bCheckSet) {
    // An action becomes checkable only once an update handler sets a check, and it stays checkable
    // afterwards.
    pAction->setCheckable(true);
    pAction->setChecked(cmdUI.m_bChecked);
  }
}

void CCommandRouter::UpdateAll() {
  // This flag stops a nested call from starting a second pass while an update handler or a widget
  // change is still running.
  if (m_bUpdating) return;
  m_bUpdating = true;
  m_actions.erase(std::remove_if(m_actions.begin(), m_actions.end(),
                                 [](const auto& a) { return a.first.isNull(); }),
                  m_actions.end());
  m_panes.erase(std::remove_if(m_panes.begin(), m_panes.end(),
                               [](const auto& p) { return p.first.isNull(); }),
                m_panes.end());
  for (const auto& [pAction, nID] : m_actions) UpdateAction(pAction, nID);
  for (const auto& [pPane, nID] : m_panes) {
    CCmdUI cmdUI = Query(nID);
    // QLabel repaints only when the text really changes, so idle refreshes cost nothing.
    if (cmdUI.m_bTextSet && pPane->text() != cmdUI.m_strText) pPane->setText(cmdUI.m_strText);
    if (cmdUI.m_bTipSet && pPane->toolTip() != cmdUI.m_strTip) pPane->setToolTip(cmdUI.m_strTip);
  }
  m_bUpdating = false;
}

void CCommandRouter::EnableIdleUpdates() {
  if (QAbstractEventDispatcher* pDispatcher = QAbstractEventDispatcher::instance()) {
    // If no event dispatcher exists yet, nothing is connected and idle refreshes never start.
    connect(pDispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &CCommandRouter::UpdateAll);
  }
}
