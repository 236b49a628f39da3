// platform/CMemFile.h: a file object over a memory buffer, for readers fed from memory (fuzzing,
// tests) and for writers whose output is wanted as bytes.
#pragma once

#include <cstddef>
#include <vector>

#include "CFile.h"

class CMemFile : public CFile {
 public:
  // An empty, writable file.
  CMemFile();
  // A file holding a copy of the given bytes, positioned at its start.
  CMemFile(const void* pData, std::size_t nSize);
  ~CMemFile() override;

  BOOL Open(const std::string& strPath, UINT nOpenFlags, CFileException* pError = nullptr) override;
  UINT Read(void* pBuf, UINT nCount) override;
  void Write(const void* pBuf, UINT nCount) override;
  void Flush() override {}
  void Close() override {}
  void Abort() override {}
  std::uint64_t GetLength() const override { return m_data.size(); }
  std::uint64_t GetPosition() const override { return m_nPos; }
  std::uint64_t Seek(std::int64_t nOffset, UINT nFrom) override;
  std::string GetFilePath() const override { return m_strFilePath; }

  // Names the file, so that readers that look at the extension see one.
  void SetFilePath(const std::string& strPath) { m_strFilePath = strPath; }
  const std::vector<BYTE>& GetData() const { return m_data; }

 private:
  std::vector<BYTE> m_data;
  std::size_t m_nPos = 0;
};
