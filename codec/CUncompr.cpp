// codec/CUncompr.cpp: one-shot inflate of a zlib-format memory buffer, the first step of the
// entropy decoder.
#include "codec/CUncompr.h"

#include <algorithm>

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
  return UncompressBuffer(nSource, pSource, nDest, pDest, {});
}

DWORD CUncompr::UncompressBuffer(DWORD nSource, const BYTE* pSource, DWORD nDest, BYTE* pDest,
                                 const std::function<bool(DWORD nRead)>& proceed) {
  Reset();
  // Even a valid stream of empty content is refused: every caller expects some bytes.
  if (nDest == 0) {
    m_strMessage = "The output size of the uncompressor is incorrect.";
    return 0;
  }
  m_stream.next_in = const_cast<Bytef*>(pSource);
  m_stream.avail_in = nSource;
  m_stream.next_out = pDest;
  // Without a proceed function, all the room at once.
  constexpr DWORD PIECE = 1 << 20;
  const DWORD nFirstRoom = proceed ? std::min(nDest, PIECE) : nDest;
  m_stream.avail_out = nFirstRoom;

  // The window size comes from the stream header.
  int nResult = inflateInit(&m_stream);
  if (nResult != Z_OK) {
    m_strMessage = ZlibText(m_stream);
    return 0;
  }

  m_strMessage.clear();
  // Z_FINISH on the last piece: content longer than nDest cannot reach the stream end and fails
  // there. Earlier pieces end with their room full (Z_OK); anything else is an error, or input
  // that ended inside the stream (Z_BUF_ERROR).
  DWORD nRoomGiven = nFirstRoom;
  nResult = inflate(&m_stream, nRoomGiven == nDest ? Z_FINISH : Z_NO_FLUSH);
  while (nResult == Z_OK && nRoomGiven < nDest && m_stream.avail_out == 0) {
    if (!proceed(nSource - m_stream.avail_in)) {
      m_strMessage = "stopped";
      inflateEnd(&m_stream);
      return 0;
    }
    const DWORD nRoom = std::min(nDest - nRoomGiven, PIECE);
    m_stream.avail_out = nRoom;
    nRoomGiven += nRoom;
    nResult = inflate(&m_stream, nRoomGiven == nDest ? Z_FINISH : Z_NO_FLUSH);
  }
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
