// cli/COutputFiles.h: where a task's outputs may go and how they are put there: never over an
// input, over an existing file only with -f, and all of a task's outputs together or none.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/CFile.h"
#include "platform/Types.h"

class COutputFiles {
 public:
  // Files by device and inode, whatever their names.
  using CFileIds = std::set<std::pair<std::uint64_t, std::uint64_t>>;
  // One output: its path, and what writes it into an open file (FALSE: it could not).
  struct COutput {
    std::string strPath;
    std::function<BOOL(CFile*)> write;
  };

  // The identities of the files that exist among paths.
  static CFileIds IdentifyFiles(const std::vector<std::string>& paths);

  // For the task that reads strInput; pInputIds (the inputs of the whole run, none of which an
  // output may be; nullptr: only strInput is checked) must outlive this object.
  COutputFiles(std::string strInput, bool bForce, const CFileIds* pInputIds);

  // An empty string when strPath (empty: no output) may be written, else the reason: it is one
  // of the inputs, or it exists and may not be replaced. Asked before any work is done.
  std::string Check(const std::string& strPath) const;
  // Writes every output where nobody sees it, then puts them in place together, or none;
  // returns an empty string, or the reason nothing was put in place.
  std::string Commit(const std::vector<COutput>& outputs) const;

 private:
  std::string m_strInput;
  bool m_bForce;
  const CFileIds* m_pInputIds;
};
