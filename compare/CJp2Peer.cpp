// compare/CJp2Peer.cpp: OpenJPEG over streams in memory. Its encoder seeks back to write box
// lengths, so the output stream is a buffer with a position rather than a plain append.
#include "compare/CJp2Peer.h"

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codec/util/CWorkers.h"

namespace {

// The buffer behind one stream: what is read, or what is written so far.
struct MemoryStream {
  // pOut is set only for a stream being written, and pIn with nInSize only for one being read.
  // nPos is the cursor that the read, write, skip and seek callbacks all move.
  std::vector<BYTE>* pOut = nullptr;  // writing
  const BYTE* pIn = nullptr;          // reading
  std::size_t nInSize = 0;
  std::size_t nPos = 0;
};

OPJ_SIZE_T ReadFn(void* pBuffer, OPJ_SIZE_T nBytes, void* pUser) {
  auto* s = static_cast<MemoryStream*>(pUser);
  // At or past the end, the all-ones value is returned, which OpenJPEG takes as the end of the
  // stream. Otherwise at most the remaining bytes are copied.
  if (s->nPos >= s->nInSize) return static_cast<OPJ_SIZE_T>(-1);
  const std::size_t n = std::min<std::size_t>(nBytes, s->nInSize - s->nPos);
  std::memcpy(pBuffer, s->pIn + s->nPos, n);
  s->nPos += n;
  return n;
}

OPJ_SIZE_T WriteFn(void* pBuffer, OPJ_SIZE_T nBytes, void* pUser) {
  auto* s = static_cast<MemoryStream*>(pUser);
  std::vector<BYTE>& out = *s->pOut;
  // The vector grows to cover the cursor plus the new bytes. A write after a backward seek
  // overwrites in place, and a forward skip leaves a zero-filled gap that a later write fills.
  if (out.size() < s->nPos + nBytes) out.resize(s->nPos + nBytes);
  std::memcpy(out.data() + s->nPos, pBuffer, nBytes);
  s->nPos += nBytes;
  return nBytes;
}

// The size is what has been written so far for an output stream, or the whole input for a reading
// one.
std::size_t StreamSize(const MemoryStream* s) { return s->pOut ? s->pOut->size() : s->nInSize; }

OPJ_OFF_T SkipFn(OPJ_OFF_T nBytes, void* pUser) {
  auto* s = static_cast<MemoryStream*>(pUser);
  const OPJ_OFF_T nPos = static_cast<OPJ_OFF_T>(s->nPos) + nBytes;
  // A skip that would move before the start fails, and it returns the byte count skipped on
  // success.
  if (nPos < 0) return -1;
  // Reading stops at the end; writing may move past it (the gap is written later).
  if (!s->pOut && static_cast<std::size_t>(nPos) > s->nInSize) return -1;
  s->nPos = static_cast<std::size_t>(nPos);
  return nBytes;
}

OPJ_BOOL SeekFn(OPJ_OFF_T nPos, void* pUser) {
  auto* s = static_cast<MemoryStream*>(pUser);
  // The seek is absolute, so any non-negative position is allowed while writing, but a reading
  // stream may not go past its end.
  if (nPos < 0 || (!s->pOut && static_cast<std::size_t>(nPos) > StreamSize(s))) return OPJ_FALSE;
  s->nPos = static_cast<std::size_t>(nPos);
  return OPJ_TRUE;
}

opj_stream_t* MakeStream(MemoryStream* s, bool bInput) {
  // The stream has a 64 KiB buffer. No free function is given for the user data, because the
  // MemoryStream is owned by the caller's stack frame.
  opj_stream_t* pStream = opj_stream_create(1 << 16, bInput ? OPJ_TRUE : OPJ_FALSE);
  if (pStream == nullptr) return nullptr;
  opj_stream_set_user_data(pStream, s, nullptr);
  if (bInput) {
    opj_stream_set_read_function(pStream, ReadFn);
    // The input stream is told its total length, so the library knows where the file ends.
    opj_stream_set_user_data_length(pStream, s->nInSize);
  } else {
    opj_stream_set_write_function(pStream, WriteFn);
  }
  opj_stream_set_skip_function(pStream, SkipFn);
  opj_stream_set_seek_function(pStream, SeekFn);
  return pStream;
}

void KeepError(const char* pMessage, void* pUser) {
  auto* pText = static_cast<std::string*>(pUser);
  // Only the first message is kept, with trailing newlines and spaces cut off, so the reported
  // error is the first cause OpenJPEG gave.
  if (pText->empty() && pMessage != nullptr) {
    *pText = pMessage;
    while (!pText->empty() && (pText->back() == '\n' || pText->back() == ' ')) pText->pop_back();
  }
}

void IgnoreMessage(const char*, void*) {}

// The codec, the stream and the decoded image, released on every way out.
struct OpjHandles {
  opj_codec_t* pCodec = nullptr;
  opj_stream_t* pStream = nullptr;
  opj_image_t* pImage = nullptr;
  // Each handle is released only if it was set, so a failure partway through setup frees exactly
  // what exists.
  ~OpjHandles() {
    if (pStream) opj_stream_destroy(pStream);
    if (pCodec) opj_destroy_codec(pCodec);
    if (pImage) opj_image_destroy(pImage);
  }
};

// OpenJPEG's copy of the image: one plane of 32-bit samples per component. Null when memory ran
// out.
opj_image_t* MakeOpjImage(const CDib& image) {
  const CSize size = image.GetImageSize();
  // An 8-bit image becomes one grey component and anything else becomes three sRGB ones. Each
  // component has the full size with no subsampling and holds 8-bit unsigned samples.
  const bool bGrey = image.GetBitCount() == 8;
  const int nComps = bGrey ? 1 : 3;
  opj_image_cmptparm_t params[3];
  std::memset(params, 0, sizeof(params));
  for (int c = 0; c < nComps; ++c) {
    params[c].dx = params[c].dy = 1;
    params[c].w = static_cast<OPJ_UINT32>(size.cx);
    params[c].h = static_cast<OPJ_UINT32>(size.cy);
    params[c].prec = 8;
    params[c].sgnd = 0;
  }
  opj_image_t* pImage = opj_image_create(static_cast<OPJ_UINT32>(nComps), params,
                                         bGrey ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB);
  if (pImage == nullptr) return nullptr;
  pImage->x0 = pImage->y0 = 0;
  pImage->x1 = static_cast<OPJ_UINT32>(size.cx);
  pImage->y1 = static_cast<OPJ_UINT32>(size.cy);
  // One row buffer of 3 x width bytes serves both kinds of image, and a grey row uses only its
  // first width bytes.
  std::vector<BYTE> row(static_cast<std::size_t>(size.cx) * 3);
  for (int y = 0; y < size.cy; ++y) {
    const std::size_t nAt = static_cast<std::size_t>(y) * static_cast<std::size_t>(size.cx);
    if (bGrey) {
      CPeerCodec::ReadGreyRow(image, y, row.data());
      for (int x = 0; x < size.cx; ++x) pImage->comps[0].data[nAt + x] = row[x];
    } else {
      CPeerCodec::ReadRgbRow(image, y, row.data());
      for (int x = 0; x < size.cx; ++x) {
        // Component c takes byte 3x + c of the interleaved row, and plane offset y x width + x.
        for (int c = 0; c < 3; ++c) pImage->comps[c].data[nAt + x] = row[3 * x + c];
      }
    }
  }
  return pImage;
}

}  // namespace

int CJp2Peer::Threads() const { return m_nThreads > 0 ? m_nThreads : CWorkers::GetCount(); }

int CJp2Peer::GuessKnob(const CDib& image, double fBytes) const {
  const CSize size = image.GetImageSize();
  const double fPixels = static_cast<double>(size.cx) * size.cy;
  if (fPixels <= 0.0) return GetMinKnob();
  // Bytes x 8 bits x 1000 gives thousandths of a bit. For example, 5000 bytes over a 100 x 100
  // image gives 4000, which is 4 bits per pixel, clamped to 1..24000. An image with no pixels gets
  // the minimum.
  const double fKnob = std::floor(fBytes * 8000.0 / fPixels);
  return static_cast<int>(
      std::clamp(fKnob, static_cast<double>(GetMinKnob()), static_cast<double>(GetMaxKnob())));
}

BOOL CJp2Peer::Encode(const CDib& image, int nKnob, std::vector<BYTE>& out,
                      std::string* pstrError) const {
  // The output is cleared first, so every failure leaves it empty.
  out.clear();
  if (!IsEncodable(image) || nKnob < GetMinKnob() || nKnob > GetMaxKnob()) {
    if (pstrError)
      *pstrError = "JPEG 2000 takes a 24-bit colour or 8-bit grey image, a rate of 1 to 24000";
    return FALSE;
  }
  // Before the handles: the stream must never outlive its buffer.
  MemoryStream memory;
  memory.pOut = &out;
  OpjHandles h;
  h.pImage = MakeOpjImage(image);
  if (h.pImage == nullptr) {
    if (pstrError) *pstrError = "not enough memory";
    return FALSE;
  }
  const CSize size = image.GetImageSize();
  const int nComps = image.GetBitCount() == 8 ? 1 : 3;

  opj_cparameters_t params;
  opj_set_default_encoder_parameters(&params);
  params.irreversible = 1;
  params.tcp_mct = nComps == 3 ? 1 : 0;
  params.tcp_numlayers = 1;
  params.cp_disto_alloc = 1;
  // The ratio of the raw samples' bits to the bits asked for; 1 or below asks for everything.
  params.tcp_rates[0] = std::max(1.0f, static_cast<float>(nComps * 8000.0 / nKnob));
  // Each resolution halves the image; the smallest must keep at least one sample.
  while (params.numresolution > 1 && (1 << (params.numresolution - 1)) > std::min(size.cx, size.cy))
    --params.numresolution;

  std::string strError;
  h.pCodec = opj_create_compress(OPJ_CODEC_JP2);
  // This failure returns without setting pstrError.
  if (h.pCodec == nullptr) return FALSE;
  opj_set_error_handler(h.pCodec, KeepError, &strError);
  opj_set_warning_handler(h.pCodec, IgnoreMessage, nullptr);
  opj_set_info_handler(h.pCodec, IgnoreMessage, nullptr);
  // Short-circuiting runs each step only after the one before it has succeeded, and the stream is
  // made only once the encoder is set up.
  bool bOk =
      opj_setup_encoder(h.pCodec, &params, h.pImage) && opj_codec_set_threads(h.pCodec, Threads());
  if (bOk) h.pStream = MakeStream(&memory, false);
  bOk = bOk && h.pStream != nullptr && opj_start_compress(h.pCodec, h.pImage, h.pStream) &&
        opj_encode(h.pCodec, h.pStream) && opj_end_compress(h.pCodec, h.pStream);
  if (!bOk) {
    // The encoder may already have written part of a file, so the output is cleared again.
    out.clear();
    if (pstrError) *pstrError = "OpenJPEG: " + (strError.empty() ? "encoding failed" : strError);
    return FALSE;
  }
  return TRUE;
}

// like supplies the size and component count the file must have, and any mismatch fails rather
// than producing an image of another shape.
BOOL CJp2Peer::Decode(const BYTE* pData, std::size_t nSize, const CDib& like, CDib& out) const {
  const CSize size = like.GetImageSize();
  const int nComps = like.GetBitCount() == 8 ? 1 : 3;
  std::string strError;
  MemoryStream memory;
  memory.pIn = pData;
  memory.nInSize = nSize;
  OpjHandles h;
  h.pCodec = opj_create_decompress(OPJ_CODEC_JP2);
  if (h.pCodec == nullptr) return FALSE;
  opj_set_error_handler(h.pCodec, KeepError, &strError);
  opj_set_warning_handler(h.pCodec, IgnoreMessage, nullptr);
  opj_set_info_handler(h.pCodec, IgnoreMessage, nullptr);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  if (!opj_setup_decoder(h.pCodec, &params) || !opj_codec_set_threads(h.pCodec, Threads()))
    return FALSE;
  h.pStream = MakeStream(&memory, true);
  // opj_read_header places the image it allocates in h, so it is released on every return from
  // here on.
  if (h.pStream == nullptr || !opj_read_header(h.pStream, h.pCodec, &h.pImage)) return FALSE;
  // Only what Encode writes: the original's size, 8-bit samples, no subsampled components.
  if (h.pImage->numcomps != static_cast<OPJ_UINT32>(nComps) || h.pImage->x0 != 0 ||
      h.pImage->y0 != 0 || h.pImage->x1 != static_cast<OPJ_UINT32>(size.cx) ||
      h.pImage->y1 != static_cast<OPJ_UINT32>(size.cy))
    return FALSE;
  if (!opj_decode(h.pCodec, h.pStream, h.pImage) || !opj_end_decompress(h.pCodec, h.pStream))
    return FALSE;
  // The components are checked only after decoding, before any sample is read.
  for (int c = 0; c < nComps; ++c) {
    const opj_image_comp_t& comp = h.pImage->comps[c];
    if (comp.w != static_cast<OPJ_UINT32>(size.cx) || comp.h != static_cast<OPJ_UINT32>(size.cy) ||
        comp.dx != 1 || comp.dy != 1 || comp.prec != 8 || comp.sgnd || comp.data == nullptr)
      return FALSE;
  }
  CDib decoded(size, nComps == 1 ? CM_GRAY : CM_COLOR);
  // A CDib whose size differs from the one asked for is refused before rows are written into it.
  if (decoded.GetImageSize() != size) return FALSE;
  std::vector<BYTE> row(static_cast<std::size_t>(size.cx) * 3);
  for (int y = 0; y < size.cy; ++y) {
    const std::size_t nAt = static_cast<std::size_t>(y) * static_cast<std::size_t>(size.cx);
    for (int x = 0; x < size.cx; ++x) {
      for (int c = 0; c < 3; ++c) {
        // A grey image fills all three bytes of each pixel from its one component, so every row
        // goes through WriteRgbRow. Decoded values are clamped to 0..255.
        const OPJ_INT32 v = h.pImage->comps[nComps == 1 ? 0 : c].data[nAt + x];
        row[3 * x + c] = static_cast<BYTE>(std::clamp<OPJ_INT32>(v, 0, 255));
      }
    }
    WriteRgbRow(decoded, y, row.data());
  }
  // out is replaced only on success, and every earlier return leaves it as it was.
  out.Swap(decoded);
  return TRUE;
}
