// platform/CAtomicFile.cpp: temporary file, fsync and rename.
#include "CAtomicFile.h"

#include "CTempFileRegistry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace {

std::string FolderOf(const std::string& strPath) {
  std::string::size_type slash = strPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : strPath.substr(0, slash);
}

// The mode a new file would get, or the target's own mode when it exists.
mode_t ModeFor(const std::string& strTarget) {
  struct stat st;
  if (::stat(strTarget.c_str(), &st) == 0) return st.st_mode & 07777;
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The rename lives in the folder's entries: without this a crash soon after a save could bring
// back the old file (or none) although the new one's bytes were on disk. File systems that
// cannot sync a folder refuse quietly, and the save stands.
void SyncFolder(const std::string& strPath) {
  const int fd = ::open(FolderOf(strPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

CAtomicFile::~CAtomicFile() { Discard(); }

BOOL CAtomicFile::Open(const std::string& strPath, UINT, CFileException* pError) {
  Discard();
  std::string strName = strPath.substr(strPath.find_last_of('/') + 1);
  if (strName.empty()) {
    if (pError) *pError = CFileException(CFileException::accessDenied, EISDIR, strPath);
    return FALSE;
  }
  std::string strTemplate = FolderOf(strPath) + "/." + strName + ".XXXXXX";
  std::vector<char> buf(strTemplate.begin(), strTemplate.end());
  buf.push_back('\0');
  // No signal between the file's creation and its listing for the signal handler.
  CTempFileRegistry::CCreation creation;
  int hFile = ::mkostemp(buf.data(), O_CLOEXEC);
  if (hFile < 0) {
    if (pError) *pError = CFileException::FromErrno(errno, strPath);
    return FALSE;
  }
  ::fchmod(hFile, ModeFor(strPath));
  m_hFile = hFile;
  m_bWritable = true;
  m_nRegistrySlot = CTempFileRegistry::Add(buf.data());
  m_strFilePath = buf.data();
  m_strTarget = strPath;
  m_bPending = true;
  return TRUE;
}

BOOL CAtomicFile::Commit(bool bReplace, CFileException* pError) {
  if (!m_bPending) {
    if (pError) *pError = CFileException(CFileException::genericException, EBADF, m_strTarget);
    return FALSE;
  }
  try {
    Flush();
    Close();
  } catch (const CFileException& e) {
    if (pError) *pError = CFileException(e.m_cause, e.m_lOsError, m_strTarget);
    Discard();
    return FALSE;
  }
  int nResult = bReplace ? std::rename(m_strFilePath.c_str(), m_strTarget.c_str())
                         : ::renameat2(AT_FDCWD, m_strFilePath.c_str(), AT_FDCWD,
                                       m_strTarget.c_str(), RENAME_NOREPLACE);
  if (nResult != 0 && !bReplace && (errno == EINVAL || errno == ENOSYS)) {
    // Some file systems lack the no-replace rename; a hard link refuses an existing name too.
    nResult = ::link(m_strFilePath.c_str(), m_strTarget.c_str());
    if (nResult == 0) ::unlink(m_strFilePath.c_str());
  }
  if (nResult != 0) {
    if (pError) *pError = CFileException::FromErrno(errno, m_strTarget);
    Discard();
    return FALSE;
  }
  m_bPending = false;
  SyncFolder(m_strTarget);
  // Only after the rename: a signal before it still finds the temporary file to remove.
  CTempFileRegistry::Remove(m_nRegistrySlot);
  m_nRegistrySlot = -1;
  return TRUE;
}

void CAtomicFile::Discard() {
  Abort();
  if (m_bPending) ::unlink(m_strFilePath.c_str());
  m_bPending = false;
  CTempFileRegistry::Remove(m_nRegistrySlot);
  m_nRegistrySlot = -1;
}
