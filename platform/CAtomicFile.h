// platform/CAtomicFile.h: a file written under a temporary name in the target's folder and
// renamed over the target only by Commit, so a failed or interrupted save never harms the file
// that was there before and never leaves a partial file under the final name.
#pragma once

#include "CFile.h"

class CAtomicFile : public CFile {
 public:
  CAtomicFile() = default;
  // Removes the temporary file unless Commit succeeded.
  ~CAtomicFile() override;

  // Creates the temporary file beside strPath; the flags are ignored (always a new file for
  // writing). Fails like CFile::Open when the folder cannot take a new file.
  BOOL Open(const std::string& strPath, UINT nOpenFlags = modeCreate | modeWrite,
            CFileException* pError = nullptr) override;

  // The target path, so callers that look at the name see the final one.
  std::string GetFilePath() const override { return m_strTarget; }
  const std::string& GetTempPath() const { return m_strFilePath; }

  // Flushes and closes the temporary file and moves it to the target. With bReplace false an
  // existing target is left alone and Commit fails. On failure the temporary file is removed.
  BOOL Commit(bool bReplace = true, CFileException* pError = nullptr);
  // Closes and removes the temporary file.
  void Discard();

 private:
  std::string m_strTarget;
  bool m_bPending = false;
  int m_nRegistrySlot = -1;  // where a signal handler finds the temporary file
};
