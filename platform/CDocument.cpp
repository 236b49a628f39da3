// platform/CDocument.cpp: open and save steps of the document base.
#include "platform/CDocument.h"

#include <cerrno>

#include "platform/CAtomicFile.h"
#include "platform/CFile.h"
#include "platform/EscapeControls.h"
#include "platform/MessageBox.h"

namespace {

// The system's reason, when there is one, follows the path on a line of its own.
std::string Describe(const std::string& strLead, const std::string& strPath,
                     const CFileException& error) {
  std::string strText = strLead + " " + EscapeControls(strPath) + ".";
  if (error.m_lOsError != 0) strText += "\n" + error.GetReason();
  return strText;
}

}  // namespace

void CDocument::SetPathName(const std::string& strPathName) {
  m_strPathName = strPathName;
  std::string::size_type slash = strPathName.find_last_of('/');
  m_strTitle = slash == std::string::npos ? strPathName : strPathName.substr(slash + 1);
}

BOOL CDocument::OnNewDocument() {
  m_strPathName.clear();
  m_strTitle = "Untitled";
  m_bModified = false;
  return TRUE;
}

BOOL CDocument::OnOpenDocument(const std::string& strPath) {
  CFile file;
  CFileException error;
  if (!file.Open(strPath, CFile::modeRead, &error)) {
    MessageBox(Describe("Cannot open file", strPath, error), MB_OK | MB_ICONERROR);
    return FALSE;
  }
  // A document is read by seeking in it; a FIFO cannot be (ondrel-cli reads one through).
  if (!file.IsRegular()) {
    MessageBox(Describe("Cannot open file", strPath,
                        CFileException::Refusal(CFileException::accessDenied, ESPIPE, strPath,
                                                "a FIFO or pipe, not a file")),
               MB_OK | MB_ICONERROR);
    return FALSE;
  }
  m_bSerializeOk = true;
  try {
    CArchive ar(&file, CArchive::load);
    Serialize(ar);
    ar.Flush();
  } catch (const CFileException& e) {
    MessageBox(Describe("Cannot read file", strPath, e), MB_OK | MB_ICONERROR);
    return FALSE;
  }
  // Also after a load that Serialize reported as failed: the document is then empty or
  // unchanged, and the user was asked about unsaved work before the open began.
  m_bModified = false;
  return TRUE;
}

CDocument::CDocument() = default;

CDocument::~CDocument() = default;

BOOL CDocument::OnSaveDocument(const std::string& strPath) {
  switch (WriteSave(strPath)) {
    case SAVE_WRITTEN:
      return FinishSave();
    case SAVE_REPORTED:
      return TRUE;
    default:
      return FALSE;
  }
}

CDocument::ESaveStep CDocument::WriteSave(const std::string& strPath) {
  DiscardSave();
  auto pFile = std::make_unique<CAtomicFile>();
  CFileException error;
  if (!pFile->Open(strPath, CFile::modeCreate | CFile::modeWrite, &error)) {
    MessageBox(Describe("Cannot save file", strPath, error), MB_OK | MB_ICONERROR);
    return SAVE_FAILED;
  }
  m_bSerializeOk = true;
  try {
    CArchive ar(pFile.get(), CArchive::store);
    Serialize(ar);
    ar.Flush();
  } catch (const CFileException& e) {
    pFile->Discard();
    MessageBox(Describe("Cannot save file", strPath, e), MB_OK | MB_ICONERROR);
    return SAVE_FAILED;
  }
  if (!m_bSerializeOk) {
    // Serialize has shown its message. The target keeps its old contents, and the document
    // stays modified, so closing the program still offers to save the work.
    pFile->Discard();
    return SAVE_REPORTED;
  }
  m_pSaving = std::move(pFile);
  m_strSavingPath = strPath;
  return SAVE_WRITTEN;
}

BOOL CDocument::FinishSave() {
  if (!m_pSaving) return FALSE;
  const std::unique_ptr<CAtomicFile> pFile = std::move(m_pSaving);
  CFileException error;
  if (!pFile->Commit(true, &error)) {
    MessageBox(Describe("Cannot save file", m_strSavingPath, error), MB_OK | MB_ICONERROR);
    return FALSE;
  }
  OnSaveCommitted();
  m_bModified = false;
  return TRUE;
}

void CDocument::DiscardSave() {
  if (m_pSaving) m_pSaving->Discard();
  m_pSaving.reset();
}
