// platform/CDocument.h: the document base: modified flag, path and title, and the open and save
// steps that run a document's Serialize through an archive on a file. Saving always goes through
// a temporary file that replaces the target only after the whole save succeeded.
#pragma once

#include <memory>
#include <string>

#include "platform/CArchive.h"
#include "platform/Types.h"

class CAtomicFile;

class CDocument {
 public:
  CDocument();
  virtual ~CDocument();
  CDocument(const CDocument&) = delete;
  CDocument& operator=(const CDocument&) = delete;

  BOOL IsModified() const { return m_bModified; }
  void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified != FALSE; }

  // The full path of the document's file; empty for a new document.
  const std::string& GetPathName() const { return m_strPathName; }
  // Stores the path and takes its last component as the title.
  virtual void SetPathName(const std::string& strPathName);
  const std::string& GetTitle() const { return m_strTitle; }
  void SetTitle(const std::string& strTitle) { m_strTitle = strTitle; }

  // A fresh document: no path, title "Untitled", not modified. Always TRUE here.
  virtual BOOL OnNewDocument();
  // Opens strPath for reading, runs Serialize in loading mode and clears the modified flag.
  // FALSE only when the file cannot be opened or a file error escapes Serialize; both are
  // reported through the message channel here. A failure Serialize reported itself gives TRUE.
  virtual BOOL OnOpenDocument(const std::string& strPath);
  // Writes a temporary file beside strPath, runs Serialize in storing mode and, only when it
  // succeeded, renames the temporary file over strPath, runs OnSaveCommitted and clears the
  // modified flag. A save that Serialize reported as failed removes the temporary file, leaves any
  // file at strPath as it was, keeps the modified flag and gives TRUE. FALSE when the temporary
  // file cannot be created, a file error escapes or the rename fails; each is reported here, and
  // nothing is left behind.
  virtual BOOL OnSaveDocument(const std::string& strPath);
  // OnSaveDocument in two halves, so that the writing may run on a worker thread while the
  // document is drawn (Serialize only reads it then): WriteSave writes the temporary file and
  // returns SAVE_WRITTEN, SAVE_REPORTED (Serialize failed and said so; nothing changed) or
  // SAVE_FAILED (reported here); FinishSave, on the document's own thread, puts a written file
  // in place, runs OnSaveCommitted and clears the modified flag (FALSE, reported, when the
  // rename failed). A written save that is not finished is discarded by the next WriteSave or
  // by DiscardSave.
  enum ESaveStep { SAVE_FAILED = 0, SAVE_REPORTED = 1, SAVE_WRITTEN = 2 };
  ESaveStep WriteSave(const std::string& strPath);
  BOOL FinishSave();
  void DiscardSave();

  // Loads or stores the document's contents through the archive's file. A derived document
  // calls SerializeFailed() when the operation did not succeed (after showing its own message).
  virtual void Serialize(CArchive& ar) = 0;

 protected:
  // Marks the running Serialize as failed: a save is then not committed.
  void SerializeFailed() { m_bSerializeOk = false; }
  // Runs after a save's file has replaced the target, before the modified flag is cleared: the
  // place for changes of the document's state that must happen only once the file is there.
  virtual void OnSaveCommitted() {}

 private:
  bool m_bModified = false;
  bool m_bSerializeOk = true;
  std::string m_strPathName;
  std::string m_strTitle;
  std::unique_ptr<CAtomicFile> m_pSaving;  // written by WriteSave, waiting for FinishSave
  std::string m_strSavingPath;
};
