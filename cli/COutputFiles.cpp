// cli/COutputFiles.cpp: outputs are recognised by the file itself (device and inode), so that
// a link, another spelling of a path or a hard link cannot make a run overwrite what it reads.
#include "cli/COutputFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "platform/CAtomicFile.h"

COutputFiles::CFileIds COutputFiles::IdentifyFiles(const std::vector<std::string>& paths) {
  CFileIds ids;
  for (const std::string& strPath : paths) {
    struct stat st;
    if (::stat(strPath.c_str(), &st) == 0) ids.emplace(st.st_dev, st.st_ino);
  }
  return ids;
}

COutputFiles::COutputFiles(std::string strInput, bool bForce, const CFileIds* pInputIds)
    : m_strInput(std::move(strInput)), m_bForce(bForce), m_pInputIds(pInputIds) {}

std::string COutputFiles::Check(const std::string& strPath) const {
  if (strPath.empty()) return std::string();
  struct stat st;
  const bool bExists = ::stat(strPath.c_str(), &st) == 0;
  // Identified now, not when the task was made: the input may have been replaced since.
  const CFileIds own = IdentifyFiles({m_strInput});
  if (bExists && (own.count({st.st_dev, st.st_ino}) ||
                  (m_pInputIds && m_pInputIds->count({st.st_dev, st.st_ino}))))
    return strPath + " is one of the inputs: an output never replaces an input";
  // A FIFO or a device is written into, not replaced: nothing there is lost.
  if (m_bForce || (bExists && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)))) return std::string();
  struct stat link;
  if (::lstat(strPath.c_str(), &link) != 0) return std::string();
  return strPath + " already exists (use -f to replace it)";
}

std::string COutputFiles::Commit(const std::vector<COutput>& outputs) const {
  std::vector<std::unique_ptr<CAtomicFile>> files;
  std::vector<CAtomicFile*> list;
  for (const COutput& output : outputs) {
    files.push_back(std::make_unique<CAtomicFile>());
    CAtomicFile* pFile = files.back().get();
    CFileException e;
    if (!pFile->Open(output.strPath, CFile::modeCreate | CFile::modeWrite, &e))
      return "cannot create " + output.strPath + ": " + e.GetReason();
    if (!output.write(pFile)) {
      pFile->Discard();
      return "cannot write " + output.strPath;
    }
    list.push_back(pFile);
  }
  // The .let and its reconstruction are put in place together or not at all. Without -f the
  // rename itself refuses an existing file, so one created since Check is not replaced either.
  CFileException e;
  if (!CAtomicFile::CommitAll(list, m_bForce, &e)) {
    return e.m_lOsError == EEXIST ? e.m_strFileName + " already exists (use -f to replace it)"
                                  : "cannot write " + e.m_strFileName + ": " + e.GetReason();
  }
  return std::string();
}
