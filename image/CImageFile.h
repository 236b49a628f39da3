// image/CImageFile.h: the one way into the codec from an image file: recognises the file's kind
// by its content (BMP, PNG, JPEG, TIFF, WebP, PBM/PGM/PPM), hands it to that format's reader
// (CBmpFile, CPngFile, ...) and turns it into a CDib: 24-bit colour, or 8-bit grey with the grey
// ramp (BMP files stay as CBmpFile reads them). The limits are checked from each header before
// anything is allocated or decoded. Failures come back as a status and a reason the tool and the
// document can print; no exception escapes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "image/CDib.h"
#include "image/ImageTypes.h"
#include "platform/CFile.h"

class CImageFile {
 public:
  explicit CImageFile(const CImageLimits& limits = CImageLimits());

  // The kind of image whose file starts with these bytes (16 are enough); unknown otherwise.
  static EImageFormat Sniff(const BYTE* pData, std::size_t nSize);
  // "BMP", "PNG", ...; "unknown" for EImageFormat::unknown.
  static const char* GetFormatName(EImageFormat nFormat);
  // The kind a file written to this path gets, by its extension (case-insensitive): PNG for
  // ".png", BMP for every other name.
  static EImageFormat GetWriteFormat(const std::string& strPath);

  // Reads the image file that starts at the file's current position into *pDib. FALSE leaves
  // *pDib empty and GetStatus / GetErrorText say why. A file that cannot seek (a pipe) is read
  // through once, up to the limits' file size.
  [[nodiscard]] BOOL Read(CFile* pFile, CDib* pDib);
  // Opens strPath (as CFile opens for reading: never waiting for a writer, refusing devices)
  // and reads it.
  [[nodiscard]] BOOL Read(const std::string& strPath, CDib* pDib);
  // Reads an image file held in memory (nSize bytes at pData).
  [[nodiscard]] BOOL ReadMemory(const BYTE* pData, std::size_t nSize, CDib* pDib);

  // Writes the image as a BMP or PNG file. FALSE when the file refused the bytes, the format is
  // neither, or PNG was asked of an image that is neither CM_COLOR nor CM_GRAY.
  // progress (PNG) is told the share written and may stop the write by returning false.
  [[nodiscard]] static BOOL Write(const CDib& dib, CFile* pFile, EImageFormat nFormat,
                                  const std::function<bool(double)>& progress = {});

  // The kind of the last file read (unknown before any, or when it was not recognised).
  EImageFormat GetFormat() const { return m_nFormat; }
  // ONDREL_OK after a success, else one of the statuses ImageTypes.h lists.
  ondrel_status GetStatus() const { return m_nStatus; }
  // One line on why the last read failed, e.g. "truncated PNG file: ..."; empty after a success.
  std::string GetErrorText() const;
  // The particular of the failure alone (a size, a colour space, the system's error text);
  // often empty.
  const std::string& GetErrorDetail() const { return m_strDetail; }
  // TRUE when the last image read had pixels less than opaque, now composited over white.
  bool IsTransparent() const { return m_bTransparent; }
  // The line that tells the user so.
  static const char* GetTransparencyWarning();

 private:
  // Starts a read: nothing known, nothing failed.
  void Clear(CDib* pDib);
  BOOL Failed(ondrel_status nStatus, const std::string& strDetail = std::string());

  CImageLimits m_limits;
  EImageFormat m_nFormat = EImageFormat::unknown;
  ondrel_status m_nStatus = ONDREL_OK;
  std::string m_strDetail;
  bool m_bTransparent = false;
};
