// platform/CFile.h: a binary file on disk, read and written in whole buffers. Errors from the
// system are raised as CFileException; reaching the end of the file while reading is not one.
#pragma once

#include <cstdint>
#include <string>

#include "CFileException.h"
#include "Types.h"

class CFile {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    modeCreate = 0x1000,      // create, or truncate an existing file
    modeNoTruncate = 0x2000,  // with modeCreate: keep an existing file's contents
  };
  // Named apart from the begin/end functions that container-like types bring into scope.
  enum SeekPosition { seekBegin = 0, seekCurrent = 1, seekEnd = 2 };

  CFile() = default;
  // Opens the file or raises CFileException.
  CFile(const std::string& strPath, UINT nOpenFlags);
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Returns FALSE and fills pError (when given) if the file cannot be opened. A folder is refused,
  // and so is a device opened for reading; a FIFO opened for reading does not wait for a writer
  // (its reads end at once when there is none).
  virtual BOOL Open(const std::string& strPath, UINT nOpenFlags, CFileException* pError = nullptr);

  // Reads up to nCount bytes; returns the count read, less than nCount only at the end of file.
  virtual UINT Read(void* pBuf, UINT nCount);
  // Writes all nCount bytes or raises CFileException.
  virtual void Write(const void* pBuf, UINT nCount);
  // Pushes written data to the storage device.
  virtual void Flush();
  // Closes the file; raises CFileException if the system reports a failure on close.
  virtual void Close();
  // Closes the file ignoring every error.
  virtual void Abort();

  virtual std::uint64_t GetLength() const;
  virtual std::uint64_t GetPosition() const;
  virtual std::uint64_t Seek(std::int64_t nOffset, UINT nFrom);

  // The full path as it was opened.
  virtual std::string GetFilePath() const { return m_strFilePath; }
  // The last component of the path.
  std::string GetFileName() const;
  bool IsOpen() const { return m_hFile >= 0; }
  // TRUE for an open regular file; FALSE for a FIFO, a device, or no file.
  bool IsRegular() const;

 protected:
  int m_hFile = -1;
  bool m_bWritable = false;
  std::string m_strFilePath;
};
