// image/CJpegFile.cpp: libjpeg reports errors through error_exit, which longjmps back here.
// The functions that call setjmp are plain code over a context struct: no object with a
// destructor lives in those frames, so a longjmp skips nothing. The raster (a C++ object)
// belongs to the caller, which runs the libjpeg stages one at a time.
#include "image/CJpegFile.h"

// clang-format off
#include <cstdio>  // before jpeglib.h, which needs FILE
#include <jerror.h>
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <cstring>
#include <limits>
#include <string>

#include "platform/ByteOrder.h"

namespace {

// Each scan of a progressive file costs a pass over the whole coefficient buffer, so a small
// file of many tiny scans asks for work out of all proportion to its bytes. Photographs have a
// dozen scans or so, a few dozen at the very most; past this many Ondrel stops.
constexpr int MAX_SCANS = 100;

// With Huffman coding every 8 x 8 block of the first component costs at least one bit in its
// first scan; a file holding fewer bytes than that cannot be the image its header claims.
constexpr std::uint64_t MIN_BLOCKS_PER_BYTE = 8;

struct JpegContext {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  bool bCreated;
  ondrel_status nStatus;            // set by the handlers before they jump
  char szMessage[JMSG_LENGTH_MAX];  // libjpeg's own words for it
};

JpegContext* ContextOf(j_common_ptr cinfo) {
  // cinfo is the first member of the context.
  return reinterpret_cast<JpegContext*>(cinfo);
}

// Keeps libjpeg's words for the first failure, then leaves the stage that met it.
[[noreturn]] void Stop(j_common_ptr cinfo, ondrel_status nStatus) {
  JpegContext* ctx = ContextOf(cinfo);
  if (ctx->nStatus == ONDREL_OK) {
    ctx->nStatus = nStatus;
    (*cinfo->err->format_message)(cinfo, ctx->szMessage);
  }
  std::longjmp(ctx->jump, 1);
}

[[noreturn]] void OnJpegError(j_common_ptr cinfo) {
  const int nCode = cinfo->err->msg_code;
  Stop(cinfo, (nCode == JERR_OUT_OF_MEMORY || nCode == JERR_NO_BACKING_STORE ||
               nCode == JERR_WIDTH_OVERFLOW || nCode == JERR_IMAGE_TOO_BIG)
                  ? ONDREL_ERR_TOO_LARGE
                  : ONDREL_ERR_DAMAGED);
}

// libjpeg warns and goes on where data is corrupt or missing, filling in grey; djpeg then exits
// with 2. Every such warning refuses the file; only those about metadata Ondrel does not use
// pass.
void OnJpegMessage(j_common_ptr cinfo, int nLevel) {
  if (nLevel >= 0) return;  // trace messages
  switch (cinfo->err->msg_code) {
    case JWRN_ADOBE_XFORM:  // an Adobe marker's colour transform, which libjpeg then ignores
    case JWRN_JFIF_MAJOR:   // a JFIF version number
    case JWRN_BOGUS_ICC:    // an ICC profile marker, not read here
      return;
    case JWRN_JPEG_EOF:
      Stop(cinfo, ONDREL_ERR_TRUNCATED);
    default:
      Stop(cinfo, ONDREL_ERR_DAMAGED);
  }
}

void OnJpegProgress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (dinfo->input_scan_number > MAX_SCANS) {
    JpegContext* ctx = ContextOf(cinfo);
    ctx->nStatus = ONDREL_ERR_UNSUPPORTED;
    std::snprintf(ctx->szMessage, sizeof(ctx->szMessage),
                  "a JPEG of more than %d scans, more decoding work than Ondrel takes on for one "
                  "file (photographs have a few dozen at most)",
                  MAX_SCANS);
    std::longjmp(ctx->jump, 1);
  }
}

// Creates the decompressor and reads the header. FALSE when libjpeg gave up.
bool ReadJpegHeader(JpegContext* ctx, const BYTE* pData, std::size_t nSize) {
  if (setjmp(ctx->jump)) return false;
  jpeg_create_decompress(&ctx->cinfo);
  ctx->bCreated = true;
  jpeg_mem_src(&ctx->cinfo, pData, static_cast<unsigned long>(nSize));
  jpeg_save_markers(&ctx->cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&ctx->cinfo, TRUE);
  return true;
}

bool CalcJpegOutput(JpegContext* ctx) {
  if (setjmp(ctx->jump)) return false;
  jpeg_calc_output_dimensions(&ctx->cinfo);
  return true;
}

bool ReadJpegRows(JpegContext* ctx, BYTE* pBase, std::size_t nRowBytes) {
  if (setjmp(ctx->jump)) return false;
  jpeg_start_decompress(&ctx->cinfo);
  while (ctx->cinfo.output_scanline < ctx->cinfo.output_height) {
    JSAMPROW row = pBase + ctx->cinfo.output_scanline * nRowBytes;
    jpeg_read_scanlines(&ctx->cinfo, &row, 1);
  }
  // The last row can be out before the data is: damage after it (bytes the entropy decoder did
  // not use, which djpeg reports as corrupt) shows only when the rest is read to the end marker.
  // A suspension (a scan after the last one a single-scan frame takes) leaves the rows as read.
  (void)jpeg_finish_decompress(&ctx->cinfo);
  return true;
}

}  // namespace

int CJpegFile::ParseExifOrientation(const BYTE* pData, std::size_t nSize) {
  if (nSize < 6 + 8 || std::memcmp(pData, "Exif\0\0", 6) != 0) return 1;
  const BYTE* pTiff = pData + 6;
  const std::size_t nTiff = nSize - 6;
  bool bLittle;
  if (pTiff[0] == 'I' && pTiff[1] == 'I')
    bLittle = true;
  else if (pTiff[0] == 'M' && pTiff[1] == 'M')
    bLittle = false;
  else
    return 1;
  if (Get16(pTiff + 2, bLittle) != 42) return 1;
  const std::uint32_t nIfd = Get32(pTiff + 4, bLittle);
  if (nIfd > nTiff || nTiff - nIfd < 2) return 1;
  const std::uint32_t nEntries = Get16(pTiff + nIfd, bLittle);
  for (std::uint32_t i = 0; i < nEntries; ++i) {
    const std::size_t nAt = nIfd + 2 + static_cast<std::size_t>(i) * 12;
    if (nAt > nTiff || nTiff - nAt < 12) return 1;
    const BYTE* pEntry = pTiff + nAt;
    // Tag 0x0112, type SHORT, one value, held in the entry itself.
    if (Get16(pEntry, bLittle) == 0x0112) {
      if (Get16(pEntry + 2, bLittle) != 3 || Get32(pEntry + 4, bLittle) != 1) return 1;
      const std::uint32_t nValue = Get16(pEntry + 8, bLittle);
      return nValue >= 1 && nValue <= 8 ? static_cast<int>(nValue) : 1;
    }
  }
  return 1;
}

BOOL CJpegFile::Read(const BYTE* pData, std::size_t nSize, CRaster& raster) {
  JpegContext ctx;
  std::memset(&ctx, 0, sizeof(ctx));
  ctx.nStatus = ONDREL_OK;
  ctx.cinfo.err = jpeg_std_error(&ctx.err);
  ctx.err.error_exit = OnJpegError;
  ctx.err.emit_message = OnJpegMessage;
  struct Guard {
    JpegContext* p;
    ~Guard() {
      if (p->bCreated) jpeg_destroy_decompress(&p->cinfo);
    }
  } guard{&ctx};

  auto failed = [&]() {
    return raster.Fail(ctx.nStatus == ONDREL_OK ? ONDREL_ERR_DAMAGED : ctx.nStatus, ctx.szMessage);
  };
  if (nSize == 0 || !ReadJpegHeader(&ctx, pData, nSize)) return failed();
  jpeg_decompress_struct& cinfo = ctx.cinfo;
  if (!raster.CheckSize(cinfo.image_width, cinfo.image_height)) return FALSE;
  switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
      cinfo.out_color_space = JCS_GRAYSCALE;
      break;
    case JCS_YCbCr:
    case JCS_RGB:
      cinfo.out_color_space = JCS_RGB;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      return raster.Fail(ONDREL_ERR_UNSUPPORTED, "a CMYK JPEG");
    default:
      return raster.Fail(ONDREL_ERR_UNSUPPORTED, "a JPEG of an unknown colour space");
  }
  if (!cinfo.arith_code && cinfo.num_components > 0) {
    const jpeg_component_info& first = cinfo.comp_info[0];
    const std::uint64_t nBlocks =
        std::uint64_t(first.width_in_blocks) * std::uint64_t(first.height_in_blocks);
    if (nBlocks / MIN_BLOCKS_PER_BYTE > nSize)
      return raster.Fail(ONDREL_ERR_TRUNCATED, std::to_string(nSize) + " bytes cannot hold " +
                                                   std::to_string(cinfo.image_width) + " x " +
                                                   std::to_string(cinfo.image_height) + " pixels");
  }
  // Defence in depth beside the pixel limit: what libjpeg may allocate for the whole-image
  // buffers of a progressive file.
  const std::uint64_t nMemory = raster.GetMaxPixels() * 8 + (16u << 20);
  cinfo.mem->max_memory_to_use =
      static_cast<long>(nMemory > static_cast<std::uint64_t>(std::numeric_limits<long>::max())
                            ? std::numeric_limits<long>::max()
                            : nMemory);
  ctx.progress.progress_monitor = OnJpegProgress;
  cinfo.progress = &ctx.progress;
  if (!CalcJpegOutput(&ctx)) return failed();
  const int nChannels = cinfo.output_components;
  if ((nChannels != 1 && nChannels != 3) || cinfo.output_width != cinfo.image_width ||
      cinfo.output_height != cinfo.image_height)
    return raster.Fail(ONDREL_ERR_UNSUPPORTED, "a JPEG layout libjpeg does not decode to RGB");

  int nOrientation = 1;
  for (jpeg_saved_marker_ptr pMarker = cinfo.marker_list; pMarker; pMarker = pMarker->next) {
    if (pMarker->marker == JPEG_APP0 + 1) {
      nOrientation = ParseExifOrientation(pMarker->data, pMarker->data_length);
      if (nOrientation != 1) break;
    }
  }
  if (!raster.Allocate(cinfo.output_width, cinfo.output_height, nChannels)) return FALSE;
  if (!ReadJpegRows(&ctx, raster.GetRow(0), raster.GetRowBytes())) return failed();
  raster.SetOrientation(nOrientation);
  return TRUE;
}
