// image/CImageFile.cpp: sniffing, reading the file into memory, and dispatching to the format
// readers. A bitmap is read straight into the CDib; the other readers decode into a CRaster that
// then becomes the CDib.
#include "image/CImageFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <vector>

#include "image/CBmpFile.h"
#include "image/CJpegFile.h"
#include "image/CPngFile.h"
#include "image/CPnmFile.h"
#include "image/CRaster.h"
#include "image/CTiffFile.h"
#include "image/CWebpFile.h"
#include "platform/CMemFile.h"

namespace {

// The most bytes asked of a single Read call (16 MiB). It keeps each request within a UINT even
// when the file is larger.
constexpr UINT READ_CHUNK = 1u << 24;
// A pipe's data grows the buffer by this much at a time.
constexpr std::size_t PIPE_CHUNK = 1u << 20;

bool IsPnmSpace(BYTE c) {
  // '#' counts because a PNM comment may follow the magic number directly.
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '#';
}

}  // namespace

CImageFile::CImageFile(const CImageLimits& limits) : m_limits(limits) {}

// Each test first checks n, so a short buffer is never read past its end. With fewer than 2 bytes
// nothing matches and the result is unknown.
EImageFormat CImageFile::Sniff(const BYTE* p, std::size_t n) {
  static const BYTE PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (n >= 8 && std::memcmp(p, PNG_SIGNATURE, 8) == 0) return EImageFormat::png;
  if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return EImageFormat::jpeg;
  // Classic TIFF (42) and BigTIFF (43), both byte orders.
  if (n >= 4 && ((p[0] == 'I' && p[1] == 'I' && (p[2] == 42 || p[2] == 43) && p[3] == 0) ||
                 (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && (p[3] == 42 || p[3] == 43))))
    return EImageFormat::tiff;
  if (n >= 12 && std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "WEBP", 4) == 0)
    return EImageFormat::webp;
  // Example: "P6\n" or "P5#" is PNM, while "P7 " and "P6x" are not.
  if (n >= 3 && p[0] == 'P' && p[1] >= '1' && p[1] <= '6' && IsPnmSpace(p[2]))
    return EImageFormat::pnm;
  if (n >= 2 && p[0] == 'B' && p[1] == 'M') return EImageFormat::bmp;
  return EImageFormat::unknown;
}

const char* CImageFile::GetFormatName(EImageFormat nFormat) {
  switch (nFormat) {
    case EImageFormat::bmp:
      return "BMP";
    case EImageFormat::png:
      return "PNG";
    case EImageFormat::jpeg:
      return "JPEG";
    case EImageFormat::tiff:
      return "TIFF";
    case EImageFormat::webp:
      return "WebP";
    case EImageFormat::pnm:
      return "PNM";
    default:
      return "unknown";
  }
}

EImageFormat CImageFile::GetWriteFormat(const std::string& strPath) {
  // Example: "out.PNG" has the tail ".png" after lowering and gives PNG. "a.bmp", "photo.jpg" and
  // "x" (shorter than 4 characters) all give BMP.
  if (strPath.size() < 4) return EImageFormat::bmp;
  std::string strTail = strPath.substr(strPath.size() - 4);
  for (char& c : strTail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return strTail == ".png" ? EImageFormat::png : EImageFormat::bmp;
}

const char* CImageFile::GetTransparencyWarning() {
  return "its transparent pixels were composited over white: .let files keep no transparency";
}

// Example: a truncated PNG with the detail "the file ends early" gives "truncated PNG file: the
// file ends early".
std::string CImageFile::GetErrorText() const {
  const std::string strKind = GetFormatName(m_nFormat);
  const std::string strDetail = m_strDetail.empty() ? std::string() : ": " + m_strDetail;
  switch (m_nStatus) {
    case ONDREL_OK:
      return std::string();
    case ONDREL_ERR_READ:
      return "cannot read the file" + strDetail;
    case ONDREL_ERR_TRUNCATED:
      return "truncated " + strKind + " file" + strDetail;
    case ONDREL_ERR_DAMAGED:
      return "damaged " + strKind + " file" + strDetail;
    case ONDREL_ERR_UNSUPPORTED:
      if (m_nFormat == EImageFormat::unknown)
        return "not an image file Ondrel reads (BMP, PNG, JPEG, TIFF, WebP, PBM/PGM/PPM)";
      // When a detail is given it replaces the format name. Otherwise the kind appears in
      // parentheses, e.g. "unsupported kind of image (TIFF)".
      return "unsupported kind of image" + (m_strDetail.empty() ? " (" + strKind + ")" : strDetail);
    case ONDREL_ERR_TOO_LARGE:
      return "image too large" + strDetail;
    case ONDREL_ERR_OUT_OF_MEMORY:
      return "not enough memory for the image";
    default:
      return "cannot read the image" + strDetail;
  }
}

void CImageFile::Clear(CDib* pDib) {
  // Every read path begins here, so a failure never leaves an earlier image in *pDib.
  pDib->FreeImage();
  m_nFormat = EImageFormat::unknown;
  m_nStatus = ONDREL_OK;
  m_strDetail.clear();
  m_bTransparent = false;
}

// Returns FALSE so callers can write return Failed(...). It also clears the transparency flag, so
// a failed read never reports transparency.
BOOL CImageFile::Failed(ondrel_status nStatus, const std::string& strDetail) {
  m_nStatus = nStatus;
  m_strDetail = strDetail;
  m_bTransparent = false;
  return FALSE;
}

BOOL CImageFile::Read(const std::string& strPath, CDib* pDib) {
  Clear(pDib);
  CFile file;
  CFileException e;
  if (!file.Open(strPath, CFile::modeRead, &e)) return Failed(ONDREL_ERR_READ, e.GetReason());
  return Read(&file, pDib);
}

BOOL CImageFile::Read(CFile* pFile, CDib* pDib) {
  Clear(pDib);
  std::vector<BYTE> data;
  const std::uint64_t nMaxBytes = m_limits.GetMaxFileBytes();
  try {
    std::uint64_t nStart = 0;
    bool bSeekable = true;
    try {
      // GetPosition throwing is the one sign used to tell a pipe from a seekable file.
      nStart = pFile->GetPosition();
    } catch (const CFileException&) {
      bSeekable = false;  // a pipe: read it through once, into memory
    }
    if (bSeekable) {
      BYTE head[16] = {};
      const UINT nHead = pFile->Read(head, sizeof(head));
      m_nFormat = Sniff(head, nHead);
      // After sniffing, the file is seeked back to its starting position, so each reader sees the
      // image from its first byte. nHead may be below 16 for short files.
      pFile->Seek(static_cast<std::int64_t>(nStart), CFile::seekBegin);
      if (m_nFormat == EImageFormat::unknown) return Failed(ONDREL_ERR_UNSUPPORTED);
      // A bitmap goes straight into the CDib, without a second copy of its pixels.
      if (m_nFormat == EImageFormat::bmp) {
        // This raster only carries the limits in and the status and detail out of the bitmap
        // reader.
        CRaster status(m_limits);
        if (CBmpFile::Read(pFile, pDib, &status)) return TRUE;
        // A reader that fails without setting a status is reported as damaged.
        return Failed(status.GetStatus() == ONDREL_OK ? ONDREL_ERR_DAMAGED : status.GetStatus(),
                      status.GetDetail());
      }
      const std::uint64_t nLength = pFile->GetLength();
      // Only the bytes from the starting position onward count. A position at or past the end
      // gives 0.
      const std::uint64_t nBytes = nLength > nStart ? nLength - nStart : 0;
      if (nBytes > nMaxBytes)
        return Failed(ONDREL_ERR_TOO_LARGE, "a file of " + std::to_string(nBytes) +
                                                " bytes, more than an image within the limit of " +
                                                std::to_string(m_limits.nMaxPixels) +
                                                " pixels needs");
      data.resize(static_cast<std::size_t>(nBytes));
    }
    // Whole chunks up to the length known, or (for a pipe) until the data ends.
    std::size_t nDone = 0;
    // For a seekable file the buffer is fixed at nBytes and filled until full or until Read
    // returns 0. For a pipe, the buffer grows by PIPE_CHUNK each time it fills.
    for (;;) {
      if (!bSeekable && nDone == data.size()) {
        // This is checked before growing, so a pipe's buffer can pass nMaxBytes by less than one
        // PIPE_CHUNK before this check stops the read.
        if (data.size() >= nMaxBytes)
          return Failed(ONDREL_ERR_TOO_LARGE, "more than " + std::to_string(nMaxBytes) +
                                                  " bytes, more than an image within the limit "
                                                  "of " +
                                                  std::to_string(m_limits.nMaxPixels) +
                                                  " pixels needs");
        data.resize(data.size() + PIPE_CHUNK);
      }
      if (nDone >= data.size()) break;
      const UINT nWant = static_cast<UINT>(std::min<std::size_t>(READ_CHUNK, data.size() - nDone));
      const UINT nGot = pFile->Read(data.data() + nDone, nWant);
      nDone += nGot;
      // A zero-byte read ends the data. A seekable file that turns out shorter than its length is
      // then passed on with only the bytes read.
      if (nGot == 0) break;
    }
    // Trims the buffer to the bytes actually read, dropping the unused tail of the last pipe
    // chunk.
    data.resize(nDone);
    // A FIFO nobody writes to ends at once (CFile opens it without waiting for a writer).
    if (!bSeekable && nDone == 0)
      return Failed(ONDREL_ERR_READ, "a FIFO or pipe that no process writes to");
  } catch (const CFileException& e) {
    // A failing GetPosition is caught inside, but any other read or seek that throws lands here
    // with the system's reason.
    return Failed(ONDREL_ERR_READ, e.GetReason());
  } catch (const std::exception&) {
    // This mostly catches std::bad_alloc from resizing the buffer.
    return Failed(ONDREL_ERR_OUT_OF_MEMORY);
  }
  // ReadMemory runs Clear and sniffs again, this time on the whole buffer.
  return ReadMemory(data.data(), data.size(), pDib);
}

BOOL CImageFile::ReadMemory(const BYTE* pData, std::size_t nSize, CDib* pDib) {
  Clear(pDib);
  m_nFormat = Sniff(pData, nSize);
  try {
    CRaster raster(m_limits);
    BOOL bOk = FALSE;
    switch (m_nFormat) {
      case EImageFormat::unknown:
        return Failed(ONDREL_ERR_UNSUPPORTED);
      case EImageFormat::bmp: {
        // On failure the bitmap case breaks out with bOk still FALSE and takes the shared failure
        // path, its status coming from the raster.
        CMemFile file(pData, nSize);
        if (CBmpFile::Read(&file, pDib, &raster)) return TRUE;
        break;
      }
      case EImageFormat::png:
        bOk = CPngFile::Read(pData, nSize, raster);
        break;
      case EImageFormat::jpeg:
        bOk = CJpegFile::Read(pData, nSize, raster);
        break;
      case EImageFormat::tiff:
        bOk = CTiffFile::Read(pData, nSize, raster);
        break;
      case EImageFormat::webp:
        bOk = CWebpFile::Read(pData, nSize, raster);
        break;
      case EImageFormat::pnm:
        bOk = CPnmFile::Read(pData, nSize, raster);
        break;
    }
    // ToDib runs only after the reader succeeds, and it sets m_bTransparent.
    if (bOk) bOk = raster.ToDib(pDib, &m_bTransparent);
    if (!bOk) {
      // Frees whatever the reader or ToDib left in *pDib, keeping the rule that a failed read
      // leaves it empty.
      pDib->FreeImage();
      return Failed(raster.GetStatus() == ONDREL_OK ? ONDREL_ERR_DAMAGED : raster.GetStatus(),
                    raster.GetDetail());
    }
    return TRUE;
  } catch (const std::exception&) {
    pDib->FreeImage();
    // Any std::exception from a reader or ToDib is reported as lack of memory.
    return Failed(ONDREL_ERR_OUT_OF_MEMORY);
  }
}

BOOL CImageFile::Write(const CDib& dib, CFile* pFile, EImageFormat nFormat,
                       const std::function<bool(double)>& progress) {
  // Only BMP and PNG can be written, and progress is passed only to the PNG writer.
  switch (nFormat) {
    case EImageFormat::bmp:
      return CBmpFile::Write(dib, pFile);
    case EImageFormat::png:
      return CPngFile::Write(dib, pFile, progress);
    default:
      return FALSE;
  }
}
