// image/CImageFile.cpp: sniffing, reading the file into memory, and dispatching to the format
// readers, which all decode into a CRaster that then becomes the CDib.
#include "image/CImageFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <vector>

#include "image/CJpegFile.h"
#include "image/CPngFile.h"
#include "image/CPnmFile.h"
#include "image/CRaster.h"
#include "image/CTiffFile.h"
#include "image/CWebpFile.h"
#include "platform/CMemFile.h"

namespace {

constexpr UINT READ_CHUNK = 1u << 24;
// A pipe's data grows the buffer by this much at a time.
constexpr std::size_t PIPE_CHUNK = 1u << 20;

bool IsPnmSpace(BYTE c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '#';
}

}  // namespace

CImageFile::CImageFile(const CImageLimits& limits) : m_limits(limits) {}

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
  if (strPath.size() < 4) return EImageFormat::bmp;
  std::string strTail = strPath.substr(strPath.size() - 4);
  for (char& c : strTail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return strTail == ".png" ? EImageFormat::png : EImageFormat::bmp;
}

const char* CImageFile::GetTransparencyWarning() {
  return "its transparent pixels were composited over white: .let files keep no transparency";
}

std::string CImageFile::GetErrorText() const {
  const std::string strKind = GetFormatName(m_nFormat);
  const std::string strDetail = m_strDetail.empty() ? std::string() : ": " + m_strDetail;
  switch (m_nError) {
    case EImageError::none:
      return std::string();
    case EImageError::cannotRead:
      return "cannot read the file" + strDetail;
    case EImageError::unknown:
      return "not an image file Ondrel reads (BMP, PNG, JPEG, TIFF, WebP, PBM/PGM/PPM)";
    case EImageError::truncated:
      return "truncated " + strKind + " file" + strDetail;
    case EImageError::damaged:
      return "damaged " + strKind + " file" + strDetail;
    case EImageError::unsupported:
      return "unsupported kind of image" + (m_strDetail.empty() ? " (" + strKind + ")" : strDetail);
    case EImageError::tooLarge:
      return "image too large" + strDetail;
    case EImageError::noMemory:
      return "not enough memory for the image";
  }
  return std::string();
}

BOOL CImageFile::Read(const std::string& strPath, CDib* pDib) {
  CFile file;
  CFileException e;
  if (!file.Open(strPath, CFile::modeRead, &e)) {
    pDib->FreeImage();
    m_nFormat = EImageFormat::unknown;
    m_nError = EImageError::cannotRead;
    m_strDetail = e.m_lOsError != 0 ? std::strerror(e.m_lOsError) : std::string();
    m_bTransparent = false;
    return FALSE;
  }
  return Read(&file, pDib);
}

BOOL CImageFile::Read(CFile* pFile, CDib* pDib) {
  pDib->FreeImage();
  m_nFormat = EImageFormat::unknown;
  m_nError = EImageError::none;
  m_strDetail.clear();
  m_bTransparent = false;
  std::vector<BYTE> data;
  try {
    std::uint64_t nStart = 0;
    bool bSeekable = true;
    try {
      nStart = pFile->GetPosition();
    } catch (const CFileException&) {
      bSeekable = false;  // a pipe: read it through once, into memory
    }
    if (bSeekable) {
      BYTE head[16] = {};
      const UINT nHead = pFile->Read(head, sizeof(head));
      m_nFormat = Sniff(head, nHead);
      pFile->Seek(static_cast<std::int64_t>(nStart), CFile::seekBegin);
      if (m_nFormat == EImageFormat::unknown) {
        m_nError = EImageError::unknown;
        return FALSE;
      }
      // A bitmap goes straight into the CDib, without a second copy of its pixels.
      if (m_nFormat == EImageFormat::bmp) {
        if (pDib->ReadBmp(pFile)) return TRUE;
        m_nError = EImageError::damaged;
        m_strDetail = "damaged, truncated or of a kind Ondrel does not read";
        return FALSE;
      }
      const std::uint64_t nLength = pFile->GetLength();
      const std::uint64_t nBytes = nLength > nStart ? nLength - nStart : 0;
      if (nBytes > m_limits.nMaxFileBytes) {
        m_nError = EImageError::tooLarge;
        m_strDetail = "a file of " + std::to_string(nBytes) + " bytes";
        return FALSE;
      }
      data.resize(static_cast<std::size_t>(nBytes));
    }
    // Whole chunks up to the length known, or (for a pipe) until the data ends.
    std::size_t nDone = 0;
    for (;;) {
      if (!bSeekable && nDone == data.size()) {
        if (data.size() >= m_limits.nMaxFileBytes) {
          m_nError = EImageError::tooLarge;
          m_strDetail = "more than " + std::to_string(m_limits.nMaxFileBytes) + " bytes";
          return FALSE;
        }
        data.resize(data.size() + PIPE_CHUNK);
      }
      if (nDone >= data.size()) break;
      const UINT nWant = static_cast<UINT>(std::min<std::size_t>(READ_CHUNK, data.size() - nDone));
      const UINT nGot = pFile->Read(data.data() + nDone, nWant);
      nDone += nGot;
      if (nGot == 0) break;
    }
    data.resize(nDone);
  } catch (const CFileException& e) {
    m_nError = EImageError::cannotRead;
    m_strDetail = e.m_lOsError != 0 ? std::strerror(e.m_lOsError) : std::string();
    return FALSE;
  } catch (const std::exception&) {
    m_nError = EImageError::noMemory;
    return FALSE;
  }
  return ReadMemory(data.data(), data.size(), pDib);
}

BOOL CImageFile::ReadMemory(const BYTE* pData, std::size_t nSize, CDib* pDib) {
  pDib->FreeImage();
  m_nFormat = Sniff(pData, nSize);
  m_nError = EImageError::none;
  m_strDetail.clear();
  m_bTransparent = false;
  try {
    CRaster raster(m_limits);
    BOOL bOk = FALSE;
    switch (m_nFormat) {
      case EImageFormat::unknown:
        m_nError = EImageError::unknown;
        return FALSE;
      case EImageFormat::bmp: {
        CMemFile file(pData, nSize);
        if (pDib->ReadBmp(&file)) return TRUE;
        m_nError = EImageError::damaged;
        m_strDetail = "damaged, truncated or of a kind Ondrel does not read";
        return FALSE;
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
    if (bOk) bOk = raster.ToDib(pDib, &m_bTransparent);
    if (!bOk) {
      m_nError = raster.GetError() == EImageError::none ? EImageError::damaged : raster.GetError();
      m_strDetail = raster.GetDetail();
      m_bTransparent = false;
      pDib->FreeImage();
      return FALSE;
    }
    return TRUE;
  } catch (const std::exception&) {
    m_nError = EImageError::noMemory;
    pDib->FreeImage();
    return FALSE;
  }
}

BOOL CImageFile::Write(const CDib& dib, CFile* pFile, EImageFormat nFormat,
                       const std::function<bool(double)>& progress) {
  switch (nFormat) {
    case EImageFormat::bmp:
      return dib.WriteBmp(pFile);
    case EImageFormat::png:
      return CPngFile::Write(dib, pFile, progress);
    default:
      return FALSE;
  }
}
