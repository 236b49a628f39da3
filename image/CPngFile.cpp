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
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// Reads the header and sets the transformations. FALSE when libpng gave up.
bool ReadPngHeader(PngReadContext* ctx, bool* pbGreyPalette) {
  if (setjmp(png_jmpbuf(ctx->png))) return false;
  png_structp png = ctx->png;
  png_infop info = ctx->info;
  png_read_info(png, info);
  const int nColorType = png_get_color_type(png, info);
  *pbGreyPalette = false;
  if (nColorType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp pPalette = nullptr;
    int nEntries = 0;
    if (png_get_PLTE(png, info, &pPalette, &nEntries) && nEntries > 0) {
      *pbGreyPalette = true;
      for (int i = 0; i < nEntries; ++i)
        if (pPalette[i].red != pPalette[i].green || pPalette[i].green != pPalette[i].blue)
          *pbGreyPalette = false;
    }
    png_set_palette_to_rgb(png);
  }
  if (nColorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
    png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  // libpng's scaling rounds v * 255 / 65535 to nearest: (v * 255 + 32767) / 65535 exactly.
  png_set_scale_16(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

bool ReadPngRows(PngReadContext* ctx, png_bytepp ppRows) {
  if (setjmp(png_jmpbuf(ctx->png))) return false;
  png_read_image(ctx->png, ppRows);
  return true;
}

// The writer: each row with the filter libpng's heuristic would choose, the whole deflated at
// zlib's level 2 instead of libpng's 6. On photographs and reconstructions the file is a few
// percent larger than libpng's default and written in a fraction of its time: the filters do
// most of the work, and deflate's longer searches at higher levels buy little on residuals.
// (Run-length matching alone was tried: as fast, but 40 % larger on smooth reconstructions.)
constexpr int kDeflateLevel = 2;

// The chunks after the image: the rest of its last data chunk with its CRC, and what follows.
bool ReadPngEnd(PngReadContext* ctx) {
  if (setjmp(png_jmpbuf(ctx->png))) return false;
  png_read_end(ctx->png, nullptr);
  return true;
}

constexpr std::size_t IDAT_BYTES = 1u << 18;  // bytes of one IDAT chunk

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

// pCur filtered against pAbove (null for the first row) into pOut: each of PNG's five filters is
// tried and the one whose residuals, taken as signed bytes, have the smallest sum of magnitudes
// is kept (the heuristic libpng uses by default). pTry holds 5 x nBytes bytes of scratch.
void FilterRow(const BYTE* pCur, const BYTE* pAbove, int nBpp, std::size_t nBytes, BYTE* pTry,
               BYTE* pOut) {
  unsigned long sums[5] = {};
  BYTE* pRes[5];
  for (int f = 0; f < 5; ++f) pRes[f] = pTry + f * nBytes;
  auto magnitude = [](BYTE r) -> unsigned { return r < 128 ? r : 256u - r; };
  for (std::size_t i = 0; i < nBytes; ++i) {
    const int x = pCur[i];
    const int a = i >= static_cast<std::size_t>(nBpp) ? pCur[i - nBpp] : 0;
    const int b = pAbove ? pAbove[i] : 0;
    const int c = pAbove && i >= static_cast<std::size_t>(nBpp) ? pAbove[i - nBpp] : 0;
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    const BYTE r[5] = {static_cast<BYTE>(x), static_cast<BYTE>(x - a), static_cast<BYTE>(x - b),
                       static_cast<BYTE>(x - (a + b) / 2), static_cast<BYTE>(x - paeth)};
    for (int f = 0; f < 5; ++f) {
      pRes[f][i] = r[f];
      sums[f] += magnitude(r[f]);
    }
  }
  int nBest = 0;
  for (int f = 1; f < 5; ++f)
    if (sums[f] < sums[nBest]) nBest = f;
  pOut[0] = static_cast<BYTE>(nBest);
  std::memcpy(pOut + 1, pRes[nBest], nBytes);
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
  auto failed = [&]() {
    return raster.Fail(ctx.bTruncated ? ONDREL_ERR_TRUNCATED : ONDREL_ERR_DAMAGED, ctx.szError);
  };
  if (!ReadPngHeader(&ctx, &bGreyPalette)) return failed();
  const png_uint_32 nWidth = png_get_image_width(ctx.png, ctx.info);
  const png_uint_32 nHeight = png_get_image_height(ctx.png, ctx.info);
  const int nChannels = png_get_channels(ctx.png, ctx.info);
  if (nChannels < 1 || nChannels > 4 || png_get_bit_depth(ctx.png, ctx.info) != 8 ||
      png_get_rowbytes(ctx.png, ctx.info) != static_cast<png_size_t>(nWidth) * nChannels)
    return raster.Fail(ONDREL_ERR_UNSUPPORTED, "a PNG layout libpng does not expand to 8 bits");
  if (!raster.Allocate(nWidth, nHeight, nChannels)) return FALSE;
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
  if (bGreyPalette) raster.CollapseGrey();
  return TRUE;
}

BOOL CPngFile::Write(const CDib& dib, CFile* pFile, const ProgressFn& progress) {
  const int nMode = dib.GetColorMode();
  if (pFile == nullptr || (nMode != CM_COLOR && nMode != CM_GRAY) || dib.GetBits() == nullptr)
    return FALSE;
  const CSize size = dib.GetImageSize();
  const bool bGrey = nMode == CM_GRAY;
  const std::size_t nRowBytes = static_cast<std::size_t>(size.cx) * (bGrey ? 1 : 3) + 1;
  std::vector<BYTE> row, cur, above, scratch, idat;
  try {
    row.resize(nRowBytes);
    scratch.resize(5 * (nRowBytes - 1));
    cur.resize(nRowBytes - 1);
    above.resize(nRowBytes - 1);
    idat.resize(IDAT_BYTES);
  } catch (const std::exception&) {
    return FALSE;
  }
  z_stream z{};
  if (deflateInit2(&z, kDeflateLevel, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return FALSE;
  struct Guard {
    z_stream* p;
    ~Guard() { deflateEnd(p); }
  } guard{&z};
  // The file raises its errors as exceptions: they end the write here.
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
    z.next_out = idat.data();
    z.avail_out = static_cast<uInt>(idat.size());
    const int nStep = std::max(1, size.cy / 100);
    for (int y = 0; y < size.cy; ++y) {
      // CDib rows are bottom-up.
      const BYTE* pRow =
          dib.GetBits() + static_cast<std::size_t>(size.cy - 1 - y) * dib.GetStride();
      ToPngOrder(pRow, bGrey, size.cx, cur.data());
      FilterRow(cur.data(), y > 0 ? above.data() : nullptr, bGrey ? 1 : 3, cur.size(),
                scratch.data(), row.data());
      cur.swap(above);
      z.next_in = row.data();
      z.avail_in = static_cast<uInt>(nRowBytes);
      const int nFlush = y + 1 == size.cy ? Z_FINISH : Z_NO_FLUSH;
      for (;;) {
        const int nResult = deflate(&z, nFlush);
        if (nResult == Z_STREAM_ERROR) return FALSE;
        if (z.avail_out == 0) {
          WriteChunk(pFile, "IDAT", idat.data(), idat.size());
          z.next_out = idat.data();
          z.avail_out = static_cast<uInt>(idat.size());
          continue;
        }
        if (nFlush == Z_FINISH ? nResult == Z_STREAM_END : z.avail_in == 0) break;
      }
      if (progress && y % nStep == 0 && !progress(static_cast<double>(y) / size.cy)) return FALSE;
    }
    if (const std::size_t nLeft = idat.size() - z.avail_out; nLeft > 0)
      WriteChunk(pFile, "IDAT", idat.data(), nLeft);
    WriteChunk(pFile, "IEND", nullptr, 0);
  } catch (...) {
    return FALSE;
  }
  return TRUE;
}
