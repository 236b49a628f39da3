// platform/CFileException.cpp: mapping of system errors to causes and readable text.
#include "CFileException.h"

#include <cerrno>
#include <cstring>
#include <utility>

CFileException::CFileException(Cause cause, int nOsError, std::string strFileName)
    : m_cause(cause), m_lOsError(nOsError), m_strFileName(std::move(strFileName)) {
  m_strText = m_strFileName.empty() ? std::string() : m_strFileName + ": ";
  m_strText += nOsError != 0 ? std::strerror(nOsError) : "file error";
}

CFileException CFileException::FromErrno(int nErrno, const std::string& strFileName) {
  Cause cause = genericException;
  switch (nErrno) {
    case ENOENT:
    case ENOTDIR:
      cause = fileNotFound;
      break;
    case EACCES:
    case EPERM:
    case EROFS:
      cause = accessDenied;
      break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      cause = diskFull;
      break;
    case EIO:
      cause = hardIO;
      break;
    default:
      break;
  }
  return CFileException(cause, nErrno, strFileName);
}
