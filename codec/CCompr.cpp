// codec/CCompr.cpp: one-shot deflate of a memory buffer, the last step of the entropy coder.
#include "codec/CCompr.h"

#include <cmath>

namespace {

// zlib leaves msg null when it has nothing to say; the message is then empty.
std::string ZlibText(const z_stream& stream) { return stream.msg ? stream.msg : ""; }

}  // namespace

CCompr::CCompr() : m_stream() {
  Reset();
  (void)SetParameters(0, 9);
}

CCompr::~CCompr() { Reset(); }

void CCompr::Reset() {
  m_stream.total_in = 0;
  m_stream.total_out = 0;
  m_stream.zalloc = Z_NULL;
  m_stream.zfree = Z_NULL;
  m_stream.opaque = Z_NULL;
  m_stream.msg = Z_NULL;
  m_strMessage.clear();
}

BOOL CCompr::SetParameters(int nStrategy, int nLevel) {
  // The strategy is tested first: a call with both wrong names the strategy.
  if (nStrategy < 0 || nStrategy > 2) {
    m_strMessage = "The current compression strategy is invalid.";
    return FALSE;
  }
  if (nLevel < 0 || nLevel > 9) {
    m_strMessage = "The current compression level is invalid.";
    return FALSE;
  }
  m_nStrategy = nStrategy;
  m_nLevel = nLevel;
  return TRUE;
}

DWORD CCompr::GetBound(DWORD nSource) {
  // 1.001 is not exact in binary: the product falls just short of whole numbers, and the
  // truncation is part of the rule (GetBound(1000) is 1013, not 1014).
  double fBound = std::trunc(static_cast<double>(nSource) * 1.001 + 12.0 + 1.0);
  // Near 4 GiB the bound no longer fits; the largest capacity then passes the check and zlib
  // itself stops at the end of the buffer.
  if (fBound >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<DWORD>(fBound);
}

std::uint64_t CCompr::GetWorstCase(DWORD nSource) {
  const std::uint64_t n = nSource;
  // Fixed codes spend at most 9 bits on a literal (n / 8 more); block headers and end codes
  // stay far below n / 64 + 5; the zlib header and Adler-32 trailer take 6 bytes.
  const std::uint64_t nWorst = n + (n + 7) / 8 + (n + 63) / 64 + 5 + 6;
  const std::uint64_t nBound = GetBound(nSource);
  return nWorst > nBound ? nWorst : nBound;
}

DWORD CCompr::CompressBuffer(DWORD nSource, const BYTE* pSource, DWORD nCapacity, BYTE* pDest) {
  if (nCapacity < GetBound(nSource)) {
    m_strMessage = "The output buffer might be too small to hold the compressed data.";
    return 0;
  }
  m_stream.total_in = 0;
  m_stream.total_out = 0;
  if (m_nLevel == 9 && m_nStrategy == Z_FILTERED) {
    m_strMessage.clear();
    const DWORD nSize = m_deflate.Compress(pSource, nSource, pDest, nCapacity);
    // Out of room: zlib runs out too, and says so in its own words.
    if (nSize != 0) return nSize;
  }
  m_stream.msg = Z_NULL;
  m_stream.next_in = const_cast<Bytef*>(pSource);
  m_stream.avail_in = nSource;
  m_stream.next_out = pDest;
  // zlib is given exactly the capacity, so it can never write past it.
  m_stream.avail_out = nCapacity;

  // Window bits 15: zlib wrapper with header and Adler-32 trailer. The version string zlib is
  // given does not change the bytes it produces.
  int nResult = deflateInit2(&m_stream, m_nLevel, Z_DEFLATED, 15, 9, m_nStrategy);
  if (nResult != Z_OK) {
    m_strMessage = ZlibText(m_stream);
    return 0;
  }

  m_strMessage.clear();
  nResult = deflate(&m_stream, Z_FINISH);
  if (nResult != Z_STREAM_END) {
    m_strMessage = ZlibText(m_stream);
    if (deflateEnd(&m_stream) != Z_OK) m_strMessage = ZlibText(m_stream);
    return 0;
  }

  m_strMessage.clear();
  // A failing deflateEnd after a finished stream only leaves its text; the bytes are complete.
  if (deflateEnd(&m_stream) != Z_OK) m_strMessage = ZlibText(m_stream);
  return static_cast<DWORD>(m_stream.total_out);
}
