// platform/CAtomicFile.cpp: the target is looked at once (lstat) to choose between a temporary
// file and writing in place; the temporary file is unnamed (O_TMPFILE, linked at the end) or
// hidden and locked (flock), so that the writer's death leaves nothing or something a later
// run knows it may remove.
#include "CAtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <random>
#include <set>

#include "CTempFileRegistry.h"

namespace {

// Hidden names are ".NAME" + TEMP_TAG + six letters or digits.
constexpr char TEMP_TAG[] = ".ondrel-";
constexpr std::size_t TEMP_TAG_LENGTH = sizeof(TEMP_TAG) - 1;
constexpr std::size_t RANDOM_CHARS = 6;
// Room for the tag in a name of at most 255 bytes.
constexpr std::size_t MAX_NAME_IN_TEMP = 200;

std::string FolderOf(const std::string& strPath) {
  std::string::size_type slash = strPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : strPath.substr(0, slash);
}

std::string NameOf(const std::string& strPath) {
  return strPath.substr(strPath.find_last_of('/') + 1);
}

bool IsTempName(const std::string& strName) {
  const std::size_t nTail = TEMP_TAG_LENGTH + RANDOM_CHARS;
  if (strName.size() <= nTail + 1 || strName[0] != '.') return false;
  if (strName.compare(strName.size() - nTail, TEMP_TAG_LENGTH, TEMP_TAG) != 0) return false;
  for (std::size_t i = strName.size() - RANDOM_CHARS; i < strName.size(); ++i) {
    const char c = strName[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

// A hidden name beside strFinal, with XXXXXX for mkostemp or six random letters.
std::string HiddenName(const std::string& strFinal, bool bTemplate) {
  std::string str =
      FolderOf(strFinal) + "/." + NameOf(strFinal).substr(0, MAX_NAME_IN_TEMP) + TEMP_TAG;
  if (bTemplate) return str + "XXXXXX";
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  for (std::size_t i = 0; i < RANDOM_CHARS; ++i) str += kLetters[random() % (sizeof(kLetters) - 1)];
  return str;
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

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

CFileException Refused(const std::string& strPath, int nErrno, const char* pszReason) {
  return CFileException::Refusal(CFileException::accessDenied, nErrno, strPath, pszReason);
}

std::atomic<bool> g_bUnnamedFiles{true};

// Runs RemoveStale for a folder the first time this process writes into it.
void RemoveStaleOnce(const std::string& strFolder) {
  static std::mutex mutex;
  static std::set<std::string> done;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!done.insert(strFolder).second) return;
  }
  CAtomicFile::RemoveStale(strFolder);
}

}  // namespace

CAtomicFile::~CAtomicFile() { Discard(); }

BOOL CAtomicFile::Open(const std::string& strPath, UINT, CFileException* pError) {
  Discard();
  m_strTarget = strPath;
  CFileException error;
  if (NameOf(strPath).empty()) {
    error = CFileException(CFileException::accessDenied, EISDIR, strPath);
  } else {
    struct stat st;
    if (::lstat(strPath.c_str(), &st) != 0) {
      if (errno == ENOENT) {
        m_strFinal = strPath;
        if (OpenTemporary(&error)) return TRUE;
      } else {
        error = CFileException::FromErrno(errno, strPath);
      }
    } else {
      bool bLink = S_ISLNK(st.st_mode);
      if (bLink && ::stat(strPath.c_str(), &st) != 0) {
        error = errno == ENOENT ? Refused(strPath, ENOENT, "a symbolic link to nothing")
                                : CFileException::FromErrno(errno, strPath);
      } else if (S_ISREG(st.st_mode)) {
        // A link keeps pointing where it did; the file it ends at is the one replaced.
        char* pszReal = bLink ? ::realpath(strPath.c_str(), nullptr) : nullptr;
        if (bLink && !pszReal) {
          error = CFileException::FromErrno(errno, strPath);
        } else {
          m_strFinal = bLink ? pszReal : strPath;
          ::free(pszReal);
          if (OpenTemporary(&error)) return TRUE;
        }
      } else if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
        if (OpenInPlace(strPath, S_ISFIFO(st.st_mode), &error)) return TRUE;
      } else if (S_ISDIR(st.st_mode)) {
        error = Refused(strPath, EISDIR, "a folder, not a file");
      } else if (S_ISSOCK(st.st_mode)) {
        error = Refused(strPath, EINVAL, "a socket, not a file");
      } else {
        error = Refused(strPath, EINVAL, "a block device, which Ondrel never writes");
      }
    }
  }
  Forget();
  if (pError) *pError = error;
  return FALSE;
}

BOOL CAtomicFile::OpenInPlace(const std::string& strPath, bool bFifo, CFileException* pError) {
  // Opening a FIFO to write waits for a reader; without waiting it fails at once when there is
  // none.
  int hFile;
  do {
    hFile = ::open(strPath.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (bFifo ? O_NONBLOCK : 0));
  } while (hFile < 0 && errno == EINTR);
  if (hFile < 0) {
    *pError = bFifo && errno == ENXIO ? Refused(strPath, ENXIO, "a FIFO no process reads from")
                                      : CFileException::FromErrno(errno, strPath);
    return FALSE;
  }
  struct stat st;
  if (::fstat(hFile, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
    ::close(hFile);
    *pError = Refused(strPath, EINVAL, "it changed while it was being opened");
    return FALSE;
  }
  if (bFifo) {
    ::fcntl(hFile, F_SETFL, ::fcntl(hFile, F_GETFL) & ~O_NONBLOCK);
    // A reader that goes away then fails the write with EPIPE instead of ending the process.
    ::signal(SIGPIPE, SIG_IGN);
  }
  m_hFile = hFile;
  m_bWritable = true;
  m_strFilePath = strPath;
  m_bInPlace = true;
  m_bPending = true;
  return TRUE;
}

BOOL CAtomicFile::OpenTemporary(CFileException* pError) {
  const std::string strFolder = FolderOf(m_strFinal);
  RemoveStaleOnce(strFolder);
  const mode_t nMode = ModeFor(m_strFinal);
  // No signal between a named file's creation and its listing for the signal handler.
  CTempFileRegistry::CCreation creation;
  int hFile = -1;
#ifdef O_TMPFILE
  // Linked into place through /proc at the end; without /proc it could not be.
  if (g_bUnnamedFiles && ::access("/proc/self/fd", X_OK) == 0) {
    hFile = ::open(strFolder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, nMode);
    if (hFile >= 0) {
      ::flock(hFile, LOCK_EX);
      m_bUnnamed = true;
    }
  }
#endif
  while (hFile < 0) {
    std::string strTemplate = HiddenName(m_strFinal, true);
    hFile = ::mkostemp(strTemplate.data(), O_CLOEXEC);
    if (hFile < 0) {
      *pError = CFileException::FromErrno(errno, m_strTarget);
      return FALSE;
    }
    // A later run's RemoveStale may have opened it in the instant before the lock: it then
    // holds the lock and removes the name, and this file is given up for another.
    struct stat st;
    if (::flock(hFile, LOCK_EX) != 0 || ::fstat(hFile, &st) != 0 || st.st_nlink == 0) {
      ::close(hFile);
      hFile = -1;
      continue;
    }
    m_strTempName = strTemplate;
    m_nRegistrySlot = CTempFileRegistry::Add(strTemplate.c_str());
  }
  ::fchmod(hFile, nMode);
  m_hFile = hFile;
  m_bWritable = true;
  m_strFilePath = m_strTarget;
  m_bPending = true;
  return TRUE;
}

BOOL CAtomicFile::Commit(bool bReplace, CFileException* pError) {
  return CommitAll({this}, bReplace, pError);
}

BOOL CAtomicFile::CommitAll(const std::vector<CAtomicFile*>& files, bool bReplace,
                            CFileException* pError) {
  for (CAtomicFile* pFile : files) {
    if (!pFile->Prepare(bReplace, pError)) {
      for (CAtomicFile* pOther : files) pOther->Discard();
      return FALSE;
    }
  }
  // Ctrl-C waits until every file is in place, or every one is back as it was.
  CTempFileRegistry::CCreation hold;
  std::size_t nPlaced = 0;
  for (; nPlaced < files.size(); ++nPlaced)
    if (!files[nPlaced]->Place(bReplace, pError)) break;
  if (nPlaced < files.size()) {
    while (nPlaced > 0) files[--nPlaced]->Undo();
    for (CAtomicFile* pFile : files) pFile->Discard();
    return FALSE;
  }
  for (CAtomicFile* pFile : files) pFile->Finish();
  return TRUE;
}

BOOL CAtomicFile::Prepare(bool bReplace, CFileException* pError) {
  CFileException error;
  if (!m_bPending) {
    error = CFileException(CFileException::genericException, EBADF, m_strTarget);
  } else {
    try {
      Flush();
      // Written into in place: closing is the end of it, and may still report an error.
      if (m_bInPlace) Close();
      if (!m_bUnnamed || !bReplace) return TRUE;
      // An unnamed file can replace a target only by a rename, which needs a name.
      CTempFileRegistry::CCreation creation;
      const std::string strSelf = ProcPath(m_hFile);
      for (int nTry = 0; nTry < 100; ++nTry) {
        const std::string strName = HiddenName(m_strFinal, false);
        if (::linkat(AT_FDCWD, strSelf.c_str(), AT_FDCWD, strName.c_str(), AT_SYMLINK_FOLLOW) ==
            0) {
          m_strTempName = strName;
          m_nRegistrySlot = CTempFileRegistry::Add(strName.c_str());
          return TRUE;
        }
        if (errno != EEXIST) break;
      }
      error = CFileException::FromErrno(errno, m_strTarget);
    } catch (const CFileException& e) {
      error = CFileException(e.m_cause, e.m_lOsError, m_strTarget);
    }
  }
  if (pError) *pError = error;
  Discard();
  return FALSE;
}

BOOL CAtomicFile::Place(bool bReplace, CFileException* pError) {
  if (m_bInPlace) return TRUE;
  const char* pszFinal = m_strFinal.c_str();
  int nResult;
  if (m_bUnnamed && !bReplace) {
    // A link refuses an existing name: nothing there is ever replaced.
    nResult = ::linkat(AT_FDCWD, ProcPath(m_hFile).c_str(), AT_FDCWD, pszFinal, AT_SYMLINK_FOLLOW);
    m_bCreated = nResult == 0;
  } else if (!bReplace) {
    nResult = ::renameat2(AT_FDCWD, m_strTempName.c_str(), AT_FDCWD, pszFinal, RENAME_NOREPLACE);
    if (nResult != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // Some file systems lack the no-replace rename; a hard link refuses an existing name too.
      nResult = ::link(m_strTempName.c_str(), pszFinal);
      if (nResult == 0) ::unlink(m_strTempName.c_str());
    }
    m_bCreated = nResult == 0;
  } else {
    // The old file is swapped aside under the hidden name, for Undo, and removed by Finish.
    nResult = ::renameat2(AT_FDCWD, m_strTempName.c_str(), AT_FDCWD, pszFinal, RENAME_EXCHANGE);
    if (nResult == 0) {
      struct stat st;
      if (::lstat(m_strTempName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        // Something other than a file took the target's place since Open: put it back.
        ::renameat2(AT_FDCWD, m_strTempName.c_str(), AT_FDCWD, pszFinal, RENAME_EXCHANGE);
        if (pError) *pError = Refused(m_strTarget, EINVAL, "it is no longer a file");
        return FALSE;
      }
      m_strBackup = m_strTempName;
      m_nBackupSlot = m_nRegistrySlot;
    } else if (const int nError = errno; nError == ENOENT || nError == EINVAL || nError == ENOSYS) {
      // No old file, or no exchange on this file system: a hard link keeps the old one.
      const std::string strBackup = HiddenName(m_strFinal, false);
      if (nError != ENOENT && ::link(pszFinal, strBackup.c_str()) == 0) {
        m_strBackup = strBackup;
        m_nBackupSlot = CTempFileRegistry::Add(strBackup.c_str());
      }
      const bool bExisted = !m_strBackup.empty() || ::access(pszFinal, F_OK) == 0;
      nResult = std::rename(m_strTempName.c_str(), pszFinal);
      if (nResult == 0) m_bCreated = !bExisted;
    }
    if (nResult != 0 && !m_strBackup.empty() && m_strBackup != m_strTempName) {
      ::unlink(m_strBackup.c_str());
      m_strBackup.clear();
    }
  }
  if (nResult != 0) {
    if (pError) *pError = CFileException::FromErrno(errno, m_strTarget);
    return FALSE;
  }
  // The data is at the final name now; the hidden name, if any, holds the old file (and its slot
  // goes with it) or nothing.
  if (m_nRegistrySlot != m_nBackupSlot) CTempFileRegistry::Remove(m_nRegistrySlot);
  m_nRegistrySlot = -1;
  m_strTempName.clear();
  return TRUE;
}

void CAtomicFile::Undo() {
  if (m_bInPlace) return;
  if (!m_strBackup.empty()) {
    std::rename(m_strBackup.c_str(), m_strFinal.c_str());
    CTempFileRegistry::Remove(m_nBackupSlot);
    m_nBackupSlot = -1;
    m_strBackup.clear();
  } else if (m_bCreated) {
    ::unlink(m_strFinal.c_str());
  }
  m_bCreated = false;
}

void CAtomicFile::Finish() {
  if (!m_strBackup.empty()) ::unlink(m_strBackup.c_str());
  CTempFileRegistry::Remove(m_nBackupSlot);
  Abort();  // the data was synced by Prepare
  if (!m_bInPlace) SyncFolder(m_strFinal);
  Forget();
}

void CAtomicFile::Discard() {
  Abort();
  if (m_bPending && !m_strTempName.empty()) ::unlink(m_strTempName.c_str());
  CTempFileRegistry::Remove(m_nRegistrySlot);
  CTempFileRegistry::Remove(m_nBackupSlot);
  Forget();
}

void CAtomicFile::Forget() {
  m_strFinal.clear();
  m_strTempName.clear();
  m_strBackup.clear();
  m_bPending = false;
  m_bInPlace = false;
  m_bUnnamed = false;
  m_bCreated = false;
  m_nRegistrySlot = -1;
  m_nBackupSlot = -1;
}

void CAtomicFile::SetUnnamedFiles(bool bAllowed) { g_bUnnamedFiles = bAllowed; }

void CAtomicFile::RemoveStale(const std::string& strFolder) {
  DIR* pDir = ::opendir(strFolder.c_str());
  if (!pDir) return;
  while (const dirent* pEntry = ::readdir(pDir)) {
    const std::string strName = pEntry->d_name;
    if (!IsTempName(strName)) continue;
    const std::string strPath = strFolder + "/" + strName;
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    struct stat now;
    // Its writer holds the lock while it lives; a free lock means the writer is gone.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(strPath.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
      ::unlink(strPath.c_str());
    ::close(fd);
  }
  ::closedir(pDir);
}
