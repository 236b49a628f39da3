// compare/CJpegPeer.cpp: libjpeg reports errors through error_exit, which longjmps back into the
// one function that called setjmp; that function holds no object with a destructor, so the jump
// skips nothing. Decoding goes through the program's own JPEG reader.
#include "compare/CJpegPeer.h"

// clang-format off
#include <cstdio>  // before jpeglib.h, which needs FILE
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "image/CImageFile.h"

namespace {

struct JpegEncodeContext {
  jpeg_compress_struct cinfo;  // first: the error handler finds the context from it
  jpeg_error_mgr err;
  std::jmp_buf jump;
  bool bCreated;
  unsigned char* pMem;  // what jpeg_mem_dest allocated, freed by the caller
  unsigned long nMem;
  char szMessage[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnEncodeError(j_common_ptr cinfo) {
  auto* ctx = reinterpret_cast<JpegEncodeContext*>(cinfo);
  (*cinfo->err->format_message)(cinfo, ctx->szMessage);
  std::longjmp(ctx->jump, 1);
}

void IgnoreMessage(j_common_ptr, int) {}

// Runs the compressor over the image; pRow holds one row of the input's components.
bool CompressRows(JpegEncodeContext* ctx, const CDib& image, int nQuality, BYTE* pRow) {
  if (setjmp(ctx->jump)) return false;
  jpeg_create_compress(&ctx->cinfo);
  ctx->bCreated = true;
  jpeg_compress_struct& cinfo = ctx->cinfo;
  jpeg_mem_dest(&cinfo, &ctx->pMem, &ctx->nMem);
  const CSize size = image.GetImageSize();
  const bool bGrey = image.GetBitCount() == 8;
  cinfo.image_width = static_cast<JDIMENSION>(size.cx);
  cinfo.image_height = static_cast<JDIMENSION>(size.cy);
  cinfo.input_components = bGrey ? 1 : 3;
  cinfo.in_color_space = bGrey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, nQuality, TRUE);
  cinfo.optimize_coding = TRUE;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    if (bGrey)
      CPeerCodec::ReadGreyRow(image, y, pRow);
    else
      CPeerCodec::ReadRgbRow(image, y, pRow);
    JSAMPROW row = pRow;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  return true;
}

}  // namespace

int CJpegPeer::GuessKnob(const CDib&, double) const { return 50; }

BOOL CJpegPeer::Encode(const CDib& image, int nKnob, std::vector<BYTE>& out,
                       std::string* pstrError) const {
  out.clear();
  if (!IsEncodable(image) || nKnob < GetMinKnob() || nKnob > GetMaxKnob()) {
    if (pstrError) *pstrError = "JPEG takes a 24-bit colour or 8-bit grey image, quality 1 to 100";
    return FALSE;
  }
  std::vector<BYTE> row(static_cast<std::size_t>(image.GetImageSize().cx) * 3);
  JpegEncodeContext ctx;
  std::memset(&ctx, 0, sizeof(ctx));
  ctx.cinfo.err = jpeg_std_error(&ctx.err);
  ctx.err.error_exit = OnEncodeError;
  ctx.err.emit_message = IgnoreMessage;
  const bool bOk = CompressRows(&ctx, image, nKnob, row.data());
  if (ctx.bCreated) jpeg_destroy_compress(&ctx.cinfo);
  if (bOk && ctx.pMem != nullptr) out.assign(ctx.pMem, ctx.pMem + ctx.nMem);
  std::free(ctx.pMem);
  if (!bOk && pstrError) *pstrError = std::string("libjpeg: ") + ctx.szMessage;
  return bOk ? TRUE : FALSE;
}

BOOL CJpegPeer::Decode(const BYTE* pData, std::size_t nSize, const CDib& like, CDib& out) const {
  CDib decoded;
  CImageFile reader;
  if (!reader.ReadMemory(pData, nSize, &decoded)) return FALSE;
  if (decoded.GetImageSize() != like.GetImageSize() || decoded.GetBitCount() != like.GetBitCount())
    return FALSE;
  out.Swap(decoded);
  return TRUE;
}
