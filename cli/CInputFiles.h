// cli/CInputFiles.h: the tool's inputs read, with a reason for every failure as precise as the
// bytes allow, and what the compress command needs to trust a file it reads twice.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "codec/CWvtComp.h"
#include "image/CDib.h"
#include "image/ImageTypes.h"

class CInputFiles {
 public:
  // What tells whether a file was changed between two reads of it.
  struct CStamp {
    bool bRegular = false;  // a plain file, which can be read a second time
    std::uintmax_t nSize = 0;
    std::filesystem::file_time_type time;
    bool operator==(const CStamp& other) const {
      return bRegular == other.bRegular && nSize == other.nSize && time == other.time;
    }
  };
  // bRegular stays false for anything but a plain file, or when its size or time cannot be had.
  static CStamp Stamp(const std::string& strPath);

  // Reads an image file of any kind CImageFile reads, within the limits; returns the reason on
  // failure, an empty string on success. *pbTransparent (when given) tells whether transparent
  // pixels were composited over white, *pFormat what kind of file it was.
  static std::string ReadBitmap(const std::string& strPath, CDib& dib, const CImageLimits& limits,
                                bool* pbTransparent = nullptr, EImageFormat* pFormat = nullptr);
  // Reads a .let file; on failure returns the reason, as precise as the bytes allow.
  static std::string ReadLet(const std::string& strPath, CWvtComp& comp,
                             std::uint64_t* pLength = nullptr);

  // The PSNR of recon against the pixels of the bitmap file at strPath, read a piece at a time
  // rather than into a second whole image. False when the file is not a bottom-up bitmap of
  // recon's byte size or cannot be read: the caller then reads it as an image.
  static bool PsnrAgainstBitmapFile(const std::string& strPath, const CDib& recon, double* pdPsnr);
};
