// platform/CFile.cpp: POSIX implementation of the file object. Errors name GetFilePath(), so a
// file written under a temporary name reports the name the user chose.
#include "CFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

CFile::CFile(const std::string& strPath, UINT nOpenFlags) {
  CFileException error;
  if (!Open(strPath, nOpenFlags, &error)) throw error;
}

CFile::~CFile() { Abort(); }

BOOL CFile::Open(const std::string& strPath, UINT nOpenFlags, CFileException* pError) {
  Abort();
  int flags = O_CLOEXEC;
  switch (nOpenFlags & 0x3) {
    case modeWrite:
      flags |= O_WRONLY;
      break;
    case modeReadWrite:
      flags |= O_RDWR;
      break;
    default:
      flags |= O_RDONLY;
      break;
  }
  if (nOpenFlags & modeCreate) {
    flags |= O_CREAT;
    if (!(nOpenFlags & modeNoTruncate)) flags |= O_TRUNC;
  }
  // Opening a FIFO to read waits for a writer, for ever if none comes; without waiting, its
  // reads end at once when nobody writes to it.
  const bool bReadOnly = (nOpenFlags & 0x3) == modeRead;
  if (bReadOnly) flags |= O_NONBLOCK;
  int hFile;
  do {
    hFile = ::open(strPath.c_str(), flags, 0666);
  } while (hFile < 0 && errno == EINTR);
  if (hFile < 0) {
    if (pError) *pError = CFileException::FromErrno(errno, strPath);
    return FALSE;
  }
  // Opening a folder succeeds on POSIX but every read fails; refuse it here with a clear cause.
  struct stat st;
  if (::fstat(hFile, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(hFile);
    if (pError) *pError = CFileException(CFileException::accessDenied, EISDIR, strPath);
    return FALSE;
  }
  if (bReadOnly) {
    // A terminal would wait for typing, a disk or /dev/zero never end: no file is read from a
    // device.
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
      ::close(hFile);
      if (pError)
        *pError = CFileException::Refusal(CFileException::accessDenied, ENODEV, strPath,
                                          "a device, not a file");
      return FALSE;
    }
    // Reads wait for data again, now that the open no longer can.
    ::fcntl(hFile, F_SETFL, ::fcntl(hFile, F_GETFL) & ~O_NONBLOCK);
  }
  m_hFile = hFile;
  m_bWritable = (nOpenFlags & 0x3) != modeRead;
  m_strFilePath = strPath;
  return TRUE;
}

UINT CFile::Read(void* pBuf, UINT nCount) {
  if (m_hFile < 0) throw CFileException(CFileException::genericException, EBADF, GetFilePath());
  auto* p = static_cast<char*>(pBuf);
  UINT nDone = 0;
  while (nDone < nCount) {
    ssize_t n = ::read(m_hFile, p + nDone, nCount - nDone);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw CFileException::FromErrno(errno, GetFilePath());
    }
    if (n == 0) break;
    nDone += static_cast<UINT>(n);
  }
  return nDone;
}

void CFile::Write(const void* pBuf, UINT nCount) {
  if (m_hFile < 0) throw CFileException(CFileException::genericException, EBADF, GetFilePath());
  const auto* p = static_cast<const char*>(pBuf);
  UINT nDone = 0;
  while (nDone < nCount) {
    ssize_t n = ::write(m_hFile, p + nDone, nCount - nDone);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw CFileException::FromErrno(errno, GetFilePath());
    }
    if (n == 0) throw CFileException(CFileException::diskFull, ENOSPC, GetFilePath());
    nDone += static_cast<UINT>(n);
  }
}

void CFile::Flush() {
  if (m_hFile < 0 || !m_bWritable) return;
  if (::fsync(m_hFile) != 0 && errno != EINVAL && errno != EROFS)
    throw CFileException::FromErrno(errno, GetFilePath());
}

void CFile::Close() {
  if (m_hFile < 0) return;
  int hFile = m_hFile;
  m_hFile = -1;
  if (::close(hFile) != 0 && errno != EINTR) throw CFileException::FromErrno(errno, GetFilePath());
}

void CFile::Abort() {
  if (m_hFile >= 0) ::close(m_hFile);
  m_hFile = -1;
}

std::uint64_t CFile::GetLength() const {
  struct stat st;
  if (m_hFile < 0 || ::fstat(m_hFile, &st) != 0)
    throw CFileException::FromErrno(m_hFile < 0 ? EBADF : errno, GetFilePath());
  return static_cast<std::uint64_t>(st.st_size);
}

std::uint64_t CFile::GetPosition() const {
  off_t pos = m_hFile < 0 ? -1 : ::lseek(m_hFile, 0, SEEK_CUR);
  if (pos < 0) throw CFileException::FromErrno(m_hFile < 0 ? EBADF : errno, GetFilePath());
  return static_cast<std::uint64_t>(pos);
}

std::uint64_t CFile::Seek(std::int64_t nOffset, UINT nFrom) {
  int whence = nFrom == seekEnd ? SEEK_END : nFrom == seekCurrent ? SEEK_CUR : SEEK_SET;
  off_t pos = m_hFile < 0 ? -1 : ::lseek(m_hFile, static_cast<off_t>(nOffset), whence);
  if (pos < 0) throw CFileException::FromErrno(m_hFile < 0 ? EBADF : errno, GetFilePath());
  return static_cast<std::uint64_t>(pos);
}

bool CFile::IsRegular() const {
  struct stat st;
  return m_hFile >= 0 && ::fstat(m_hFile, &st) == 0 && S_ISREG(st.st_mode);
}

std::string CFile::GetFileName() const {
  std::string strPath = GetFilePath();
  std::string::size_type slash = strPath.find_last_of('/');
  return slash == std::string::npos ? strPath : strPath.substr(slash + 1);
}
