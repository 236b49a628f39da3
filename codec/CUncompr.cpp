// codec/CUncompr.cpp: one-shot inflate of a zlib-format memory buffer, the first step of the
// entropy decoder.
#include "codec/CUncompr.h"

namespace {

std::string ZlibText(const z_stream& stream) { return stream.msg ? stream.msg : ""; }

}  // namespace

CUncompr::CUncompr() : m_stream() { Reset(); }

CUncompr::~CUncompr() { Reset(); }

void CUncompr::Reset() {
  m_stream.total_in = 0;
  m_stream.total_out = 0;
  m_stream.zalloc = Z_NULL;
  m_stream.zfree = Z_NULL;
  m_stream.opaque = Z_NULL;
  m_stream.msg = Z_NULL;
  m_strMessage.clear();
}

DWORD CUncompr::UncompressBuffer(DWORD nSource, const BYTE* pSource, DWORD nDest, BYTE* pDest) {
  Reset();
  // Even a valid stream of empty content is refused: every caller expects some bytes.
  if (nDest == 0) {
    m_strMessage = "The output size of the uncompressor is incorrect.";
    return 0;
  }
  m_stream.next_in = const_cast<Bytef*>(pSource);
  m_stream.avail_in = nSource;
  m_stream.next_out = pDest;
  m_stream.avail_out = nDest;

  // The window size comes from the stream header.
  int nResult = inflateInit(&m_stream);
  if (nResult != Z_OK) {
    m_strMessage = ZlibText(m_stream);
    return 0;
  }

  m_strMessage.clear();
  // Z_FINISH: content longer than nDest cannot reach the stream end and fails here.
  nResult = inflate(&m_stream, Z_FINISH);
  if (nResult != Z_STREAM_END) {
    m_strMessage = ZlibText(m_stream);
    if (inflateEnd(&m_stream) != Z_OK) m_strMessage = ZlibText(m_stream);
    return 0;
  }

  m_strMessage.clear();
  if (inflateEnd(&m_stream) != Z_OK) {
    m_strMessage = ZlibText(m_stream);
    return 0;
  }
  m_strMessage.clear();
  return static_cast<DWORD>(m_stream.total_out);
}
