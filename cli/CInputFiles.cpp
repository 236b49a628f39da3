// cli/CInputFiles.cpp: reading the tool's inputs. A reader of .let files only says no; the
// reasons come from a second look at the bytes.
#include "cli/CInputFiles.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <vector>

#include "cli/CLetInput.h"
#include "image/CBmpFile.h"
#include "image/CImageFile.h"
#include "platform/CFile.h"
#include "platform/CPageBuffer.h"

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
  CLetInput input;
  std::string strError = input.Open(strPath);
  if (!strError.empty()) return strError;
  if (pLength) *pLength = input.GetLength();
  return input.Read(comp);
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
