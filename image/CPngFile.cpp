// image/CPngFile.cpp: libpng reports errors by longjmp. Every function that calls setjmp below
// is plain C-like code over a context struct: no object with a destructor lives in those
// frames, so a longjmp skips nothing. C++ objects (the raster, the row pointers) belong to the
// callers, which run the libpng stages one at a time.
#include "image/CPngFile.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codec/util/CWorkers.h"
#include "image/CPngRowFilter.h"
#include "platform/ByteOrder.h"

namespace {

// Ancillary chunks (text, profiles) may not make libpng allocate more than this at once.
constexpr png_alloc_size_t MAX_CHUNK_BYTES = 8u << 20;
// Deflate's best case is 258 bytes from a match code of about 2 bits: 1032 to 1; with margin.
constexpr std::uint64_t MAX_DEFLATE_RATIO = 1100;

struct PngReadContext {
  const BYTE* pData;
  std::size_t nSize;
  std::size_t nPos;
  bool bTruncated;
  bool bEndedAtChunk;  // the data ended exactly where a chunk would begin
  png_structp png;
  png_infop info;
  char szError[256];  // libpng's words for the first error
};

void ReadFromMemory(png_structp png, png_bytep pOut, png_size_t nCount) {
  auto* ctx = static_cast<PngReadContext*>(png_get_io_ptr(png));
  if (nCount > ctx->nSize - ctx->nPos) {
    ctx->bTruncated = true;
    // libpng reads a chunk's length and type as one piece of 8 bytes.
    ctx->bEndedAtChunk = ctx->nPos == ctx->nSize && nCount == 8;
    png_error(png, "the file ends early");
  }
  std::memcpy(pOut, ctx->pData + ctx->nPos, nCount);
  ctx->nPos += nCount;
}

[[noreturn]] void OnPngError(png_structp png, png_const_charp pszMessage) {
  // Errors while writing have no context; reading keeps the first error's words.
  if (auto* ctx = static_cast<PngReadContext*>(png_get_error_ptr(png))) {
    if (ctx->szError[0] == '\0' && pszMessage)
      std::snprintf(ctx->szError, sizeof(ctx->szError), "%s", pszMessage);
  }
  png_longjmp(png, 1);
}
// Warnings about ancillary chunks change nothing about the pixels; they stay off the terminal.
// Those about the image data (libpng's "benign" errors: a data stream holding more than the rows
// its header claims, data chunks where none belong) mean the file disagrees with its own header:
// they refuse it, as a TIFF deflate strip giving more than its rows is refused.
void OnPngWarning(png_structp png, png_const_charp pszMessage) {
  if (pszMessage && std::strstr(pszMessage, "IDAT")) OnPngError(png, pszMessage);
}

// A palette image's colours, kept to expand its indices here: libpng expands an index past the
// palette's end to black without a word, and such a file is damaged.
struct PngPalette {
  int nEntries = 0;  // 0: not a palette image
  BYTE rgba[256][4] = {};
  bool bAlpha = false;
};

// Reads the header and sets the transformations. FALSE when libpng gave up.
bool ReadPngHeader(PngReadContext* ctx, bool* pbGreyPalette, PngPalette* pPaletteOut) {
  if (setjmp(png_jmpbuf(ctx->png))) return false;
  png_structp png = ctx->png;
  png_infop info = ctx->info;
  png_read_info(png, info);
  const int nColorType = png_get_color_type(png, info);
  *pbGreyPalette = false;
  if (nColorType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp pPalette = nullptr;
    int nEntries = 0;
    if (!png_get_PLTE(png, info, &pPalette, &nEntries) || nEntries <= 0 || nEntries > 256)
      png_error(png, "a palette image without a palette");
    *pbGreyPalette = true;
    for (int i = 0; i < nEntries; ++i)
      if (pPalette[i].red != pPalette[i].green || pPalette[i].green != pPalette[i].blue)
        *pbGreyPalette = false;
    png_bytep pTrans = nullptr;
    int nTrans = 0;
    if (!png_get_tRNS(png, info, &pTrans, &nTrans, nullptr)) nTrans = 0;
    pPaletteOut->nEntries = nEntries;
    pPaletteOut->bAlpha = nTrans > 0;
    for (int i = 0; i < nEntries; ++i) {
      BYTE* p = pPaletteOut->rgba[i];
      p[0] = pPalette[i].red, p[1] = pPalette[i].green, p[2] = pPalette[i].blue;
      p[3] = i < nTrans ? pTrans[i] : 255;
    }
    png_set_packing(png);  // one index a byte, expanded after reading
  }
  if (nColorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
    png_set_expand_gray_1_2_4_to_8(png);
  if (nColorType != PNG_COLOR_TYPE_PALETTE && png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_tRNS_to_alpha(png);
  // libpng's scaling rounds v * 255 / 65535 to nearest: (v * 255 + 32767) / 65535 exactly.
  png_set_scale_16(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

// Each row's indices, read into the start of the row, become colours in place from the right,
// so no index is overwritten before it is read. FALSE at an index past the palette's end.
bool ExpandPalette(const PngPalette& palette, CRaster& raster) {
  const int nWidth = raster.GetWidth();
  const int nChannels = palette.bAlpha ? 4 : 3;
  for (int y = 0; y < raster.GetHeight(); ++y) {
    BYTE* pRow = raster.GetRow(y);
    for (int x = nWidth - 1; x >= 0; --x) {
      const int nIndex = pRow[x];
      if (nIndex >= palette.nEntries) return false;
      std::memcpy(pRow + std::size_t(x) * nChannels, palette.rgba[nIndex], nChannels);
    }
  }
  return true;
}

bool ReadPngRows(PngReadContext* ctx, png_bytepp ppRows) {
  if (setjmp(png_jmpbuf(ctx->png))) return false;
  png_read_image(ctx->png, ppRows);
  return true;
}

// The writer: each row with the filter libpng's heuristic would choose, the whole deflated at
// zlib's level 1 instead of libpng's 6. On photographs and reconstructions the file is about
// 6 % larger than libpng's default and written in a fraction of its time: the filters do most
// of the work, and deflate's longer searches buy little on residuals (level 2 saved 3 % of the
// size for a quarter more deflate time). Run-length matching alone was tried: as fast, but 40 %
// larger on smooth reconstructions; Paeth alone on every row saves most of the filtering but
// makes the 20 MP photograph 11 % larger than the five-filter choice.
constexpr int kDeflateLevel = 1;
// The rows are deflated in bands of about this many filtered bytes, each band an independent
// piece of the one zlib stream, so the bands can be deflated side by side on the workers. The
// band's height follows from the row's size alone, never from the worker count, so the file is
// the same on every machine. A band of a megabyte loses under 0.1 % against one long stream.
constexpr std::size_t kBandBytes = 1u << 20;

// The chunks after the image: the rest of its last data chunk with its CRC, and what follows.
bool ReadPngEnd(PngReadContext* ctx) {
  if (setjmp(png_jmpbuf(ctx->png))) return false;
  png_read_end(ctx->png, nullptr);
  return true;
}

// One chunk: length, type, data, CRC of type and data. Raises the file's exception on failure.
void WriteChunk(CFile* pFile, const char* pszType, const BYTE* pData, std::size_t nSize) {
  BYTE head[8];
  PutBe32(head, static_cast<std::uint32_t>(nSize));
  std::memcpy(head + 4, pszType, 4);
  uLong crc = crc32(0L, head + 4, 4);
  if (nSize > 0) crc = crc32(crc, pData, static_cast<uInt>(nSize));
  BYTE tail[4];
  PutBe32(tail, static_cast<std::uint32_t>(crc));
  pFile->Write(head, 8);
  if (nSize > 0) pFile->Write(pData, static_cast<UINT>(nSize));
  pFile->Write(tail, 4);
}

// The bitmap's row as PNG samples: CDib pixels are blue, green, red, PNG's red, green, blue.
void ToPngOrder(const BYTE* pRow, bool bGrey, int nWidth, BYTE* pOut) {
  if (bGrey) {
    std::memcpy(pOut, pRow, static_cast<std::size_t>(nWidth));
    return;
  }
  for (int x = 0; x < nWidth; ++x, pRow += 3, pOut += 3) {
    pOut[0] = pRow[2];
    pOut[1] = pRow[1];
    pOut[2] = pRow[0];
  }
}

// One band of rows, filtered and deflated as a raw piece of the image's zlib stream: a piece
// that ends on a byte boundary with a full flush (the last with the stream's final block), so
// the pieces laid end to end are one valid stream. The rows above the band are filtered
// against as usual; only deflate's memory of earlier bytes starts afresh.
struct PngBand {
  std::vector<BYTE> out;  // the deflated piece
  uLong adler = 1;        // Adler-32 of the band's filtered bytes
  std::size_t nIn = 0;    // how many filtered bytes
  bool bFailed = false;
};

void DeflateBand(const CDib& dib, int y0, int y1, bool bLast, PngBand* pBand) {
  const CSize size = dib.GetImageSize();
  const bool bGrey = dib.GetColorMode() == CM_GRAY;
  const std::size_t nBytes = static_cast<std::size_t>(size.cx) * (bGrey ? 1 : 3);
  std::vector<BYTE> cur(nBytes), above(nBytes, 0), row(nBytes + 1);
  // CDib rows are bottom-up.
  auto source = [&](int y) {
    return dib.GetBits() + static_cast<std::size_t>(size.cy - 1 - y) * dib.GetStride();
  };
  if (y0 > 0) ToPngOrder(source(y0 - 1), bGrey, size.cx, above.data());
  z_stream z{};
  if (deflateInit2(&z, kDeflateLevel, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    pBand->bFailed = true;
    return;
  }
  struct Guard {
    z_stream* p;
    ~Guard() { deflateEnd(p); }
  } guard{&z};
  pBand->nIn = (nBytes + 1) * static_cast<std::size_t>(y1 - y0);
  // Room for the worst case, so deflate rarely needs more; it grows if it does.
  // The first band begins with zlib's header: deflate with a 32 KiB window, fastest level.
  const std::size_t nHead = y0 == 0 ? 2 : 0;
  pBand->out.resize(nHead + deflateBound(&z, static_cast<uLong>(pBand->nIn)) + 64);
  if (nHead > 0) pBand->out[0] = 0x78, pBand->out[1] = 0x01;
  z.next_out = pBand->out.data() + nHead;
  z.avail_out = static_cast<uInt>(pBand->out.size() - nHead);
  uLong adler = adler32(0L, nullptr, 0);
  for (int y = y0; y < y1; ++y) {
    ToPngOrder(source(y), bGrey, size.cx, cur.data());
    CPngRowFilter::Filter(cur.data(), above.data(), bGrey ? 1 : 3, nBytes, row.data());
    cur.swap(above);
    adler = adler32(adler, row.data(), static_cast<uInt>(row.size()));
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(row.size());
    const int nFlush = y + 1 < y1 ? Z_NO_FLUSH : bLast ? Z_FINISH : Z_FULL_FLUSH;
    for (;;) {
      const int nResult = deflate(&z, nFlush);
      if (nResult == Z_STREAM_ERROR) {
        pBand->bFailed = true;
        return;
      }
      if (nFlush == Z_FINISH ? nResult == Z_STREAM_END : z.avail_in == 0 && z.avail_out > 0) break;
      if (z.avail_out == 0) {
        const std::size_t nDone = pBand->out.size();
        pBand->out.resize(nDone * 2);
        z.next_out = pBand->out.data() + nDone;
        z.avail_out = static_cast<uInt>(pBand->out.size() - nDone);
      }
    }
  }
  pBand->out.resize(pBand->out.size() - z.avail_out);
  pBand->adler = adler;
}

// Whether every chunk up to IEND fits in the bytes the file holds. libpng takes a text or
// unknown chunk whole: it allocates and clears its stated length before reading any of it, so a
// 100-byte file whose tEXt chunk claims a gigabyte costs a gigabyte and seconds before the
// file's end is noticed. A length beyond 31 bits is left for libpng to call damaged.
bool ChunksFitInFile(const BYTE* pData, std::size_t nSize) {
  std::size_t nPos = 8;
  while (nPos < nSize) {
    const std::size_t nLeft = nSize - nPos;
    if (nLeft < 12) return false;  // not even a whole empty chunk
    const std::uint32_t nLength = GetBe32(pData + nPos);
    if (nLength > 0x7FFFFFFFu) return true;
    if (nLength > nLeft - 12) return false;
    if (std::memcmp(pData + nPos + 4, "IEND", 4) == 0) return true;
    nPos += 12 + std::size_t(nLength);
  }
  return true;  // ends after a whole chunk: lacking only IEND, which libpng allows
}

}  // namespace

BOOL CPngFile::Read(const BYTE* pData, std::size_t nSize, CRaster& raster) {
  // The IHDR chunk always comes first: check its size before libpng sees the file, so a
  // header claiming 100000 x 100000 pixels fails at once and with the right reason.
  if (nSize < 33) return raster.Fail(ONDREL_ERR_TRUNCATED, "shorter than a PNG header");
  if (std::memcmp(pData + 12, "IHDR", 4) != 0)
    return raster.Fail(ONDREL_ERR_DAMAGED, "no IHDR chunk at the start");
  const std::uint32_t nWidth0 = GetBe32(pData + 16);
  const std::uint32_t nHeight0 = GetBe32(pData + 20);
  if (!raster.CheckSize(nWidth0, nHeight0)) return FALSE;
  // Deflate packs at most about 1032 bytes into one, so a file far too short for the rows its
  // header declares is cut off: refuse it before making room for those rows.
  const int nBitDepth = pData[24];
  const int nSamples = pData[25] == 2 ? 3 : pData[25] == 4 ? 2 : pData[25] == 6 ? 4 : 1;
  const std::uint64_t nRowBytes = (std::uint64_t(nWidth0) * nSamples * nBitDepth + 7) / 8 + 1;
  if (nRowBytes * nHeight0 / MAX_DEFLATE_RATIO > nSize)
    return raster.Fail(ONDREL_ERR_TRUNCATED, std::to_string(nSize) + " bytes cannot hold " +
                                                 std::to_string(nWidth0) + " x " +
                                                 std::to_string(nHeight0) + " pixels");

  // libpng's own words for a chunk that runs past the end, said before it allocates for one.
  if (!ChunksFitInFile(pData, nSize))
    return raster.Fail(ONDREL_ERR_TRUNCATED, "the file ends early");

  PngReadContext ctx{pData, nSize, 0, false, false, nullptr, nullptr, {}};
  ctx.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, OnPngError, OnPngWarning);
  if (!ctx.png) return raster.Fail(ONDREL_ERR_OUT_OF_MEMORY);
  ctx.info = png_create_info_struct(ctx.png);
  struct Guard {
    PngReadContext* p;
    ~Guard() { png_destroy_read_struct(&p->png, p->info ? &p->info : nullptr, nullptr); }
  } guard{&ctx};
  if (!ctx.info) return raster.Fail(ONDREL_ERR_OUT_OF_MEMORY);
  png_set_read_fn(ctx.png, &ctx, ReadFromMemory);
  const std::uint32_t nMaxSide = raster.GetLimits().nMaxSide;
  png_set_user_limits(ctx.png, nMaxSide, nMaxSide);
  png_set_chunk_malloc_max(ctx.png, MAX_CHUNK_BYTES);

  bool bGreyPalette = false;
  PngPalette palette;
  auto failed = [&]() {
    return raster.Fail(ctx.bTruncated ? ONDREL_ERR_TRUNCATED : ONDREL_ERR_DAMAGED, ctx.szError);
  };
  if (!ReadPngHeader(&ctx, &bGreyPalette, &palette)) return failed();
  const png_uint_32 nWidth = png_get_image_width(ctx.png, ctx.info);
  const png_uint_32 nHeight = png_get_image_height(ctx.png, ctx.info);
  const int nChannels = png_get_channels(ctx.png, ctx.info);
  if (nChannels < 1 || nChannels > 4 || png_get_bit_depth(ctx.png, ctx.info) != 8 ||
      png_get_rowbytes(ctx.png, ctx.info) != static_cast<png_size_t>(nWidth) * nChannels ||
      (palette.nEntries > 0 && nChannels != 1))
    return raster.Fail(ONDREL_ERR_UNSUPPORTED, "a PNG layout libpng does not expand to 8 bits");
  if (!raster.Allocate(nWidth, nHeight, palette.nEntries ? (palette.bAlpha ? 4 : 3) : nChannels))
    return FALSE;
  std::vector<png_bytep> rows;
  try {
    rows.resize(nHeight);
  } catch (const std::exception&) {
    return raster.Fail(ONDREL_ERR_OUT_OF_MEMORY);
  }
  for (png_uint_32 y = 0; y < nHeight; ++y) rows[y] = raster.GetRow(static_cast<int>(y));
  if (!ReadPngRows(&ctx, rows.data())) return failed();
  // Damage after the rows (the last data chunk's CRC, a critical chunk) refuses the file too. A
  // file that simply stops after its last whole chunk, lacking only IEND, is read as libpng
  // reads it: every row is there.
  if (!ReadPngEnd(&ctx) && !ctx.bEndedAtChunk) return failed();
  if (palette.nEntries > 0 && !ExpandPalette(palette, raster))
    return raster.Fail(ONDREL_ERR_DAMAGED, "a pixel's palette index past the palette's " +
                                               std::to_string(palette.nEntries) + " colours");
  if (bGreyPalette) raster.CollapseGrey();
  return TRUE;
}

BOOL CPngFile::Write(const CDib& dib, CFile* pFile, const ProgressFn& progress) {
  const int nMode = dib.GetColorMode();
  if (pFile == nullptr || (nMode != CM_COLOR && nMode != CM_GRAY) || dib.GetBits() == nullptr)
    return FALSE;
  const CSize size = dib.GetImageSize();
  if (size.cx <= 0 || size.cy <= 0) return FALSE;
  const bool bGrey = nMode == CM_GRAY;
  const std::size_t nRowBytes = static_cast<std::size_t>(size.cx) * (bGrey ? 1 : 3) + 1;
  const int nBandRows = static_cast<int>(
      std::clamp<std::size_t>(kBandBytes / nRowBytes, 1, static_cast<std::size_t>(size.cy)));
  const int nBands = (size.cy + nBandRows - 1) / nBandRows;
  // The bands are deflated a batch at a time and written in order between batches, so the
  // caller hears of progress and no more than a batch of deflated bands waits in memory. The
  // batch's size only paces the work; every band's bytes are the same whatever it is.
  const int nBatch = std::max(1, 2 * CWorkers::GetCount());
  // The file raises its errors as exceptions, and a band that cannot get its memory raises
  // std::bad_alloc: either ends the write here.
  try {
    static const BYTE kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    pFile->Write(kSignature, 8);
    BYTE ihdr[13];
    PutBe32(ihdr, static_cast<std::uint32_t>(size.cx));
    PutBe32(ihdr + 4, static_cast<std::uint32_t>(size.cy));
    ihdr[8] = 8;              // bits per sample
    ihdr[9] = bGrey ? 0 : 2;  // grey or RGB
    ihdr[10] = ihdr[11] = 0;  // deflate, adaptive filtering
    ihdr[12] = 0;             // not interlaced
    WriteChunk(pFile, "IHDR", ihdr, sizeof ihdr);
    uLong adler = adler32(0L, nullptr, 0);
    std::vector<PngBand> bands;
    for (int nFirst = 0; nFirst < nBands; nFirst += nBatch) {
      const int nCount = std::min(nBatch, nBands - nFirst);
      bands.assign(static_cast<std::size_t>(nCount), PngBand());
      CWorkers::ParallelFor(nCount, [&](int k) {
        const int nBand = nFirst + k;
        const int y0 = nBand * nBandRows;
        DeflateBand(dib, y0, std::min(size.cy, y0 + nBandRows), nBand + 1 == nBands,
                    &bands[static_cast<std::size_t>(k)]);
      });
      for (PngBand& band : bands) {
        if (band.bFailed) return FALSE;
        adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.nIn));
        // The stream ends with the Adler-32 of all the filtered bytes, after the last band.
        if (&band == &bands.back() && nFirst + nCount == nBands) {
          BYTE tail[4];
          PutBe32(tail, static_cast<std::uint32_t>(adler));
          band.out.insert(band.out.end(), tail, tail + 4);
        }
        // Each band is one data chunk: a megabyte of rows deflates to well under 2^31 bytes.
        WriteChunk(pFile, "IDAT", band.out.data(), band.out.size());
      }
      if (progress && !progress(static_cast<double>(nFirst + nCount) / nBands)) return FALSE;
    }
    WriteChunk(pFile, "IEND", nullptr, 0);
  } catch (...) {
    return FALSE;
  }
  return TRUE;
}
