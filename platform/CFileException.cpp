// platform/CFileException.cpp: mapping of system errors to causes and readable text.
#include "CFileException.h"

#include <cerrno>
#include <cstring>
#include <utility>

CFileException::CFileException(Cause cause, int nOsError, std::string strFileName)
    : m_cause(cause), m_lOsError(nOsError), m_strFileName(std::move(strFileName)) {
  // The text is the file's name, a colon and the system's words, or only those words when no name
  // was given; with nOsError 0 they are "file error".
  m_strText = m_strFileName.empty() ? std::string() : m_strFileName + ": ";
  m_strText += nOsError != 0 ? std::strerror(nOsError) : "file error";
}

CFileException CFileException::Refusal(Cause cause, int nOsError, const std::string& strFileName,
                                       const std::string& strReason) {
  CFileException e(cause, nOsError, strFileName);
  e.m_strReason = strReason;
  // The refusal keeps nOsError for callers that test it, but its own words replace the system's
  // text, both here and in GetReason.
  e.m_strText = strFileName.empty() ? strReason : strFileName + ": " + strReason;
  return e;
}

std::string CFileException::GetReason() const {
  if (!m_strReason.empty()) return m_strReason;
  return m_lOsError != 0 ? std::strerror(m_lOsError) : "file error";
}

CFileException CFileException::FromErrno(int nErrno, const std::string& strFileName) {
  Cause cause = genericException;
  // Errno values not listed below stay genericException, yet still give their system text through
  // m_lOsError.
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
