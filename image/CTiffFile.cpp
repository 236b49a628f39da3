// image/CTiffFile.cpp: libtiff over a memory buffer, with its messages caught per handle so
// nothing reaches stderr and a short read tells truncation from damage.
#include "image/CTiffFile.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct TiffSource {
  const BYTE* pData;
  std::size_t nSize;
  std::size_t nPos;
  bool bShortRead;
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

int OnTiffError(TIFF*, void* pUser, const char*, const char* pszFormat, va_list args) {
  auto* src = static_cast<TiffSource*>(pUser);
  if (src->szError[0] == '\0') std::vsnprintf(src->szError, sizeof(src->szError), pszFormat, args);
  return 1;
}

int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

std::uint64_t GetLe(const BYTE* p, int nBytes, bool bLittle) {
  std::uint64_t v = 0;
  for (int i = 0; i < nBytes; ++i) v = (v << 8) | p[bLittle ? nBytes - 1 - i : i];
  return v;
}

// Whether the first directory the header points to lies past the end of the data.
bool DirectoryIsMissing(const BYTE* pData, std::size_t nSize) {
  if (nSize < 8) return true;
  const bool bLittle = pData[0] == 'I';
  const bool bBig = GetLe(pData + 2, 2, bLittle) == 43;
  if (bBig) return nSize < 16 || GetLe(pData + 8, 8, bLittle) >= nSize;
  return GetLe(pData + 4, 4, bLittle) >= nSize;
}

// Whether some strip or tile lies (partly) past the end of the data.
bool PixelDataIsMissing(TIFF* tif, std::size_t nSize) {
  const std::uint32_t nStriles =
      TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  for (std::uint32_t i = 0; i < nStriles && i < (1u << 20); ++i) {
    const std::uint64_t nOffset = TIFFGetStrileOffset(tif, i);
    const std::uint64_t nCount = TIFFGetStrileByteCount(tif, i);
    if (nOffset > nSize || nCount > nSize - nOffset) return true;
  }
  return false;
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
        return raster.Fail(EImageError::damaged);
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
      if (nLine < static_cast<tmsize_t>(nWidth) * 2) return raster.Fail(EImageError::damaged);
      std::vector<std::uint16_t> line(static_cast<std::size_t>(nLine) / 2 + 1);
      for (int y = 0; y < nHeight; ++y) {
        if (TIFFReadScanline(tif, line.data(), static_cast<std::uint32_t>(y), 0) < 0) return FALSE;
        put(line.data(), raster.GetRow(y), nWidth);
      }
    }
  } catch (const std::exception&) {
    return raster.Fail(EImageError::noMemory);
  }
  return TRUE;
}

// Everything else through libtiff's RGBA interface, in the stored row order (the orientation
// is applied afterwards, with all eight cases). Alpha comes back premultiplied; it is
// composited over white here.
BOOL ReadRgba(TIFF* tif, bool bGrey, CRaster& raster, bool* pbTransparent) {
  char szMessage[1024] = {};
  TIFFRGBAImage img;
  if (!TIFFRGBAImageOK(tif, szMessage) || !TIFFRGBAImageBegin(&img, tif, 0, szMessage))
    return raster.Fail(EImageError::unsupported,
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
    return raster.Fail(EImageError::damaged);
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
  TiffSource src{pData, nSize, 0, false, {}};
  std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> pOptions(TIFFOpenOptionsAlloc(),
                                                                        TIFFOpenOptionsFree);
  if (!pOptions) return raster.Fail(EImageError::noMemory);
  TIFFOpenOptionsSetErrorHandlerExtR(pOptions.get(), OnTiffError, &src);
  TIFFOpenOptionsSetWarningHandlerExtR(pOptions.get(), OnTiffWarning, &src);
  // No single allocation beyond what the largest allowed image needs, whatever a tag claims.
  const std::uint64_t nMaxAlloc = raster.GetMaxPixels() * 8 + (16u << 20);
  TIFFOpenOptionsSetMaxSingleMemAlloc(
      pOptions.get(), static_cast<tmsize_t>(std::min<std::uint64_t>(nMaxAlloc, INT64_MAX)));

  std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt("image", "r", &src, ReadProc, WriteProc,
                                                          SeekProc, CloseProc, SizeProc, MapProc,
                                                          UnmapProc, pOptions.get()));
  // libtiff says only that it could not read; whether the data ends too early decides between
  // a truncated and a damaged file.
  auto failed = [&]() {
    const bool bTruncated = src.bShortRead || (tif ? PixelDataIsMissing(tif.get(), nSize)
                                                   : DirectoryIsMissing(pData, nSize));
    return raster.Fail(bTruncated ? EImageError::truncated : EImageError::damaged, src.szError);
  };
  if (!tif) return failed();

  std::uint32_t nWidth = 0, nHeight = 0;
  if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &nWidth) ||
      !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &nHeight))
    return raster.Fail(EImageError::damaged, "no image size");
  if (!raster.CheckSize(nWidth, nHeight)) return FALSE;

  std::uint16_t nPhotometric = 0;
  if (!TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &nPhotometric))
    return raster.Fail(EImageError::damaged, "no photometric interpretation");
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
      bGrey = true;
      break;
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_YCBCR:
      break;
    case PHOTOMETRIC_PALETTE: {
      std::uint16_t *pRed = nullptr, *pGreen = nullptr, *pBlue = nullptr;
      if (nBits > 16 || !TIFFGetField(tif.get(), TIFFTAG_COLORMAP, &pRed, &pGreen, &pBlue))
        return raster.Fail(EImageError::damaged, "a palette image without a colour map");
      bGrey = true;
      for (std::uint32_t i = 0; i < (1u << nBits); ++i)
        if (pRed[i] != pGreen[i] || pGreen[i] != pBlue[i]) bGrey = false;
      break;
    }
    case PHOTOMETRIC_SEPARATED:
      return raster.Fail(EImageError::unsupported, "a CMYK TIFF");
    default:
      return raster.Fail(EImageError::unsupported,
                         "a TIFF of a colour space other than RGB, YCbCr or grey");
  }
  if (nFormat != SAMPLEFORMAT_UINT)
    return raster.Fail(EImageError::unsupported, "a TIFF of other than unsigned integer samples");

  std::uint16_t nExtra = 0;
  std::uint16_t* pExtraKinds = nullptr;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_EXTRASAMPLES, &nExtra, &pExtraKinds);
  const bool bOwnGrey16 =
      nBits == 16 && nSamples == 1 && nExtra == 0 && nPlanar == PLANARCONFIG_CONTIG &&
      (nPhotometric == PHOTOMETRIC_MINISBLACK || nPhotometric == PHOTOMETRIC_MINISWHITE);
  bool bTransparent = false;
  if (bOwnGrey16) {
    if (!raster.Allocate(nWidth, nHeight, 1)) return FALSE;
    if (!ReadGrey16(tif.get(), nPhotometric == PHOTOMETRIC_MINISWHITE, raster)) return failed();
  } else {
    if (!raster.Allocate(nWidth, nHeight, 4)) return FALSE;
    if (!ReadRgba(tif.get(), bGrey, raster, &bTransparent)) return failed();
  }
  if (bTransparent) raster.SetTransparent();
  raster.SetOrientation(nOrientation);
  return TRUE;
}
