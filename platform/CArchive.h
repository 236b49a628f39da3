// platform/CArchive.h: binds a file to a direction for a document's Serialize. It adds no
// buffering of its own, so what the document writes reaches the file byte for byte.
#pragma once

#include "CFile.h"

class CArchive {
 public:
  enum Mode : UINT { store = 0, load = 1 };

  CArchive(CFile* pFile, UINT nMode) : m_pFile(pFile), m_nMode(nMode) {}

  BOOL IsStoring() const { return m_nMode == store; }
  BOOL IsLoading() const { return m_nMode == load; }
  // The file the archive works on; may be null.
  CFile* GetFile() const { return m_pFile; }
  // Nothing is held back, so there is nothing to push to the file.
  void Flush() {}

 private:
  CFile* m_pFile;
  UINT m_nMode;
};
