// codec/format/CStreamCheck.cpp: each zlib stream inflated through a small window, its zero-run
// code counted as it comes.
#include "codec/format/CStreamCheck.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/format/CRunCode.h"
#include "codec/format/CStreamLayout.h"

namespace {

// The steps of the (subband, channel) slices of the symbol buffer, found by position: a stream's
// symbols come in buffer order, so the slice only ever moves forward.
class CStepFinder {
 public:
  explicit CStepFinder(const CWavImg& settings) {
    for (int s = 0; s < settings.GetSubbands(); ++s) {
      for (int ch = 0; ch < settings.GetChannels(); ++ch) {
        m_nEnd += static_cast<std::uint64_t>(settings.GetSubbandLength(ch, s));
        m_ends.push_back(m_nEnd);
        m_steps.push_back(settings.GetPrecision(ch, s));
      }
    }
  }
  // TRUE when nCount symbols of value nValue from nPosition on are within their steps.
  bool Within(std::uint64_t nPosition, BYTE nValue, std::uint64_t nCount) {
    if (nValue == 0) return true;  // every (subband, channel) has at least one step
    const std::uint64_t nLast = nPosition + nCount - 1;
    for (std::uint64_t p = nPosition; p <= nLast;) {
      while (m_nSlice < m_ends.size() && p >= m_ends[m_nSlice]) ++m_nSlice;
      if (m_nSlice == m_ends.size() || nValue > m_steps[m_nSlice]) return false;
      p = m_ends[m_nSlice];
    }
    return true;
  }

 private:
  std::vector<std::uint64_t> m_ends;
  std::vector<int> m_steps;
  std::uint64_t m_nEnd = 0;
  std::size_t m_nSlice = 0;
};

// Inflates one zlib stream of nSize bytes into a small window, stopping as soon as it gives
// more than nExpected bytes. TRUE when it ends exactly at its last byte and, run-decoded where it
// is run-coded, stands for exactly nExpected symbols, each within the steps of its (channel,
// subband); the stream's symbols start at nFirst in the buffer.
BOOL CheckOneStream(const BYTE* pData, DWORD nSize, DWORD nExpected, BOOL bRunCoded,
                    std::uint64_t nFirst, CStepFinder& steps,
                    const std::function<bool(DWORD nRead)>& proceed) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return FALSE;
  zs.next_in = const_cast<Bytef*>(pData);
  zs.avail_in = nSize;
  // The window starts with the bytes of a code cut off at the end of the previous round.
  BYTE window[1 << 16];
  std::size_t nCarry = 0;
  std::uint64_t nOut = 0;
  std::uint64_t nSymbols = 0;
  bool bCutOff = false;
  bool bWithin = true;
  int nResult = Z_OK;
  while (nResult == Z_OK) {
    zs.next_out = window + nCarry;
    zs.avail_out = static_cast<uInt>(sizeof(window) - nCarry);
    nResult = inflate(&zs, Z_NO_FLUSH);
    const std::size_t nGot = sizeof(window) - nCarry - zs.avail_out;
    nOut += nGot;
    if (bRunCoded) {
      std::size_t nNext = 0;
      const CRunCode::EParse parse = CRunCode::Parse(
          window, nCarry + nGot,
          [&](BYTE nValue, std::size_t nCount, std::size_t) {
            if (nSymbols + nCount > nExpected) return false;
            bWithin = bWithin && steps.Within(nFirst + nSymbols, nValue, nCount);
            nSymbols += nCount;
            return true;
          },
          &nNext);
      bCutOff = parse == CRunCode::EParse::CUT_OFF;
      // Stopped: more symbols than the stream holds.
      if (parse == CRunCode::EParse::STOPPED) nSymbols = std::uint64_t{nExpected} + 1;
      nCarry = nCarry + nGot - nNext;
      std::memmove(window, window + nNext, nCarry);
    } else {
      for (std::size_t i = 0; i < nGot && nOut - nGot + i < nExpected; ++i)
        bWithin = bWithin && steps.Within(nFirst + nOut - nGot + i, window[i], 1);
    }
    // The decoder gives a stream exactly nExpected bytes of room, run-coded or not.
    if (nOut > nExpected || nSymbols > nExpected) break;
    if (nResult == Z_OK && proceed && !proceed(nSize - zs.avail_in)) {
      inflateEnd(&zs);
      return FALSE;
    }
    // With fresh output room every round, Z_BUF_ERROR means the input ended inside the stream.
  }
  const bool bAllRead = zs.avail_in == 0;
  inflateEnd(&zs);
  if (nResult != Z_STREAM_END || !bAllRead || nOut > nExpected || !bWithin) return FALSE;
  if (!bRunCoded) return nOut == nExpected ? TRUE : FALSE;
  return !bCutOff && nSymbols == nExpected ? TRUE : FALSE;
}

}  // namespace

BOOL CStreamCheck::Check(const CWavImg& settings, const BYTE* pIn, DWORD nLength,
                         const std::function<bool(double fDone)>& proceed) {
  const std::vector<LETSTREAM> streams = CStreamLayout::Cut(settings);
  if (streams.empty()) return FALSE;
  if (!CStreamLayout::SizesAddUp(pIn, nLength, streams.size())) return FALSE;
  const BYTE* pData = pIn + CStreamLayout::GetTableSize(streams.size());
  CStepFinder steps(settings);
  for (std::size_t i = 0; i < streams.size(); ++i) {
    const DWORD nSize = CStreamLayout::GetStreamSize(pIn, i);
    const DWORD nBefore = static_cast<DWORD>(pData - pIn);
    std::function<bool(DWORD)> walked;
    if (proceed)
      walked = [&](DWORD nRead) { return proceed(static_cast<double>(nBefore + nRead) / nLength); };
    if (!CheckOneStream(pData, nSize, streams[i].nCount, streams[i].bRunCoded, streams[i].nStart,
                        steps, walked)) {
      return FALSE;
    }
    pData += nSize;
  }
  return TRUE;
}
