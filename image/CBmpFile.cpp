// image/CBmpFile.cpp: the bitmap file's headers are read and checked against the bytes the file
// holds before anything is sized from them; the pixels go straight into the CDib's own memory.
#include "image/CBmpFile.h"

#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "image/CRaster.h"
#include "platform/CPageBuffer.h"
#include "platform/LittleEndian.h"

namespace {

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_BITFIELDS = 3;
constexpr DWORD BMP_V4_HEADER_SIZE = 108;
constexpr DWORD BMP_V5_HEADER_SIZE = 124;
constexpr DWORD MAX_COLOR_ENTRIES = 256;
constexpr std::uint64_t MAX_BITS_SIZE = 0xFFFFFFFFu;

// BI_BITFIELDS with the masks that describe exactly the plain layout of the bit count: such a
// file holds the same bytes as its BI_RGB form, so it is kept as plain RGB. Any other masks
// would need converting and are refused.
bool IsPlainBitfields(WORD nBitCount, DWORD dwRed, DWORD dwGreen, DWORD dwBlue) {
  if (nBitCount == 16) return dwRed == 0x7C00 && dwGreen == 0x03E0 && dwBlue == 0x001F;
  if (nBitCount == 32) return dwRed == 0x00FF0000 && dwGreen == 0x0000FF00 && dwBlue == 0x000000FF;
  return false;
}

bool IsSupportedBitCount(WORD nBitCount) {
  switch (nBitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      return true;
    default:
      return false;
  }
}

// Everything a bitmap file declares before its pixels, checked against the bytes the file
// holds.
struct BmpHeaders {
  std::vector<BYTE> block;    // info header, masks, colour table and any gap before the pixels
  std::uint64_t nPixels = 0;  // file position of the pixel array
  std::int64_t nWidth = 0;
  std::int64_t nHeight = 0;
  WORD nBitCount = 0;
  DWORD dwSizeImage = 0;
  DWORD dwClrUsed = 0;
  bool bTopDown = false;
  std::size_t nTableOffset = 0;  // within block
  std::size_t nTableBytes = 0;
  std::uint64_t nBitsSize = 0;
};

// Records why a file is refused, when somebody listens; always false.
bool Refuse(CRaster* pStatus, ondrel_status nStatus, const std::string& strDetail) {
  if (pStatus) pStatus->Fail(nStatus, strDetail);
  return false;
}

// Reads the headers of the bitmap at the file's position, leaving the file at its pixels. False
// for anything Read refuses; every size is checked against the bytes the file still holds
// before it sizes a buffer, so a hostile header is refused rather than allowed to allocate.
bool ReadHeaders(CFile* pFile, BmpHeaders& h, CRaster* pStatus) {
  const std::uint64_t nStart = pFile->GetPosition();
  const std::uint64_t nLength = pFile->GetLength();
  const std::uint64_t nAvailable = nLength > nStart ? nLength - nStart : 0;

  BYTE fileHeader[BMP_FILE_HEADER_SIZE];
  if (pFile->Read(fileHeader, BMP_FILE_HEADER_SIZE) < BMP_FILE_HEADER_SIZE)
    return Refuse(pStatus, ONDREL_ERR_TRUNCATED, "shorter than a bitmap's file header");
  if (GetLe16(fileHeader) != BMP_SIGNATURE)
    return Refuse(pStatus, ONDREL_ERR_DAMAGED, "it does not start with BM");
  const DWORD dwOffBits = GetLe32(fileHeader + 10);
  if (dwOffBits < BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE)
    return Refuse(pStatus, ONDREL_ERR_DAMAGED, "its pixels would start inside its headers");
  if (dwOffBits > nAvailable)
    return Refuse(pStatus, ONDREL_ERR_TRUNCATED,
                  "its pixels would start at byte " + std::to_string(dwOffBits) + " of " +
                      std::to_string(nAvailable));

  // Everything between the file header and the pixels: info header, masks, colour table and
  // whatever gap a writer left. Its length is bounded by the file, checked just above.
  h.block.resize(dwOffBits - BMP_FILE_HEADER_SIZE);
  if (pFile->Read(h.block.data(), static_cast<UINT>(h.block.size())) < h.block.size())
    return Refuse(pStatus, ONDREL_ERR_TRUNCATED, "the headers end early");
  const BYTE* p = h.block.data();
  const std::size_t nBlock = h.block.size();

  const DWORD dwInfoSize = GetLe32(p);
  if (dwInfoSize != BMP_INFO_HEADER_SIZE && dwInfoSize != BMP_V4_HEADER_SIZE &&
      dwInfoSize != BMP_V5_HEADER_SIZE)
    return Refuse(pStatus, ONDREL_ERR_UNSUPPORTED,
                  "a bitmap with an info header of " + std::to_string(dwInfoSize) + " bytes");
  if (dwInfoSize > nBlock)
    return Refuse(pStatus, ONDREL_ERR_DAMAGED, "its pixels would start inside its info header");
  h.nWidth = static_cast<std::int32_t>(GetLe32(p + 4));
  h.nHeight = static_cast<std::int32_t>(GetLe32(p + 8));
  h.nBitCount = GetLe16(p + 14);
  const DWORD dwCompression = GetLe32(p + 16);
  h.dwSizeImage = GetLe32(p + 20);
  h.dwClrUsed = GetLe32(p + 32);
  h.bTopDown = h.nHeight < 0;
  if (h.bTopDown) h.nHeight = -h.nHeight;
  if (h.nWidth <= 0 || h.nHeight <= 0)
    return Refuse(pStatus, ONDREL_ERR_DAMAGED, "a width or height of 0 or less");
  if (!IsSupportedBitCount(h.nBitCount))
    return Refuse(pStatus, ONDREL_ERR_UNSUPPORTED,
                  "a bitmap of " + std::to_string(h.nBitCount) + " bits per pixel");

  // With the 40-byte header the three masks of BI_BITFIELDS follow it; the larger headers
  // carry them inside, at byte 40.
  h.nTableOffset = dwInfoSize;
  if (dwCompression == BI_BITFIELDS) {
    if (dwInfoSize == BMP_INFO_HEADER_SIZE) h.nTableOffset += 12;
    if (h.nTableOffset > nBlock)
      return Refuse(pStatus, ONDREL_ERR_DAMAGED, "its pixels would start inside its headers");
    if (!IsPlainBitfields(h.nBitCount, GetLe32(p + 40), GetLe32(p + 44), GetLe32(p + 48)))
      return Refuse(pStatus, ONDREL_ERR_UNSUPPORTED, "a bitmap with colour masks other than RGB");
  } else if (dwCompression != BI_RGB) {
    return Refuse(pStatus, ONDREL_ERR_UNSUPPORTED, "a compressed bitmap");
  }

  if (h.dwClrUsed > MAX_COLOR_ENTRIES)
    return Refuse(pStatus, ONDREL_ERR_DAMAGED,
                  "a colour table of " + std::to_string(h.dwClrUsed) + " entries");
  const int nEntries =
      h.dwClrUsed != 0 ? static_cast<int>(h.dwClrUsed) : CDib::GetColorTableSizeFor(h.nBitCount);
  h.nTableBytes = 4 * static_cast<std::size_t>(nEntries);
  if (h.nTableOffset + h.nTableBytes > nBlock)
    return Refuse(pStatus, ONDREL_ERR_DAMAGED, "its pixels would start inside its colour table");

  if (pStatus && !pStatus->CheckPixels(static_cast<std::uint64_t>(h.nWidth),
                                       static_cast<std::uint64_t>(h.nHeight)))
    return false;
  h.nBitsSize = CDib::GetPixelArraySize(h.nWidth, h.nHeight, h.nBitCount);
  if (h.nBitsSize == 0)
    return Refuse(pStatus, ONDREL_ERR_TOO_LARGE,
                  std::to_string(h.nWidth) + " x " + std::to_string(h.nHeight) +
                      " pixels, more than a bitmap's 4 GiB of pixels");
  if (h.nBitsSize > nAvailable - dwOffBits)
    return Refuse(pStatus, ONDREL_ERR_TRUNCATED,
                  std::to_string(nAvailable - dwOffBits) + " bytes of pixels where " +
                      std::to_string(h.nBitsSize) + " are needed");
  h.nPixels = nStart + dwOffBits;
  return true;
}

}  // namespace

BOOL CBmpFile::Read(CFile* pFile, CDib* pDib, CRaster* pStatus) {
  pDib->FreeImage();
  if (pFile == nullptr) return FALSE;
  try {
    BmpHeaders h;
    if (!ReadHeaders(pFile, h, pStatus)) return FALSE;
    const BYTE* p = h.block.data();

    std::unique_ptr<BYTE[]> pInfo(new BYTE[BMP_INFO_HEADER_SIZE + h.nTableBytes]);
    CPageBuffer bits(static_cast<std::size_t>(h.nBitsSize));
    BYTE* pBits = bits.As<BYTE>();
    if (pFile->Read(pBits, static_cast<UINT>(h.nBitsSize)) < h.nBitsSize)
      return Refuse(pStatus, ONDREL_ERR_TRUNCATED, "the pixels end early");

    // Held in the one form the codec and the writer know: a 40-byte plain-RGB header, the
    // colour table right after it, rows bottom-up and exactly stride x height pixel bytes.
    // biSizeImage is kept as the file gave it when it states that size or leaves it 0, so a
    // bitmap read and written again is byte-identical.
    BITMAPINFOHEADER info;
    info.biSize = BMP_INFO_HEADER_SIZE;
    info.biWidth = static_cast<std::int32_t>(h.nWidth);
    info.biHeight = static_cast<std::int32_t>(h.nHeight);
    info.biPlanes = GetLe16(p + 12);
    info.biBitCount = h.nBitCount;
    info.biCompression = BI_RGB;
    info.biSizeImage = h.dwSizeImage == 0 ? 0 : static_cast<DWORD>(h.nBitsSize);
    info.biXPelsPerMeter = static_cast<std::int32_t>(GetLe32(p + 24));
    info.biYPelsPerMeter = static_cast<std::int32_t>(GetLe32(p + 28));
    info.biClrUsed = h.dwClrUsed;
    info.biClrImportant = GetLe32(p + 36);
    std::memcpy(pInfo.get(), &info, BMP_INFO_HEADER_SIZE);
    if (h.nTableBytes != 0)
      std::memcpy(pInfo.get() + BMP_INFO_HEADER_SIZE, p + h.nTableOffset, h.nTableBytes);

    if (h.bTopDown) {
      const std::size_t nStride = static_cast<std::size_t>(h.nBitsSize / h.nHeight);
      std::vector<BYTE> row(nStride);
      BYTE* pTop = pBits;
      BYTE* pBottom = pBits + (static_cast<std::size_t>(h.nHeight) - 1) * nStride;
      for (; pTop < pBottom; pTop += nStride, pBottom -= nStride) {
        std::memcpy(row.data(), pTop, nStride);
        std::memcpy(pTop, pBottom, nStride);
        std::memcpy(pBottom, row.data(), nStride);
      }
    }
    pDib->Attach(std::move(pInfo), std::move(bits));
    return TRUE;
  } catch (const std::bad_alloc&) {
    pDib->FreeImage();
    return Refuse(pStatus, ONDREL_ERR_OUT_OF_MEMORY, std::string());
  } catch (const std::exception&) {
    // CFileException from the file, or whatever a file object of another kind raises: nothing
    // leaves the reader but its result.
    pDib->FreeImage();
    return Refuse(pStatus, ONDREL_ERR_READ, std::string());
  }
}

BOOL CBmpFile::LocatePixels(CFile* pFile, std::uint64_t* pOffset, std::uint64_t* pSize) {
  if (pFile == nullptr) return FALSE;
  try {
    BmpHeaders h;
    if (!ReadHeaders(pFile, h, nullptr) || h.bTopDown) return FALSE;
    if (pOffset) *pOffset = h.nPixels;
    if (pSize) *pSize = h.nBitsSize;
    return TRUE;
  } catch (const std::exception&) {
    return FALSE;
  }
}

BOOL CBmpFile::Write(const CDib& dib, CFile* pFile) {
  const BITMAPINFOHEADER* pInfo = dib.GetInfoHeader();
  if (pFile == nullptr || pInfo == nullptr || dib.GetBits() == nullptr) return FALSE;
  const int nEntries = dib.GetColorTableEntries();
  if (nEntries < 0 || nEntries > static_cast<int>(MAX_COLOR_ENTRIES))
    return FALSE;  // never held: every loading operation keeps the table within 256 entries
  const std::uint64_t nFileSize =
      static_cast<std::uint64_t>(dib.GetBmpHeaderSize()) + dib.GetBitsSize();
  if (nFileSize > MAX_BITS_SIZE) return FALSE;  // the file-size field could not state it

  // File header, info header and colour table go out as one block, in little-endian order
  // whatever the host.
  const std::size_t nTableBytes = 4 * static_cast<std::size_t>(nEntries);
  BYTE head[BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE + 4 * MAX_COLOR_ENTRIES];
  const UINT nHeadBytes = dib.GetBmpHeaderSize();
  BYTE* p = head;
  PutLe16(p, BMP_SIGNATURE);
  PutLe32(p + 2, static_cast<DWORD>(nFileSize));
  PutLe16(p + 6, 0);
  PutLe16(p + 8, 0);
  PutLe32(p + 10, dib.GetBmpHeaderSize());
  p += BMP_FILE_HEADER_SIZE;
  PutLe32(p, pInfo->biSize);
  PutLe32(p + 4, static_cast<DWORD>(pInfo->biWidth));
  PutLe32(p + 8, static_cast<DWORD>(pInfo->biHeight));
  PutLe16(p + 12, pInfo->biPlanes);
  PutLe16(p + 14, pInfo->biBitCount);
  PutLe32(p + 16, pInfo->biCompression);
  PutLe32(p + 20, pInfo->biSizeImage);
  PutLe32(p + 24, static_cast<DWORD>(pInfo->biXPelsPerMeter));
  PutLe32(p + 28, static_cast<DWORD>(pInfo->biYPelsPerMeter));
  PutLe32(p + 32, pInfo->biClrUsed);
  PutLe32(p + 36, pInfo->biClrImportant);
  if (nTableBytes != 0) std::memcpy(p + BMP_INFO_HEADER_SIZE, dib.GetColorTable(), nTableBytes);
  try {
    pFile->Write(head, nHeadBytes);
    pFile->Write(dib.GetBits(), dib.GetBitsSize());
  } catch (const std::exception&) {
    return FALSE;  // a file error, or a memory file that could not grow
  }
  return TRUE;
}
