// image/CPngFile.cpp: libpng reports errors by longjmp. Every function that calls setjmp below
// is plain C-like code over a context struct: no object with a destructor lives in those
// frames, so a longjmp skips nothing. C++ objects (the raster, the row pointers) belong to the
// callers, which run the libpng stages one at a time.
#include "image/CPngFile.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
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
// Warnings (bad ancillary chunks and the like) change nothing about the pixels; keep them off
// the terminal.
void OnPngWarning(png_structp, png_const_charp) {}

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

// The chunks after the image: the rest of its last data chunk with its CRC, and what follows.
bool ReadPngEnd(PngReadContext* ctx) {
  if (setjmp(png_jmpbuf(ctx->png))) return false;
  png_read_end(ctx->png, nullptr);
  return true;
}

struct PngWriteContext {
  CFile* pFile;
  png_structp png;
  png_infop info;
};

void WriteToFile(png_structp png, png_bytep pData, png_size_t nCount) {
  auto* ctx = static_cast<PngWriteContext*>(png_get_io_ptr(png));
  bool bFailed = false;
  // The file raises its errors as exceptions, which must not cross libpng's C frames.
  try {
    ctx->pFile->Write(pData, static_cast<UINT>(nCount));
  } catch (...) {
    bFailed = true;
  }
  if (bFailed) png_error(png, "write failed");
}

void FlushFile(png_structp) {}

bool WritePngImage(PngWriteContext* ctx, png_uint_32 nWidth, png_uint_32 nHeight, bool bGrey,
                   png_bytepp ppRows) {
  if (setjmp(png_jmpbuf(ctx->png))) return false;
  png_set_IHDR(ctx->png, ctx->info, nWidth, nHeight, 8,
               bGrey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(ctx->png, ctx->info);
  // CDib pixels are blue, green, red.
  if (!bGrey) png_set_bgr(ctx->png);
  png_write_image(ctx->png, ppRows);
  png_write_end(ctx->png, nullptr);
  return true;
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

BOOL CPngFile::Write(const CDib& dib, CFile* pFile) {
  const int nMode = dib.GetColorMode();
  if (pFile == nullptr || (nMode != CM_COLOR && nMode != CM_GRAY)) return FALSE;
  const CSize size = dib.GetImageSize();
  std::vector<png_bytep> rows;
  try {
    rows.resize(static_cast<std::size_t>(size.cy));
  } catch (const std::exception&) {
    return FALSE;
  }
  // CDib rows are bottom-up.
  for (int y = 0; y < size.cy; ++y)
    rows[static_cast<std::size_t>(y)] =
        dib.GetBits() + static_cast<std::size_t>(size.cy - 1 - y) * dib.GetStride();

  PngWriteContext ctx{pFile, nullptr, nullptr};
  ctx.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  if (!ctx.png) return FALSE;
  ctx.info = png_create_info_struct(ctx.png);
  struct Guard {
    PngWriteContext* p;
    ~Guard() { png_destroy_write_struct(&p->png, p->info ? &p->info : nullptr); }
  } guard{&ctx};
  if (!ctx.info) return FALSE;
  png_set_write_fn(ctx.png, &ctx, WriteToFile, FlushFile);
  return WritePngImage(&ctx, static_cast<png_uint_32>(size.cx), static_cast<png_uint_32>(size.cy),
                       nMode == CM_GRAY, rows.data())
             ? TRUE
             : FALSE;
}
