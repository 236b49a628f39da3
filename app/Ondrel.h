// app/Ondrel.h: the application object: starts the program as a single-document application
// (document, main frame, view), keeps the recent-file list in the settings store, registers the
// .let type with the desktop shell, carries out the command line, and opens files that reach it
// through the framework's paths (command line, dropped files, the shell, the recent-file list).
#pragma once

#include <QObject>
#include <QStringList>
#include <memory>

#include "app/CommandRouter.h"
#include "platform/Types.h"

class CMainFrame;
class COndrelDoc;
class COndrelView;

class COndrelApp : public QObject {
 public:
  COndrelApp();
  ~COndrelApp() override;
  COndrelApp(const COndrelApp&) = delete;
  COndrelApp& operator=(const COndrelApp&) = delete;

  // Start-up with the program's arguments (arguments[0] is the program). FALSE when the main
  // window cannot be made or the file on the command line cannot be opened; the program then
  // ends. Arguments starting with "-" are options, never file names; they are left to main().
  BOOL InitInstance(const QStringList& arguments);

  // Command 57664: the about box.
  void OnAppAbout();
  // File > Batch Compress, and several files or a folder dropped: the batch window with paths.
  void OnFileBatch(const QStringList& paths);
  // Opens a file the way the framework does: asks to save a modified document, opens it, sets the
  // document's path and adds it to the recent-file list; the view then shows the original with
  // the file's name. FALSE when the save question was cancelled or the file could not be opened.
  BOOL OpenDocumentFile(const QString& strPath);
  // Commands 57616 onward: the recent file nIndex (0 = most recent). A file that cannot be
  // opened leaves the list.
  void OnOpenRecentFile(int nIndex);
  // Before the document is replaced or the program ends: "Save changes to %1?" for a modified
  // document. FALSE when the user cancelled or the save failed.
  BOOL SaveModified();

  const QStringList& GetRecentFiles() const { return m_recentFiles; }

  CMainFrame* GetMainFrame() const { return m_pMainWnd.get(); }
  COndrelView* GetView() const { return m_pView; }
  COndrelDoc* GetDocument() const { return m_pDocument.get(); }
  CCommandRouter& GetRouter() { return m_router; }

 private:
  void RegisterCommands();
  void LoadStdProfileSettings();
  void SaveRecentFiles() const;
  void AddToRecentFileList(const QString& strPath);
  BOOL OnFileNew();
  // OpenDocumentFile after the save question.
  BOOL OpenFile(const QString& strPath);
  BOOL DoFileSave();

  // Declared in the order they must be built: the router outlives the frame whose actions it
  // drives, and the document outlives the view that draws it.
  CCommandRouter m_router;
  std::unique_ptr<COndrelDoc> m_pDocument;
  std::unique_ptr<CMainFrame> m_pMainWnd;
  COndrelView* m_pView = nullptr;  // owned by the frame
  QStringList m_recentFiles;
};
