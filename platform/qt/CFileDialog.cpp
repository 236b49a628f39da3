// platform/qt/CFileDialog.cpp: QFileDialog driven by "description|pattern" filter strings.
#include "platform/qt/CFileDialog.h"

#include <QFileDialog>
#include <QStringList>

namespace {

// Shared by every CFileDialog and empty until SetHook; while it is set, DoModal calls it instead
// of opening a Qt dialog.
CFileDialog::Hook& TheHook() {
  static CFileDialog::Hook hook;
  return hook;
}

// Empty parts are kept, so "a||b" split at '|' gives "a", "" and "b", and an empty string gives
// one empty part. An npos count makes substr take the rest.
std::vector<std::string> Split(const std::string& str, char cSep) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type end = str.find(cSep, start);
    parts.push_back(str.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

// Strips spaces only, not tabs; an empty or all-space string gives "".
std::string Trim(const std::string& str) {
  std::string::size_type first = str.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return str.substr(first, str.find_last_not_of(' ') - first + 1);
}

}  // namespace

CFileDialog::CFileDialog(BOOL bOpenFileDialog, const std::string& strDefExt,
                         const std::string& strFileName, DWORD dwFlags,
                         const std::string& strFilter, QWidget* pParent)
    : m_bOpen(bOpenFileDialog),
      m_strDefExt(strDefExt),
      m_strFileName(strFileName),
      m_dwFlags(dwFlags),
      m_filters(ParseFilter(strFilter)),
      m_pParent(pParent) {}

std::vector<CFileDialog::Filter> CFileDialog::ParseFilter(const std::string& strFilter) {
  std::vector<Filter> filters;
  // "||" ends the list; anything after it is not part of it.
  std::string strList = strFilter.substr(0, strFilter.find("||"));
  // Parts alternate description and pattern: "A|*.a; *.b|B|" gives A with *.a and *.b, then B with
  // an empty pattern.
  std::vector<std::string> parts = Split(strList, '|');
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    // A pair with an empty description is skipped, its pattern included.
    if (parts[i].empty()) continue;
    Filter filter;
    filter.strDescription = parts[i];
    for (const std::string& strPattern : Split(parts[i + 1], ';')) {
      std::string strGlob = Trim(strPattern);
      if (!strGlob.empty()) filter.patterns.push_back(strGlob);
    }
    // An empty pattern, or one of only spaces and ';', matches every file, as B does above.
    if (filter.patterns.empty()) filter.patterns.push_back("*");
    filters.push_back(std::move(filter));
  }
  return filters;
}

std::vector<std::string> CFileDialog::NameFilters(const std::vector<Filter>& filters) {
  std::vector<std::string> result;
  for (const Filter& filter : filters) {
    // "Images" with *.bmp and *.let becomes "Images (*.bmp *.let)", the bracketed, space-separated
    // form Qt reads its patterns from.
    std::string strFilter = filter.strDescription + " (";
    for (std::size_t i = 0; i < filter.patterns.size(); ++i)
      strFilter += (i ? " " : "") + filter.patterns[i];
    result.push_back(strFilter + ")");
  }
  return result;
}

int CFileDialog::DoModal() {
  // Cleared before each run, so a cancelled run leaves an empty path and filter 1.
  m_strPathName.clear();
  m_nFilterIndex = 1;
  if (TheHook()) {
    int nResult = TheHook()(*this);
    // The hook's IDOK counts only if it also set a path through SetResult; otherwise the run
    // reports IDCANCEL.
    return nResult == IDOK && !m_strPathName.empty() ? IDOK : IDCANCEL;
  }

  QFileDialog dialog(m_pParent);
  SetUp(dialog);
  if (dialog.exec() != QDialog::Accepted) return IDCANCEL;
  QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return IDCANCEL;
  m_strPathName = files.front().toStdString();
  // The chosen filter is found by its position in the list and made one-based; when it is not
  // found (-1), as with no filters set, the index is 1.
  int nIndex = static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter()));
  m_nFilterIndex = nIndex < 0 ? 1 : nIndex + 1;
  return IDOK;
}

void CFileDialog::SetUp(QFileDialog& dialog) const {
  dialog.setWindowTitle(QString::fromStdString(m_strTitle));
  dialog.setAcceptMode(m_bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  // Without OFN_FILEMUSTEXIST an open dialog also accepts a name that does not exist.
  dialog.setFileMode(m_bOpen && (m_dwFlags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                                : QFileDialog::AnyFile);
  // Qt's own dialog is the one that can hide the bracketed patterns behind the descriptions.
  QFileDialog::Options options =
      QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails;
  // A save dialog asks before replacing a file only when OFN_OVERWRITEPROMPT is given.
  if (!m_bOpen && !(m_dwFlags & OFN_OVERWRITEPROMPT)) options |= QFileDialog::DontConfirmOverwrite;
  dialog.setOptions(options);
  QStringList nameFilters;
  for (const std::string& strFilter : NameFilters(m_filters))
    nameFilters << QString::fromStdString(strFilter);
  // With no filters parsed, Qt's own default filter list stays.
  if (!nameFilters.isEmpty()) dialog.setNameFilters(nameFilters);
  if (!m_strDefExt.empty()) {
    dialog.setDefaultSuffix(QString::fromStdString(m_strDefExt));
    // A save dialog offering several kinds: a name typed without extension gets the one of the
    // kind chosen ("photo" with "PNG files" chosen is photo.png, not photo.bmp).
    if (!m_bOpen && m_filters.size() > 1) {
      // The lambda holds its own copy of the filters and a pointer to the dialog, so it uses
      // nothing of this object while the dialog runs.
      const std::vector<Filter> filters = m_filters;
      QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                       [pDialog = &dialog, filters](const QString& strChosen) {
                         const int nIndex =
                             static_cast<int>(pDialog->nameFilters().indexOf(strChosen));
                         // Positions line up because NameFilters builds one entry per filter, in
                         // the same order.
                         if (nIndex < 0 || nIndex >= static_cast<int>(filters.size())) return;
                         const std::string& strGlob = filters[nIndex].patterns.front();
                         // Only a first pattern of the form "*.ext" with no further wildcard
                         // changes the suffix: "*.png" gives png, while "*", "*.*" and "*.tif?"
                         // leave the previous suffix.
                         if (strGlob.rfind("*.", 0) == 0 && strGlob.size() > 2 &&
                             strGlob.find_first_of("*?[", 2) == std::string::npos)
                           pDialog->setDefaultSuffix(QString::fromStdString(strGlob.substr(2)));
                       });
    }
  }
  // The folder first: a bare initial name is then taken inside it.
  if (!m_strInitialFolder.empty()) dialog.setDirectory(QString::fromStdString(m_strInitialFolder));
  if (!m_strFileName.empty()) dialog.selectFile(QString::fromStdString(m_strFileName));
}

void CFileDialog::SetResult(const std::string& strPathName, int nFilterIndex) {
  m_strPathName = strPathName;
  m_nFilterIndex = nFilterIndex;
}

std::string CFileDialog::GetFileName() const {
  // Splits at the last '/' only: "dir/photo.png" gives "photo.png", and a path without a slash is
  // returned whole.
  std::string::size_type slash = m_strPathName.find_last_of('/');
  return slash == std::string::npos ? m_strPathName : m_strPathName.substr(slash + 1);
}

std::string CFileDialog::GetFileTitle() const {
  std::string strName = GetFileName();
  std::string::size_type dot = strName.find_last_of('.');
  // A leading dot is not an extension: ".hidden" keeps its whole name as title with no extension,
  // while "a.tar.gz" gives the title "a.tar" and the extension "gz".
  return dot == std::string::npos || dot == 0 ? strName : strName.substr(0, dot);
}

std::string CFileDialog::GetFileExt() const {
  std::string strName = GetFileName();
  std::string::size_type dot = strName.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? std::string() : strName.substr(dot + 1);
}

CFileDialog::Hook CFileDialog::SetHook(Hook hook) {
  // Returning the old hook lets a test restore it when it is done.
  return std::exchange(TheHook(), std::move(hook));
}
