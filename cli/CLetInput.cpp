// cli/CLetInput.cpp: opening a .let input (a pipe read through into memory) and saying why the
// codec's reader refused it.
#include "cli/CLetInput.h"

#include <algorithm>
#include <cmath>

#include "codec/CLetFH.h"

namespace {

// What a pipe is read in: small enough that a short stream costs little.
constexpr std::size_t PIPE_CHUNK = 64 * 1024;

}  // namespace

std::string CLetInput::Open(const std::string& strPath) {
  CFileException e;
  if (!m_file.Open(strPath, CFile::modeRead, &e)) return "cannot open: " + e.GetReason();
  try {
    try {
      (void)m_file.GetPosition();
    } catch (const CFileException&) {
      return ReadPipe(m_file);
    }
    m_nLength = m_file.GetLength();
  } catch (const CFileException& ex) {
    return "cannot read: " + ex.GetReason();
  }
  m_pFile = &m_file;
  return std::string();
}

std::string CLetInput::ReadPipe(CFile& pipe) {
  std::vector<BYTE> data;
  try {
    // The header says how long the file is; past that, one byte tells that more follows.
    // A writer that never stops (cat /dev/zero) is read no further than that.
    std::uint64_t nWanted = CLetFH::FIXED_SIZE;
    bool bSized = false;
    for (;;) {
      if (!bSized && data.size() >= CLetFH::FIXED_SIZE) {
        bSized = true;
        CLetFH fh;
        if (fh.LoadFixed(data.data()))
          nWanted = static_cast<std::uint64_t>(fh.GetSize()) + fh.m_dwDataSize + 1;
      }
      if (data.size() >= nWanted) break;
      const std::size_t nDone = data.size();
      const std::size_t nWant = static_cast<std::size_t>(std::min<std::uint64_t>(
          bSized ? PIPE_CHUNK : CLetFH::FIXED_SIZE - nDone, nWanted - nDone));
      data.resize(nDone + nWant);
      const UINT nGot = pipe.Read(data.data() + nDone, static_cast<UINT>(nWant));
      data.resize(nDone + nGot);
      if (nGot == 0) break;
    }
  } catch (const CFileException& ex) {
    return "cannot read: " + ex.GetReason();
  } catch (const std::bad_alloc&) {
    return "not enough memory";
  }
  // A FIFO nobody writes to ends at once (CFile opens it without waiting for a writer).
  if (data.empty()) return "cannot open: a FIFO or pipe that no process writes to";
  m_pPiped = std::make_unique<CMemFile>(data.data(), data.size());
  m_pFile = m_pPiped.get();
  m_nLength = data.size();
  return std::string();
}

std::string CLetInput::ReadAll(std::vector<BYTE>& data) {
  try {
    if (m_nLength > 0xFFFFFFFFull + 0xFFFFull) return "too large for a .let file";
    data.resize(static_cast<std::size_t>(m_nLength));
    m_pFile->Seek(0, CFile::seekBegin);
    if (m_pFile->Read(data.data(), static_cast<UINT>(data.size())) < data.size())
      return "cannot read: the file became shorter";
  } catch (const CFileException& ex) {
    return "cannot read: " + ex.GetReason();
  }
  return std::string();
}

std::string CLetInput::Read(CWvtComp& comp) {
  try {
    m_pFile->Seek(0, CFile::seekBegin);
  } catch (const CFileException& ex) {
    return "cannot read: " + ex.GetReason();
  }
  if (comp.Read(m_pFile)) return std::string();

  // The reader only says no; look at the bytes again to say why.
  const std::uint64_t nLength = m_nLength;
  BYTE fixed[CLetFH::FIXED_SIZE] = {};
  UINT nRead = 0;
  try {
    m_pFile->Seek(0, CFile::seekBegin);
    nRead = m_pFile->Read(fixed, sizeof(fixed));
  } catch (const CFileException& ex) {
    return "cannot read: " + ex.GetReason();
  }
  if (nRead >= 2 && (fixed[0] != 0x4C || fixed[1] != 0x45))
    return "not a .let file (it does not start with the letters LE)";
  if (nRead < sizeof(fixed))
    return "truncated .let file: " + std::to_string(nLength) +
           " bytes, shorter than the 15-byte header";
  CLetFH fh;
  if (!fh.LoadFixed(fixed))
    return "damaged .let file: the header holds a colour mode, sample mode, block size, wavelet "
           "or schema that does not exist";
  const std::uint64_t nNeeded = static_cast<std::uint64_t>(fh.GetSize()) + fh.m_dwDataSize;
  if (nLength < nNeeded)
    return "truncated .let file: " + std::to_string(nLength) + " bytes, the header announces " +
           std::to_string(nNeeded);
  std::vector<BYTE> tables(static_cast<std::size_t>(fh.GetPrecisionSize() + fh.GetRangeSize()));
  try {
    if (m_pFile->Read(tables.data(), static_cast<UINT>(tables.size())) == tables.size()) {
      fh.LoadTables(tables.data());
      for (int i = 0; i < fh.GetRangeEntries(); ++i) {
        if (!std::isfinite(fh.m_fRangeMin[i]) || !std::isfinite(fh.m_fRangeMax[i]))
          return "damaged .let file: its range tables hold values that are not finite numbers";
      }
    }
  } catch (const CFileException& ex) {
    return "cannot read: " + ex.GetReason();
  }
  if (comp.GetStatus() == ONDREL_ERR_TRAILING_DATA) {
    // A pipe was read one byte past the stream, not to its end: how many follow is unknown.
    if (m_pPiped) return "damaged .let file: bytes follow the end of its stream";
    return "damaged .let file: " + std::to_string(nLength - nNeeded) +
           (nLength - nNeeded == 1 ? " byte follows" : " bytes follow") + " the end of its stream";
  }
  if (comp.GetStatus() == ONDREL_ERR_BAD_HEADER)
    return "damaged .let file: its header holds a precision of no steps or a range whose minimum "
           "is above its maximum";
  return "damaged .let file";
}
