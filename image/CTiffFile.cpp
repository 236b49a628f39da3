// image/CTiffFile.cpp: libtiff over a memory buffer, with its messages caught per handle so
// nothing reaches stderr, every error refuses the file with libtiff's words, and a short read
// tells truncation from damage.
#include "image/CTiffFile.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "image/CTiffStrips.h"
#include "platform/ByteOrder.h"

namespace {

struct TiffSource {
  const BYTE* pData;
  std::size_t nSize;
  std::size_t nPos;
  bool bShortRead;
  bool bError;  // libtiff reported an error
  char szError[256];
};

tmsize_t ReadProc(thandle_t h, void* pBuf, tmsize_t nCount) {
  auto* src = static_cast<TiffSource*>(h);
  if (nCount < 0) return -1;
  std::size_t nLeft = src->nPos < src->nSize ? src->nSize - src->nPos : 0;
  std::size_t nTake = std::min<std::size_t>(static_cast<std::size_t>(nCount), nLeft);
  if (nTake < static_cast<std::size_t>(nCount)) src->bShortRead = true;
  if (nTake) std::memcpy(pBuf, src->pData + src->nPos, nTake);
  src->nPos += nTake;
  return static_cast<tmsize_t>(nTake);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t SeekProc(thandle_t h, toff_t nOffset, int nWhence) {
  auto* src = static_cast<TiffSource*>(h);
  std::uint64_t nBase = nWhence == SEEK_CUR ? src->nPos : nWhence == SEEK_END ? src->nSize : 0;
  std::uint64_t nPos = nBase + nOffset;
  // Offsets past the end are allowed, as for a file, but in a file read whole they point at
  // data that is missing.
  if (nPos > src->nSize) src->bShortRead = true;
  src->nPos = static_cast<std::size_t>(std::min<std::uint64_t>(nPos, SIZE_MAX));
  return nPos;
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<TiffSource*>(h)->nSize; }
// The whole file is in memory already; letting libtiff map it also spares it a copy of every
// strip and tile (and libtiff 4.5 refuses uncompressed tiles read through a copy).
int MapProc(thandle_t h, void** ppBase, toff_t* pSize) {
  auto* src = static_cast<TiffSource*>(h);
  *ppBase = const_cast<BYTE*>(src->pData);
  *pSize = src->nSize;
  return 1;
}
void UnmapProc(thandle_t, void*, toff_t) {}

// Keeps the first failure's words, as libtiff's own handler puts them: "module: message".
void Refuse(TiffSource* src, const char* pszModule, const char* pszFormat, va_list args) {
  src->bError = true;
  if (src->szError[0] != '\0') return;
  int nAt = pszModule && *pszModule
                ? std::snprintf(src->szError, sizeof(src->szError), "%s: ", pszModule)
                : 0;
  if (nAt < 0 || nAt >= static_cast<int>(sizeof(src->szError))) nAt = 0;
  std::vsnprintf(src->szError + nAt, sizeof(src->szError) - nAt, pszFormat, args);
}

// Every error libtiff reports refuses the file, even where libtiff itself goes on (a strip that
// does not decode is otherwise left blank); the first one's words are the reason.
int OnTiffError(TIFF*, void* pUser, const char* pszModule, const char* pszFormat, va_list args) {
  Refuse(static_cast<TiffSource*>(pUser), pszModule, pszFormat, args);
  return 1;
}

// libtiff passes libjpeg's warnings (its JPEG codec's; "LibJpeg" for old-style JPEG) on as its
// own, and libjpeg warns where a strip's data is corrupt or ends early, then fills in grey:
// those refuse the file as errors do. libjpeg's warnings about metadata Ondrel does not use pass,
// as in CJpegFile, and so do libtiff's own (about tags it ignores or guesses).
int OnTiffWarning(TIFF*, void* pUser, const char* pszModule, const char* pszFormat, va_list args) {
  if (!pszModule ||
      (std::strcmp(pszModule, "JPEGLib") != 0 && std::strcmp(pszModule, "LibJpeg") != 0))
    return 1;
  char szText[256];
  va_list copy;
  va_copy(copy, args);
  std::vsnprintf(szText, sizeof(szText), pszFormat, copy);
  va_end(copy);
  for (const char* pszMetadata :
       {"Unknown Adobe color transform code", "unknown JFIF revision number", "bad ICC marker"})
    if (std::strstr(szText, pszMetadata)) return 1;
  Refuse(static_cast<TiffSource*>(pUser), pszModule, pszFormat, args);
  return 1;
}

// Where the first directory lies, how many entries it has and how wide they are; false when the
// header points past the data.
struct FirstDirectory {
  bool bLittle = true;
  bool bBig = false;
  std::uint64_t nOffset = 0;
  std::uint64_t nEntries = 0;
};

bool FindFirstDirectory(const BYTE* pData, std::size_t nSize, FirstDirectory& dir) {
  if (nSize < 8) return false;
  dir.bLittle = pData[0] == 'I';
  dir.bBig = Get16(pData + 2, dir.bLittle) == 43;
  if (dir.bBig) {
    if (nSize < 16) return false;
    dir.nOffset = Get64(pData + 8, dir.bLittle);
    if (dir.nOffset >= nSize || nSize - dir.nOffset < 8) return false;
    dir.nEntries = Get64(pData + dir.nOffset, dir.bLittle);
  } else {
    dir.nOffset = Get32(pData + 4, dir.bLittle);
    if (dir.nOffset >= nSize || nSize - dir.nOffset < 2) return false;
    dir.nEntries = Get16(pData + dir.nOffset, dir.bLittle);
  }
  return true;
}

// Whether the first directory the header points to lies past the end of the data.
bool DirectoryIsMissing(const BYTE* pData, std::size_t nSize) {
  FirstDirectory dir;
  return !FindFirstDirectory(pData, nSize, dir);
}

// Whether the first directory says "palette" but holds no colour map. libtiff quietly takes
// such an image of 8 bits or more as grey; its indices would then be shown as grey levels.
bool IsPaletteWithoutColourMap(const BYTE* pData, std::size_t nSize) {
  FirstDirectory dir;
  if (!FindFirstDirectory(pData, nSize, dir)) return false;
  const std::size_t nEntrySize = dir.bBig ? 20 : 12;
  const std::size_t nFirst = static_cast<std::size_t>(dir.nOffset) + (dir.bBig ? 8 : 2);
  bool bPalette = false;
  bool bColourMap = false;
  for (std::uint64_t i = 0; i < dir.nEntries; ++i) {
    const std::size_t nAt = nFirst + static_cast<std::size_t>(i) * nEntrySize;
    if (nAt > nSize || nSize - nAt < nEntrySize) break;
    const BYTE* pEntry = pData + nAt;
    const std::uint16_t nTag = Get16(pEntry, dir.bLittle);
    if (nTag == TIFFTAG_PHOTOMETRIC) {
      // A SHORT held in the entry itself, at the start of its value field.
      bPalette = Get16(pEntry + (dir.bBig ? 12 : 8), dir.bLittle) == PHOTOMETRIC_PALETTE;
    } else if (nTag == TIFFTAG_COLORMAP) {
      bColourMap = true;
    }
  }
  return bPalette && !bColourMap;
}

struct TiffCloser {
  void operator()(TIFF* p) const { TIFFClose(p); }
};

// 16-bit grey, rounded rather than cut to the high byte as the RGBA interface does.
BOOL ReadGrey16(TIFF* tif, bool bInvert, CRaster& raster) {
  const int nWidth = raster.GetWidth();
  const int nHeight = raster.GetHeight();
  auto put = [&](const std::uint16_t* pIn, BYTE* pOut, int nCount) {
    for (int x = 0; x < nCount; ++x) {
      std::uint32_t v = pIn[x];
      pOut[x] = CRaster::To8(bInvert ? 65535 - v : v);
    }
  };
  try {
    if (TIFFIsTiled(tif)) {
      std::uint32_t nTileW = 0, nTileH = 0;
      TIFFGetField(tif, TIFFTAG_TILEWIDTH, &nTileW);
      TIFFGetField(tif, TIFFTAG_TILELENGTH, &nTileH);
      const tmsize_t nTileBytes = TIFFTileSize(tif);
      if (nTileW == 0 || nTileH == 0 || nTileBytes <= 0 ||
          static_cast<std::uint64_t>(nTileBytes) < std::uint64_t(nTileW) * nTileH * 2)
        return raster.Fail(ONDREL_ERR_DAMAGED);
      std::vector<std::uint16_t> tile(static_cast<std::size_t>(nTileBytes) / 2 + 1);
      for (std::uint32_t ty = 0; ty < static_cast<std::uint32_t>(nHeight); ty += nTileH) {
        for (std::uint32_t tx = 0; tx < static_cast<std::uint32_t>(nWidth); tx += nTileW) {
          if (TIFFReadTile(tif, tile.data(), tx, ty, 0, 0) < 0) return FALSE;
          const std::uint32_t nRows = std::min(nTileH, nHeight - ty);
          const std::uint32_t nCols = std::min(nTileW, nWidth - tx);
          for (std::uint32_t r = 0; r < nRows; ++r)
            put(tile.data() + std::size_t(r) * nTileW, raster.GetRow(int(ty + r)) + tx, int(nCols));
        }
      }
    } else {
      const tmsize_t nLine = TIFFScanlineSize(tif);
      if (nLine < static_cast<tmsize_t>(nWidth) * 2) return raster.Fail(ONDREL_ERR_DAMAGED);
      std::vector<std::uint16_t> line(static_cast<std::size_t>(nLine) / 2 + 1);
      for (int y = 0; y < nHeight; ++y) {
        if (TIFFReadScanline(tif, line.data(), static_cast<std::uint32_t>(y), 0) < 0) return FALSE;
        put(line.data(), raster.GetRow(y), nWidth);
      }
    }
  } catch (const std::exception&) {
    return raster.Fail(ONDREL_ERR_OUT_OF_MEMORY);
  }
  return TRUE;
}

// Everything else through libtiff's RGBA interface, in the stored row order (the orientation
// is applied afterwards, with all eight cases). Alpha comes back premultiplied; it is
// composited over white here.
BOOL ReadRgba(TIFF* tif, bool bGrey, CRaster& raster, bool* pbTransparent) {
  char szMessage[1024] = {};
  TIFFRGBAImage img;
  if (!TIFFRGBAImageOK(tif, szMessage) || !TIFFRGBAImageBegin(&img, tif, 1, szMessage))
    return raster.Fail(ONDREL_ERR_UNSUPPORTED,
                       std::string("a TIFF libtiff cannot convert: ") + szMessage);
  struct End {
    TIFFRGBAImage* p;
    ~End() { TIFFRGBAImageEnd(p); }
  } end{&img};
  img.req_orientation = img.orientation;
  const int nWidth = raster.GetWidth();
  const int nHeight = raster.GetHeight();
  if (img.width != static_cast<std::uint32_t>(nWidth) ||
      img.height != static_cast<std::uint32_t>(nHeight))
    return raster.Fail(ONDREL_ERR_DAMAGED);
  // The raster has 4 bytes a pixel: libtiff writes one packed 32-bit value per pixel.
  auto* pPacked = reinterpret_cast<std::uint32_t*>(raster.GetRow(0));
  if (!TIFFRGBAImageGet(&img, pPacked, img.width, img.height)) return FALSE;
  const bool bAlpha = img.alpha != 0;
  const std::size_t nPixels = static_cast<std::size_t>(nWidth) * nHeight;
  BYTE* p = raster.GetRow(0);
  for (std::size_t i = 0; i < nPixels; ++i, p += 4) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    BYTE r = static_cast<BYTE>(TIFFGetR(v));
    BYTE g = static_cast<BYTE>(TIFFGetG(v));
    BYTE b = static_cast<BYTE>(TIFFGetB(v));
    const BYTE a = bAlpha ? static_cast<BYTE>(TIFFGetA(v)) : 255;
    if (a != 255) {
      // Premultiplied c over white: c + (255 - a).
      *pbTransparent = true;
      r = static_cast<BYTE>(std::min(255, r + 255 - a));
      g = static_cast<BYTE>(std::min(255, g + 255 - a));
      b = static_cast<BYTE>(std::min(255, b + 255 - a));
    }
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = 255;
  }
  if (bGrey) raster.CollapseGrey();
  return TRUE;
}

}  // namespace

BOOL CTiffFile::Read(const BYTE* pData, std::size_t nSize, CRaster& raster) {
  TiffSource src{pData, nSize, 0, false, false, {}};
  std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> pOptions(TIFFOpenOptionsAlloc(),
                                                                        TIFFOpenOptionsFree);
  if (!pOptions) return raster.Fail(ONDREL_ERR_OUT_OF_MEMORY);
  TIFFOpenOptionsSetErrorHandlerExtR(pOptions.get(), OnTiffError, &src);
  TIFFOpenOptionsSetWarningHandlerExtR(pOptions.get(), OnTiffWarning, &src);
  // No single allocation beyond what the largest allowed image needs, whatever a tag claims.
  const std::uint64_t nMaxAlloc = raster.GetMaxPixels() * 8 + (16u << 20);
  TIFFOpenOptionsSetMaxSingleMemAlloc(
      pOptions.get(), static_cast<tmsize_t>(std::min<std::uint64_t>(nMaxAlloc, INT64_MAX)));

  // No name: libtiff gives a handle's name where a message has no module of its own.
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt("", "r", &src, ReadProc, WriteProc,
                                                          SeekProc, CloseProc, SizeProc, MapProc,
                                                          UnmapProc, pOptions.get()));
  // libtiff says only that it could not read; whether the data ends too early decides between
  // a truncated and a damaged file.
  auto failed = [&]() {
    const bool bTruncated = src.bShortRead || (tif ? CTiffStrips::DataIsMissing(tif.get(), nSize)
                                                   : DirectoryIsMissing(pData, nSize));
    return raster.Fail(bTruncated ? ONDREL_ERR_TRUNCATED : ONDREL_ERR_DAMAGED, src.szError);
  };
  if (!tif || src.bError) return failed();

  std::uint32_t nWidth = 0, nHeight = 0;
  if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &nWidth) ||
      !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &nHeight))
    return raster.Fail(ONDREL_ERR_DAMAGED, "no image size");
  if (!raster.CheckSize(nWidth, nHeight)) return FALSE;

  std::uint16_t nPhotometric = 0;
  if (!TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &nPhotometric))
    return raster.Fail(ONDREL_ERR_DAMAGED, "no photometric interpretation");
  std::uint16_t nBits = 1, nSamples = 1, nPlanar = PLANARCONFIG_CONTIG, nFormat = SAMPLEFORMAT_UINT;
  std::uint16_t nOrientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &nBits);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &nSamples);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &nPlanar);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLEFORMAT, &nFormat);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &nOrientation);

  bool bGrey = false;
  switch (nPhotometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
      if (IsPaletteWithoutColourMap(pData, nSize))
        return raster.Fail(ONDREL_ERR_DAMAGED, "a palette image without a colour map");
      bGrey = true;
      break;
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_YCBCR:
      break;
    case PHOTOMETRIC_PALETTE: {
      std::uint16_t *pRed = nullptr, *pGreen = nullptr, *pBlue = nullptr;
      if (nBits > 16 || !TIFFGetField(tif.get(), TIFFTAG_COLORMAP, &pRed, &pGreen, &pBlue))
        return raster.Fail(ONDREL_ERR_DAMAGED, "a palette image without a colour map");
      bGrey = true;
      for (std::uint32_t i = 0; i < (1u << nBits); ++i)
        if (pRed[i] != pGreen[i] || pGreen[i] != pBlue[i]) bGrey = false;
      break;
    }
    case PHOTOMETRIC_SEPARATED:
      return raster.Fail(ONDREL_ERR_UNSUPPORTED, "a CMYK TIFF");
    default:
      return raster.Fail(ONDREL_ERR_UNSUPPORTED,
                         "a TIFF of a colour space other than RGB, YCbCr or grey");
  }
  if (nFormat != SAMPLEFORMAT_UINT)
    return raster.Fail(ONDREL_ERR_UNSUPPORTED, "a TIFF of other than unsigned integer samples");

  std::uint16_t nExtra = 0;
  std::uint16_t* pExtraKinds = nullptr;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_EXTRASAMPLES, &nExtra, &pExtraKinds);
  // What the strips or tiles hold must be able to give the pixels the header claims.
  std::uint16_t nCompression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &nCompression);
  // libtiff's own sizes, which know subsampled YCbCr and planes stored apart; tiles are stored
  // whole, padding included.
  const std::uint64_t nRawBytes = TIFFIsTiled(tif.get())
                                      ? TIFFTileSize64(tif.get()) * TIFFNumberOfTiles(tif.get())
                                      : TIFFVStripSize64(tif.get(), nHeight) *
                                            (nPlanar == PLANARCONFIG_SEPARATE ? nSamples : 1);
  std::uint64_t nStored = 0;
  if (!CTiffStrips::StoredBytes(tif.get(), nSize, &nStored))
    return raster.Fail(ONDREL_ERR_DAMAGED, "a strip or tile that starts inside the file's header");
  if (!raster.CheckContent(nStored, nRawBytes, CTiffStrips::MaxRatio(nCompression))) return FALSE;
  std::string strWhy;
  if ((nCompression == COMPRESSION_ADOBE_DEFLATE || nCompression == COMPRESSION_DEFLATE) &&
      !CTiffStrips::DeflateIsWhole(tif.get(), pData, nSize, &strWhy))
    return raster.Fail(ONDREL_ERR_DAMAGED, strWhy);

  const bool bOwnGrey16 =
      nBits == 16 && nSamples == 1 && nExtra == 0 && nPlanar == PLANARCONFIG_CONTIG &&
      (nPhotometric == PHOTOMETRIC_MINISBLACK || nPhotometric == PHOTOMETRIC_MINISWHITE);
  bool bTransparent = false;
  if (bOwnGrey16) {
    if (!raster.Allocate(nWidth, nHeight, 1)) return FALSE;
    if (!ReadGrey16(tif.get(), nPhotometric == PHOTOMETRIC_MINISWHITE, raster) || src.bError)
      return failed();
  } else {
    if (!raster.Allocate(nWidth, nHeight, 4)) return FALSE;
    if (!ReadRgba(tif.get(), bGrey, raster, &bTransparent) || src.bError) return failed();
  }
  if (!CTiffStrips::EndWithTheirRows(tif.get(), nCompression, pData, nSize, &strWhy))
    return raster.Fail(ONDREL_ERR_DAMAGED, strWhy);
  if (bTransparent) raster.SetTransparent();
  raster.SetOrientation(nOrientation);
  return TRUE;
}
