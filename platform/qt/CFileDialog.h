// platform/qt/CFileDialog.h: the modal file-open and file-save dialogs, driven by filter strings
// of this form: pairs of description and pattern separated by '|', ended by "||", e.g.
// "Bitmap files (*.bmp)|*.bmp|Wavelet image files (*.let)|*.let||". Patterns may list several
// globs separated by ';'. The dialog shows the descriptions exactly as given.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/MessageBox.h"  // IDOK, IDCANCEL
#include "platform/Types.h"

class QFileDialog;
class QWidget;

// Option flags (combinable with |).
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;  // save: ask before replacing a file
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;    // open: only an existing file can be chosen

class CFileDialog {
 public:
  struct Filter {
    std::string strDescription;         // shown to the user as it is
    std::vector<std::string> patterns;  // globs such as "*.bmp"
  };

  // bOpenFileDialog TRUE gives an open dialog, FALSE a save dialog. strDefExt (without dot) is
  // appended to a typed name without extension; strFileName is the initial name.
  CFileDialog(BOOL bOpenFileDialog, const std::string& strDefExt = {},
              const std::string& strFileName = {}, DWORD dwFlags = 0,
              const std::string& strFilter = {}, QWidget* pParent = nullptr);

  void SetTitle(const std::string& strTitle) { m_strTitle = strTitle; }
  // The folder the dialog starts in; "" leaves it to the platform (the working folder).
  void SetInitialFolder(const std::string& strFolder) { m_strInitialFolder = strFolder; }
  const std::string& GetInitialFolder() const { return m_strInitialFolder; }
  // Runs the dialog modally; IDOK after a file was chosen, IDCANCEL otherwise.
  int DoModal();

  // The chosen file: full path, last component, last component without extension, extension.
  const std::string& GetPathName() const { return m_strPathName; }
  std::string GetFileName() const;
  std::string GetFileTitle() const;
  std::string GetFileExt() const;
  // One-based index of the filter selected when the dialog closed.
  int GetFilterIndex() const { return m_nFilterIndex; }

  BOOL IsOpenDialog() const { return m_bOpen; }
  const std::string& GetTitle() const { return m_strTitle; }
  const std::string& GetDefExt() const { return m_strDefExt; }
  const std::string& GetInitialFileName() const { return m_strFileName; }
  DWORD GetFlags() const { return m_dwFlags; }
  const std::vector<Filter>& GetFilters() const { return m_filters; }

  // Splits a filter string into its pairs; an odd trailing description without pattern is
  // dropped.
  static std::vector<Filter> ParseFilter(const std::string& strFilter);
  // The name filters handed to QFileDialog: each description followed by its patterns in
  // brackets, which the dialog hides so the user sees the description alone.
  static std::vector<std::string> NameFilters(const std::vector<Filter>& filters);

  // Gives a QFileDialog this dialog's title, mode, options, filters, default extension and
  // initial name; DoModal runs such a dialog.
  void SetUp(QFileDialog& dialog) const;

  // Answers a dialog in place of the user: the hook sees the dialog's settings and returns IDOK
  // after calling SetResult, or IDCANCEL. An empty hook restores the modal run. Returns the
  // previous hook.
  using Hook = std::function<int(CFileDialog& dlg)>;
  static Hook SetHook(Hook hook);
  // Sets the chosen path and filter (one-based), as the user's choice would.
  void SetResult(const std::string& strPathName, int nFilterIndex = 1);

 private:
  BOOL m_bOpen;
  std::string m_strDefExt;
  std::string m_strFileName;
  DWORD m_dwFlags;
  std::vector<Filter> m_filters;
  QWidget* m_pParent;
  std::string m_strTitle;
  std::string m_strInitialFolder;
  std::string m_strPathName;
  int m_nFilterIndex = 1;
};
