// tests/gui/AppFixture.h: the real application on the offscreen platform, with every message box,
// file dialog and options dialog answered by the test, and small bitmaps made in code.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QtTest/QtTest>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandRouter.h"
#include "app/MainFrm.h"
#include "app/Ondrel.h"
#include "app/OndrelDoc.h"
#include "app/OndrelView.h"
#include "app/Resource.h"
#include "dialogs/OptionDlg.h"
#include "image/CDib.h"
#include "platform/CFile.h"
#include "platform/qt/CFileDialog.h"
#include "platform/qt/CQtMessageBox.h"
#include "support/TestPaths.h"

// Settings and the desktop shell's data folder of the whole test program live in one temporary
// folder, so no test sees the user's recent files or touches ~/.local/share.
inline void IsolateUserFolders(const TempDir& dir) {
  QStandardPaths::setTestModeEnabled(true);
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir.File("data")));
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.File("config")));
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QString::fromStdString(dir.File("config")));
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                     QString::fromStdString(dir.File("config")));
}

class AppFixture {
 public:
  struct Message {
    QString strText;
    QString strCaption;
    QMessageBox::StandardButtons buttons;
  };
  struct FileDialogCall {
    bool bOpen;
    std::string strTitle;
    std::string strDefExt;
    std::string strInitialName;
    DWORD dwFlags;
    std::vector<CFileDialog::Filter> filters;
    std::string strInitialFolder;
  };

  // Starts the program with the arguments (the program name first).
  explicit AppFixture(const QStringList& arguments = {QStringLiteral("ondrel")}) {
    m_prevBox = CQtMessageBox::SetHook([this](QMessageBox& box) {
      messages.push_back({box.text(), box.windowTitle(), box.standardButtons()});
      if (m_boxAnswers.empty()) return IDOK;
      const int nAnswer = m_boxAnswers.front();
      m_boxAnswers.pop_front();
      return nAnswer;
    });
    m_prevFile = CFileDialog::SetHook([this](CFileDialog& dlg) {
      fileDialogs.push_back({dlg.IsOpenDialog() != FALSE, dlg.GetTitle(), dlg.GetDefExt(),
                             dlg.GetInitialFileName(), dlg.GetFlags(), dlg.GetFilters(),
                             dlg.GetInitialFolder()});
      if (m_fileAnswers.empty()) return IDCANCEL;
      const auto [strPath, nFilter] = m_fileAnswers.front();
      m_fileAnswers.pop_front();
      if (strPath.empty()) return IDCANCEL;
      dlg.SetResult(strPath, nFilter);
      return IDOK;
    });
    // The options dialog is pressed "Compress" (or cancelled) at once, with its settings as given.
    m_prevOption = COptionDlg::SetExecHook([this](COptionDlg& dlg) {
      ++nOptionDialogs;
      if (!m_bOptionAccept) {
        dlg.reject();
        return static_cast<int>(QDialog::Rejected);
      }
      dlg.OnOK();
      return dlg.result();
    });
    app = std::make_unique<COndrelApp>();
    bStarted = app->InitInstance(arguments) != FALSE;
  }

  ~AppFixture() {
    app.reset();
    COptionDlg::SetExecHook(m_prevOption);
    CFileDialog::SetHook(m_prevFile);
    CQtMessageBox::SetHook(m_prevBox);
  }

  // Queued answers: message boxes (IDOK when none is queued) and file dialogs (a path, or "" to
  // cancel; cancelled when none is queued).
  void AnswerBox(int nAnswer) { m_boxAnswers.push_back(nAnswer); }
  // nFilter: the filter chosen (one-based), as the dialog reports it.
  void AnswerFile(const std::string& strPath, int nFilter = 1) {
    m_fileAnswers.emplace_back(strPath, nFilter);
  }
  void SetOptionDialogAccepts(bool bAccept) { m_bOptionAccept = bAccept; }

  CMainFrame* Frame() const { return app->GetMainFrame(); }
  COndrelView* View() const { return app->GetView(); }
  COndrelDoc* Doc() const { return app->GetDocument(); }
  CCommandRouter& Router() { return app->GetRouter(); }

  // Runs a command as a menu item would, then refreshes as the idle time does.
  bool Run(UINT nID) {
    const bool bRan = Router().Execute(nID) != FALSE;
    Router().UpdateAll();
    return bRan;
  }
  bool IsEnabled(UINT nID) const { return app->GetRouter().Query(nID).m_bEnabled; }
  bool IsChecked(UINT nID) const { return app->GetRouter().Query(nID).m_bChecked; }
  // The title a repaint sets.
  QString Title() {
    if (!QTest::qWaitForWindowExposed(Frame())) return QStringLiteral("(window not exposed)");
    View()->viewport()->repaint();
    return Frame()->windowTitle();
  }
  QString PaneText(int nIndex) const { return Frame()->GetPane(nIndex)->text(); }
  // The text of the pane an indicator fills (ID_INDICATOR_...).
  QString PaneTextById(UINT nID) const { return Frame()->GetPaneById(nID)->text(); }
  QStringList MessageTexts() const {
    QStringList texts;
    for (const Message& m : messages) texts << m.strText;
    return texts;
  }

  // Opens a file through the view's Open command.
  bool OpenThroughView(const std::string& strPath) {
    AnswerFile(strPath);
    return Run(ID_FILE_OPEN);
  }

  std::unique_ptr<COndrelApp> app;
  bool bStarted = false;
  std::vector<Message> messages;
  std::vector<FileDialogCall> fileDialogs;
  int nOptionDialogs = 0;

 private:
  CQtMessageBox::Hook m_prevBox;
  CFileDialog::Hook m_prevFile;
  COptionDlg::ExecHook m_prevOption;
  std::deque<int> m_boxAnswers;
  std::deque<std::pair<std::string, int>> m_fileAnswers;
  bool m_bOptionAccept = true;
};

// A 24-bit image whose pixels all differ: blue = x * 7, green = y * 11, red = x + y * 3.
inline std::unique_ptr<CDib> MakeColorImage(int nWidth, int nHeight) {
  auto pDib = std::make_unique<CDib>(CSize(nWidth, nHeight), CM_COLOR);
  for (int y = 0; y < nHeight; ++y) {
    // Rows are stored bottom-up: row y from the top is stored at nHeight - 1 - y.
    BYTE* pRow = pDib->GetBits() + static_cast<size_t>(nHeight - 1 - y) * pDib->GetStride();
    for (int x = 0; x < nWidth; ++x) {
      pRow[3 * x + 0] = static_cast<BYTE>(x * 7);
      pRow[3 * x + 1] = static_cast<BYTE>(y * 11);
      pRow[3 * x + 2] = static_cast<BYTE>(x + y * 3);
    }
  }
  return pDib;
}

inline bool WriteDib(const CDib& dib, const std::string& strPath) {
  CFile file;
  if (!file.Open(strPath, CFile::modeCreate | CFile::modeWrite)) return false;
  const bool bOk = dib.WriteBmp(&file) != FALSE;
  file.Close();
  return bOk;
}

// An 8-bit bitmap whose colour table is not the grey ramp (entry i = (i, 0, 255 - i)): readable,
// but not compressible.
inline bool WritePaletteBmp(const std::string& strPath, int nWidth, int nHeight) {
  const int nStride = (nWidth + 3) & ~3;
  const unsigned nBits = static_cast<unsigned>(nStride * nHeight);
  const unsigned nOffset = 14 + 40 + 256 * 4;
  std::vector<unsigned char> bytes;
  auto put16 = [&](unsigned v) {
    bytes.push_back(static_cast<unsigned char>(v));
    bytes.push_back(static_cast<unsigned char>(v >> 8));
  };
  auto put32 = [&](unsigned v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  bytes.push_back('B');
  bytes.push_back('M');
  put32(nOffset + nBits);
  put32(0);
  put32(nOffset);
  put32(40);
  put32(static_cast<unsigned>(nWidth));
  put32(static_cast<unsigned>(nHeight));
  put16(1);
  put16(8);
  put32(0);
  put32(nBits);
  put32(2835);
  put32(2835);
  put32(256);
  put32(0);
  for (unsigned i = 0; i < 256; ++i) {
    bytes.push_back(static_cast<unsigned char>(255 - i));  // blue
    bytes.push_back(0);                                    // green
    bytes.push_back(static_cast<unsigned char>(i));        // red
    bytes.push_back(0);
  }
  for (unsigned i = 0; i < nBits; ++i) bytes.push_back(static_cast<unsigned char>(i * 5));
  FILE* pFile = std::fopen(strPath.c_str(), "wb");
  if (pFile == nullptr) return false;
  const bool bOk = std::fwrite(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
  return std::fclose(pFile) == 0 && bOk;
}

inline QByteArray ReadWholeFile(const std::string& strPath) {
  QFile file(QString::fromStdString(strPath));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
