// platform/CAtomicFile.h: an output file written where nobody sees it and put in place only by
// Commit, so a failed or interrupted save never harms the file that was there before and never
// leaves a partial file under the final name. Outputs that are not files (a FIFO, a device) are
// written into instead, never replaced.
#pragma once

#include <string>
#include <vector>

#include "CFile.h"

class CAtomicFile : public CFile {
 public:
  CAtomicFile() = default;
  // Removes the temporary file unless Commit succeeded.
  ~CAtomicFile() override;

  // Prepares to write strPath; the flags are ignored. What exists there decides how:
  // - nothing, or a regular file: a temporary file in its folder, without a name where the file
  //   system allows it (so that even SIGKILL leaves nothing), else under a hidden name
  //   ".NAME.ondrel-XXXXXX" that is locked while it is written and removed by a later Open in
  //   that folder once its writer is gone;
  // - a symbolic link: the same for the regular file it ends at; the link stays a link;
  // - a character device (/dev/null, a terminal) or a FIFO some process reads: written into
  //   directly, as cjpeg -outfile does (not atomic);
  // - a folder, a socket, a block device, a FIFO nobody reads, a link to nothing: refused.
  // FALSE, with pError filled, when refused or when the folder cannot take a new file.
  BOOL Open(const std::string& strPath, UINT nOpenFlags = modeCreate | modeWrite,
            CFileException* pError = nullptr) override;

  // The target path, so callers that look at the name see the final one.
  std::string GetFilePath() const override { return m_strTarget; }
  // The temporary file's name while it has one (the hidden name); empty otherwise.
  const std::string& GetTempPath() const { return m_strTempName; }
  // TRUE when Open chose to write straight into a FIFO or device: what is written is there at
  // once, and neither Discard nor a failed Commit can take it back.
  bool IsWrittenInPlace() const { return m_bInPlace; }

  // Flushes and closes the temporary file and moves it to the target. With bReplace false an
  // existing target is left alone and Commit fails. On failure the temporary file is removed.
  BOOL Commit(bool bReplace = true, CFileException* pError = nullptr);
  // Commits every file of the list, or none: when one cannot be put in place, those already
  // placed are put back as they were (the old file restored, a new name removed) and every
  // temporary file is removed. The handled signals wait until the last is in place.
  static BOOL CommitAll(const std::vector<CAtomicFile*>& files, bool bReplace,
                        CFileException* pError = nullptr);
  // Closes and removes the temporary file.
  void Discard();

  // Whether Open may make unnamed temporary files where the file system allows them (the
  // default); without, every temporary file takes the hidden, locked name, as on file systems
  // that have no unnamed files. For tests of that way.
  static void SetUnnamedFiles(bool bAllowed);

  // Removes the hidden temporary files of this kind in strFolder whose writers have ended
  // (killed before they could clean up, on a file system without unnamed files). Open runs it
  // once per folder and process.
  static void RemoveStale(const std::string& strFolder);

 private:
  // Flushes the data and, for an unnamed file that replaces a target, gives it its hidden name.
  BOOL Prepare(bool bReplace, CFileException* pError);
  // Moves the prepared file to the target, keeping an old target aside for Undo.
  BOOL Place(bool bReplace, CFileException* pError);
  // Puts back what Place changed.
  void Undo();
  // Drops what Undo would have needed, closes, syncs the folder.
  void Finish();
  BOOL OpenInPlace(const std::string& strPath, bool bFifo, CFileException* pError);
  BOOL OpenTemporary(CFileException* pError);
  void Forget();

  std::string m_strTarget;    // as the caller named it
  std::string m_strFinal;     // the regular file the data goes to (a link's end)
  std::string m_strTempName;  // the hidden name, while the data has one
  std::string m_strBackup;    // the old target, kept aside by Place for Undo
  bool m_bPending = false;    // a temporary file exists that Commit has not placed
  bool m_bInPlace = false;
  bool m_bUnnamed = false;   // O_TMPFILE: no name until placed
  bool m_bCreated = false;   // Place made the final name, which Undo then removes
  int m_nRegistrySlot = -1;  // where a signal handler finds the hidden name
  int m_nBackupSlot = -1;
};
