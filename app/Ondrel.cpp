// app/Ondrel.cpp: start-up, the framework's ways of opening and saving the document, the
// recent-file list and the about box.
#include "app/Ondrel.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "app/AboutDlg.h"
#include "app/AppSettings.h"
#include "app/CBatchDlg.h"
#include "app/MainFrm.h"
#include "app/OndrelDoc.h"
#include "app/OndrelView.h"
#include "app/Resource.h"
#include "app/ResourceTable.h"
#include "app/ShellRegistration.h"
#include "app/ShortcutsDlg.h"
#include "dialogs/LastUsedOptions.h"
#include "platform/EscapeControls.h"
#include "platform/MessageBox.h"
#include "platform/qt/CFileDialog.h"
#include "platform/qt/CQtMessageBox.h"
#include "platform/qt/CQtWaitCursor.h"

namespace {

const char kRecentFileSection[] = "Recent File List";

// Field n (0-based) of the document template string 128.
QString TemplateField(int n) {
  return CResourceTable::Get().LoadString(IDR_MAINFRAME).section('\n', n, n);
}

}  // namespace

COndrelApp::COndrelApp() = default;

COndrelApp::~COndrelApp() = default;

BOOL COndrelApp::InitInstance(const QStringList& arguments) {
  const CResourceTable& res = CResourceTable::Get();
  // The settings (the recent-file list among them) are kept under "Ondrel".
  QCoreApplication::setOrganizationName(QStringLiteral("Ondrel"));
  QCoreApplication::setApplicationName(res.LoadString(AFX_IDS_APP_TITLE));
  LoadStdProfileSettings();

  CQtMessageBox::Install();
  CQtWaitCursor::Install();

  // The single-document template: one document, one frame, one view.
  m_pDocument = std::make_unique<COndrelDoc>();
  m_pDocument->SetImageLimits(CAppSettings::GetImageLimits());
  m_pMainWnd = std::make_unique<CMainFrame>(m_router);
  m_pView = new COndrelView(m_pDocument.get());
  m_pMainWnd->SetView(m_pView);
  if (!m_pMainWnd->OnCreate()) return FALSE;
  RegisterCommands();
  m_pMainWnd->SetRecentFiles(m_recentFiles);
  m_pMainWnd->SetCloseHandler([this] { return SaveModified() != FALSE; });
  m_pMainWnd->SetDropHandler([this](const QString& strPath) {
    m_pMainWnd->activateWindow();
    OpenDocumentFile(strPath);
  });
  m_pMainWnd->SetBatchDropHandler([this](const QStringList& paths) {
    m_pMainWnd->activateWindow();
    OnFileBatch(paths);
  });

  // The shell learns the .let type and how to open it with this program. Under test no cache
  // updater is started on the test's temporary folders.
  CShellRegistration::Renew(QCoreApplication::applicationFilePath(),
                            !QStandardPaths::isTestModeEnabled());

  // The command line: the first argument that is not an option (starting with "-") names a file
  // to open.
  QString strFile;
  for (int i = 1; i < arguments.size(); ++i) {
    if (!arguments[i].startsWith('-')) {
      strFile = arguments[i];
      break;
    }
  }
  if (strFile.isEmpty()) {
    if (!OnFileNew()) return FALSE;
  } else if (!OpenDocumentFile(strFile)) {
    return FALSE;
  }

  // The size, position and bars the user left at the last start.
  CAppSettings::RestoreWindowState(*m_pMainWnd);
  m_pMainWnd->show();
  m_pMainWnd->repaint();
  m_router.UpdateAll();
  m_router.EnableIdleUpdates();
  return TRUE;
}

void COndrelApp::RegisterCommands() {
  m_pView->RegisterCommands(m_router);
  m_pMainWnd->RegisterCommands(m_router);
  const auto app = CCommandRouter::TARGET_APP;
  m_router.Add(app, ID_APP_ABOUT, [this] { OnAppAbout(); });
  m_router.Add(app, ID_FILE_BATCH, [this] { OnFileBatch(QStringList()); });
  m_router.Add(app, ID_HELP_SHORTCUTS, [this] {
    CShortcutsDlg dlg(m_pMainWnd.get());
    dlg.exec();
  });
  for (int i = 0; i < MRU_FILE_COUNT; ++i) {
    m_router.Add(
        app, ID_FILE_MRU_FILE1 + i, [this, i] { OnOpenRecentFile(i); },
        [this, i](CCmdUI* p) { p->Enable(i < m_recentFiles.size()); });
  }
}

void COndrelApp::OnFileBatch(const QStringList& paths) {
  // "The settings as chosen" are those of the last compression, else the defaults.
  CWavImg settings;
  settings.SetDefaultOptions();
  ENCODE_GOAL goal;
  CLastUsedOptions::Load(settings, goal);
  CBatchDlg dlg(settings, goal.nTune, m_pMainWnd.get());
  std::vector<std::string> files;
  for (const QString& strPath : paths) files.push_back(strPath.toStdString());
  dlg.AddPaths(files);
  dlg.exec();
}

void COndrelApp::OnAppAbout() {
  CAboutDlg dlg(m_pMainWnd.get());
  dlg.DoModal();
}

BOOL COndrelApp::OnFileNew() {
  if (!m_pDocument->OnNewDocument()) return FALSE;
  m_pView->OnInitialUpdate();
  return TRUE;
}

BOOL COndrelApp::OpenDocumentFile(const QString& strPath) {
  return SaveModified() && OpenFile(strPath);
}

BOOL COndrelApp::OpenFile(const QString& strPath) {
  const QString strFull = QDir::cleanPath(QFileInfo(strPath).absoluteFilePath());
  const std::string strFile = strFull.toStdString();
  if (!COndrelDoc::IsLoadableFile(strFile)) {
    // The document explains that it cannot load such a file and keeps what it has; so do the
    // view, the path and the recent-file list.
    return m_pDocument->OnOpenDocument(strFile);
  }
  // A file that cannot be opened at all has been reported by the document.
  if (!m_pDocument->OnOpenDocument(strFile)) return FALSE;
  m_pDocument->SetPathName(strFile);
  AddToRecentFileList(strFull);
  m_pView->OnDocumentOpened(strFile);
  m_router.UpdateAll();
  return TRUE;
}

void COndrelApp::OnOpenRecentFile(int nIndex) {
  if (nIndex < 0 || nIndex >= m_recentFiles.size()) return;
  const QString strPath = m_recentFiles[nIndex];
  // Only a file that could not be opened leaves the list, not one whose opening was cancelled.
  if (!SaveModified()) return;
  if (!OpenFile(strPath)) {
    m_recentFiles.removeAll(strPath);
    SaveRecentFiles();
    m_pMainWnd->SetRecentFiles(m_recentFiles);
  }
}

BOOL COndrelApp::SaveModified() {
  if (!m_pDocument->IsModified()) return TRUE;
  QString strName;
  if (!m_pDocument->GetPathName().empty()) {
    strName = QFileInfo(QString::fromStdString(m_pDocument->GetPathName())).fileName();
  } else {
    strName = QString::fromStdString(m_pDocument->GetTitle());
  }
  if (strName.isEmpty()) strName = QStringLiteral("Untitled");
  const QString strPrompt = QStringLiteral("Save changes to %1?")
                                .arg(QString::fromStdString(EscapeControls(strName.toStdString())));
  switch (MessageBox(strPrompt.toStdString(), MB_YESNOCANCEL | MB_ICONWARNING)) {
    case IDCANCEL:
      return FALSE;
    case IDYES:
      return DoFileSave();
    default:
      return TRUE;  // No: the changes are dropped
  }
}

BOOL COndrelApp::DoFileSave() {
  std::string strPath = m_pDocument->GetPathName();
  // The only change a document can have is a compression, which only a .let file keeps: saving
  // it over the bitmap it was read from would write the unchanged original and lose it. So a
  // document without a .let path is saved through the dialog.
  if (strPath.empty() || !COndrelDoc::IsLetPath(strPath)) {
    // The template's filter: its description with the document's own extension.
    const QString strExt = TemplateField(4);
    const QString strFilter = TemplateField(3) + "|*" + strExt + "||";
    QString strName = QString::fromStdString(m_pDocument->GetTitle());
    if (!strPath.empty()) strName = QFileInfo(strName).completeBaseName();
    if (strName.isEmpty()) strName = QStringLiteral("Untitled");
    CFileDialog dlg(FALSE, strExt.mid(1).toStdString(), strName.toStdString(), OFN_OVERWRITEPROMPT,
                    strFilter.toStdString(), m_pMainWnd.get());
    dlg.SetTitle("Save As");
    dlg.SetInitialFolder(CAppSettings::GetLastFolder());
    if (dlg.DoModal() != IDOK) return FALSE;
    strPath = dlg.GetPathName();
    CAppSettings::SetLastFolderFromPath(strPath);
  }
  if (!m_pDocument->OnSaveDocument(strPath)) return FALSE;
  if (strPath != m_pDocument->GetPathName()) {
    m_pDocument->SetPathName(strPath);
    AddToRecentFileList(QString::fromStdString(strPath));
  }
  return TRUE;
}

void COndrelApp::LoadStdProfileSettings() {
  QSettings settings;
  settings.beginGroup(QLatin1String(kRecentFileSection));
  m_recentFiles.clear();
  for (int i = 0; i < MRU_FILE_COUNT; ++i) {
    const QString strPath = settings.value(QStringLiteral("File%1").arg(i + 1)).toString();
    if (!strPath.isEmpty() && !m_recentFiles.contains(strPath)) m_recentFiles.push_back(strPath);
  }
}

void COndrelApp::SaveRecentFiles() const {
  QSettings settings;
  settings.beginGroup(QLatin1String(kRecentFileSection));
  for (int i = 0; i < MRU_FILE_COUNT; ++i) {
    const QString strKey = QStringLiteral("File%1").arg(i + 1);
    if (i < m_recentFiles.size()) {
      settings.setValue(strKey, m_recentFiles[i]);
    } else {
      settings.remove(strKey);
    }
  }
}

void COndrelApp::AddToRecentFileList(const QString& strPath) {
  m_recentFiles.removeAll(strPath);
  m_recentFiles.prepend(strPath);
  while (m_recentFiles.size() > MRU_FILE_COUNT) m_recentFiles.removeLast();
  SaveRecentFiles();
  if (m_pMainWnd) m_pMainWnd->SetRecentFiles(m_recentFiles);
}
