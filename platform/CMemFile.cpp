// platform/CMemFile.cpp: reads and writes against a growable byte vector.
#include "CMemFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

CMemFile::CMemFile() { m_hFile = 0; }

CMemFile::CMemFile(const void* pData, std::size_t nSize)
    : m_data(static_cast<const BYTE*>(pData), static_cast<const BYTE*>(pData) + nSize) {
  m_hFile = 0;
}

// The handle 0 only marks the file open; CFile's destructor must not close descriptor 0, which
// is the process's standard input or, once that was closed, whatever file the process opened
// next.
CMemFile::~CMemFile() { m_hFile = -1; }

BOOL CMemFile::Open(const std::string& strPath, UINT, CFileException* pError) {
  if (pError) *pError = CFileException(CFileException::genericException, EINVAL, strPath);
  return FALSE;
}

UINT CMemFile::Read(void* pBuf, UINT nCount) {
  std::size_t nLeft = m_nPos < m_data.size() ? m_data.size() - m_nPos : 0;
  UINT n = static_cast<UINT>(std::min<std::size_t>(nCount, nLeft));
  if (n != 0) std::memcpy(pBuf, m_data.data() + m_nPos, n);
  m_nPos += n;
  return n;
}

void CMemFile::Write(const void* pBuf, UINT nCount) {
  if (nCount == 0) return;
  if (m_data.size() < m_nPos + nCount) m_data.resize(m_nPos + nCount);
  std::memcpy(m_data.data() + m_nPos, pBuf, nCount);
  m_nPos += nCount;
}

std::uint64_t CMemFile::Seek(std::int64_t nOffset, UINT nFrom) {
  std::int64_t base = nFrom == seekEnd       ? static_cast<std::int64_t>(m_data.size())
                      : nFrom == seekCurrent ? static_cast<std::int64_t>(m_nPos)
                                             : 0;
  if (base + nOffset < 0)
    throw CFileException(CFileException::genericException, EINVAL, m_strFilePath);
  m_nPos = static_cast<std::size_t>(base + nOffset);
  return m_nPos;
}
