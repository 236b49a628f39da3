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
  // A refusal in words of our own where the system's text for nOsError would mislead (a device
  // where a file was expected, a FIFO nobody reads).
  static CFileException Refusal(Cause cause, int nOsError, const std::string& strFileName,
                                const std::string& strReason);

  const char* what() const noexcept override { return m_strText.c_str(); }
  // Why, without the file's name: the words of a refusal, else the system's text for
  // m_lOsError, else "file error".
  std::string GetReason() const;

  Cause m_cause = none;
  int m_lOsError = 0;  // errno, 0 when the failure did not come from the system
  std::string m_strFileName;

 private:
  std::string m_strReason;
  std::string m_strText;
};
