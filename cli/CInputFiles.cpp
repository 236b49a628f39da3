// cli/CInputFiles.cpp: reading the tool's inputs. A reader of .let files only says no; the
// reasons come from a second look at the bytes.
#include "cli/CInputFiles.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <vector>

#include "codec/CLetFH.h"
#include "image/CBmpFile.h"
#include "image/CImageFile.h"
#include "platform/CFile.h"
#include "platform/CPageBuffer.h"

namespace {

std::string Reason(const CFileException& e) { return e.GetReason(); }

}  // namespace

CInputFiles::CStamp CInputFiles::Stamp(const std::string& strPath) {
  CStamp stamp;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(strPath, ec) || ec) return stamp;
  stamp.nSize = std::filesystem::file_size(strPath, ec);
  if (ec) return stamp;
  stamp.time = std::filesystem::last_write_time(strPath, ec);
  if (ec) return stamp;
  stamp.bRegular = true;
  return stamp;
}

std::string CInputFiles::ReadBitmap(const std::string& strPath, CDib& dib,
                                    const CImageLimits& limits, bool* pbTransparent,
                                    EImageFormat* pFormat) {
  CImageFile reader(limits);
  const BOOL bOk = reader.Read(strPath, &dib);
  if (pbTransparent) *pbTransparent = bOk && reader.IsTransparent();
  if (pFormat) *pFormat = reader.GetFormat();
  if (bOk) return std::string();
  if (reader.GetStatus() == ONDREL_ERR_READ) return "cannot open: " + reader.GetErrorDetail();
  return reader.GetErrorText();
}

std::string CInputFiles::ReadLet(const std::string& strPath, CWvtComp& comp,
                                 std::uint64_t* pLength) {
  CFile file;
  CFileException e;
  if (!file.Open(strPath, CFile::modeRead, &e)) return "cannot open: " + Reason(e);
  std::uint64_t nLength = 0;
  try {
    nLength = file.GetLength();
  } catch (const CFileException& ex) {
    return "cannot read: " + Reason(ex);
  }
  if (pLength) *pLength = nLength;
  if (comp.Read(&file)) return std::string();

  // The reader only says no; look at the bytes again to say why.
  BYTE fixed[CLetFH::FIXED_SIZE] = {};
  UINT nRead = 0;
  try {
    file.Seek(0, CFile::seekBegin);
    nRead = file.Read(fixed, sizeof(fixed));
  } catch (const CFileException& ex) {
    return "cannot read: " + Reason(ex);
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
    if (file.Read(tables.data(), static_cast<UINT>(tables.size())) == tables.size()) {
      fh.LoadTables(tables.data());
      for (int i = 0; i < fh.GetRangeEntries(); ++i) {
        if (!std::isfinite(fh.m_fRangeMin[i]) || !std::isfinite(fh.m_fRangeMax[i]))
          return "damaged .let file: its range tables hold values that are not finite numbers";
      }
    }
  } catch (const CFileException& ex) {
    return "cannot read: " + Reason(ex);
  }
  if (comp.GetStatus() == ONDREL_ERR_TRAILING_DATA)
    return "damaged .let file: " + std::to_string(nLength - nNeeded) +
           (nLength - nNeeded == 1 ? " byte follows" : " bytes follow") + " the end of its stream";
  if (comp.GetStatus() == ONDREL_ERR_BAD_HEADER)
    return "damaged .let file: its header holds a precision of no steps or a range whose minimum "
           "is above its maximum";
  return "damaged .let file";
}

bool CInputFiles::PsnrAgainstBitmapFile(const std::string& strPath, const CDib& recon,
                                        double* pdPsnr) {
  // Fresh memory for a second whole image would have to be cleared by the system first; the
  // piece is small for the same reason, and left unfilled: the reads fill it.
  try {
    CFile file;
    if (!file.Open(strPath, CFile::modeRead)) return false;
    std::uint64_t nOffset = 0;
    std::uint64_t nSize = 0;
    if (!CBmpFile::LocatePixels(&file, &nOffset, &nSize) || nSize != recon.GetBitsSize())
      return false;
    file.Seek(static_cast<std::int64_t>(nOffset), CFile::seekBegin);
    // One mapped block: its pages fault in at once, not as a few dozen small ones.
    constexpr std::size_t PIECE = CPageBuffer::LARGE_BLOCK;
    CPageBuffer piece(PIECE);
    BYTE* const pPiece = piece.As<BYTE>();
    std::uint64_t nSum = 0;
    for (std::uint64_t nDone = 0; nDone < nSize;) {
      const UINT nCount = static_cast<UINT>(std::min<std::uint64_t>(PIECE, nSize - nDone));
      if (file.Read(pPiece, nCount) < nCount) return false;
      nSum += CDib::SumSquaredDifferences(recon.GetBits() + nDone, pPiece, nCount);
      nDone += nCount;
    }
    *pdPsnr = CDib::PsnrOfSum(nSum, nSize);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
