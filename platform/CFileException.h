// platform/CFileException.h: what a file object raises when the system refuses a file operation.
#pragma once

#include <exception>
#include <string>

class CFileException : public std::exception {
 public:
  enum Cause { none, genericException, fileNotFound, accessDenied, diskFull, endOfFile, hardIO };

  CFileException() = default;
  CFileException(Cause cause, int nOsError, std::string strFileName);

  // Builds the exception from an errno value.
  static CFileException FromErrno(int nErrno, const std::string& strFileName);

  const char* what() const noexcept override { return m_strText.c_str(); }

  Cause m_cause = none;
  int m_lOsError = 0;  // errno, 0 when the failure did not come from the system
  std::string m_strFileName;

 private:
  std::string m_strText;
};
