// cli/CLetInput.h: a .let file given to decompress or info, opened once and read by the codec,
// with the reason for a refusal as precise as its bytes allow.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/CWvtComp.h"
#include "platform/CFile.h"
#include "platform/CMemFile.h"

class CLetInput {
 public:
  // Opens strPath. A pipe or FIFO has no length and can be read only once: it is read through
  // here into memory, as far as its header announces and one byte more (so that bytes after the
  // stream are still seen), the memory growing only as bytes arrive. Returns the reason on
  // failure, an empty string on success.
  std::string Open(const std::string& strPath);
  // The input's length in bytes; 0 before a successful Open.
  std::uint64_t GetLength() const { return m_nLength; }
  // Reads the .let file into comp from its start; returns the reason on failure.
  std::string Read(CWvtComp& comp);
  // The whole input into data; returns the reason on failure.
  std::string ReadAll(std::vector<BYTE>& data);

 private:
  std::string ReadPipe(CFile& pipe);

  CFile m_file;
  std::unique_ptr<CMemFile> m_pPiped;
  CFile* m_pFile = nullptr;
  std::uint64_t m_nLength = 0;
};
