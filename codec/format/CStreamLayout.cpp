// codec/format/CStreamLayout.cpp: the streams of each entropy schema and their size table.
#include "codec/format/CStreamLayout.h"

#include <cstdint>

#include "platform/LittleEndian.h"

// Each case walks the (subband, channel) pairs in the buffer's own order, subband outer and
// channel inner, so the nStart of each stream is the running total of the counts before it. The
// streams therefore follow one another in the buffer with no gaps.
std::vector<LETSTREAM> CStreamLayout::Cut(const CWavImg& settings) {
  const int nChannels = settings.GetChannels();
  const int nSubbands = settings.GetSubbands();
  auto runCoded = [&settings](int ch, int s) { return IsRunCoded(settings.GetPrecision(ch, s)); };
  std::vector<LETSTREAM> streams;
  DWORD nStart = 0;
  switch (settings.m_nEntropySchema) {
    case ES_ONE_STEP: {
      // bAll starts true, and a single non-run-coded pair turns it false for the whole stream. For
      // example, with 2 channels and 3 subbands, one precision above 63 leaves the single stream
      // plain.
      bool bAll = true;
      for (int ch = 0; ch < nChannels; ++ch)
        for (int s = 0; s < nSubbands; ++s) bAll = bAll && runCoded(ch, s);
      streams.push_back({0, static_cast<DWORD>(settings.GetTotalLength()), bAll ? TRUE : FALSE});
      break;
    }
    // Each subband's symbols for all channels lie together in the buffer, so one stream per
    // subband covers them. For example, subband totals of 4, 12 and 48 give starts 0, 4 and 16.
    case ES_BY_SUBBAND:
      for (int s = 0; s < nSubbands; ++s) {
        bool bAll = true;
        for (int ch = 0; ch < nChannels; ++ch) bAll = bAll && runCoded(ch, s);
        const DWORD nCount = static_cast<DWORD>(settings.GetSubbandTotal(s));
        streams.push_back({nStart, nCount, bAll ? TRUE : FALSE});
        nStart += nCount;
      }
      break;
    // There is one stream per (subband, channel) pair, each run coded on its own precision. This
    // gives nSubbands x nChannels entries in the same order that SliceStarts indexes.
    case ES_BY_SUBBAND_SPACE:
      for (int s = 0; s < nSubbands; ++s) {
        for (int ch = 0; ch < nChannels; ++ch) {
          const DWORD nCount = static_cast<DWORD>(settings.GetSubbandLength(ch, s));
          streams.push_back({nStart, nCount, runCoded(ch, s) ? TRUE : FALSE});
          nStart += nCount;
        }
      }
      break;
    default:  // refused by the settings check before any stage is built
      break;
  }
  return streams;
}

// These are the same offsets as the nStart values Cut gives for ES_BY_SUBBAND_SPACE. The entry s x
// C + ch is the sum of the lengths of every pair that comes before it.
std::vector<std::size_t> CStreamLayout::SliceStarts(const CWavImg& settings) {
  const int nChannels = settings.GetChannels();
  // The table is empty when there are no subbands or no channels, and the loops then write
  // nothing.
  std::vector<std::size_t> starts(static_cast<std::size_t>(settings.GetSubbands() * nChannels));
  std::size_t nStart = 0;
  for (int s = 0; s < settings.GetSubbands(); ++s) {
    for (int ch = 0; ch < nChannels; ++ch) {
      starts[static_cast<std::size_t>(s * nChannels + ch)] = nStart;
      nStart += static_cast<std::size_t>(settings.GetSubbandLength(ch, s));
    }
  }
  return starts;
}

// Entry i is at byte offset 4 x i, so the caller must keep i below the table's stream count and
// the table inside its buffer.
DWORD CStreamLayout::GetStreamSize(const BYTE* pTable, std::size_t i) {
  return GetLe32(pTable + 4 * i);
}

void CStreamLayout::PutStreamSize(BYTE* pTable, std::size_t i, DWORD nSize) {
  PutLe32(pTable + 4 * i, nSize);
}

bool CStreamLayout::SizesAddUp(const BYTE* pIn, std::size_t nLength, std::size_t nStreams) {
  const std::uint64_t nTable = GetTableSize(nStreams);
  // A buffer shorter than the table is refused before any entry is read, so the loop below never
  // reads past nLength.
  if (nLength < nTable) return false;
  std::uint64_t nSum = 0;
  // Each entry is below 2^32 and the sum is 64-bit. For example, 3 streams in 112 bytes leave 12
  // bytes of table, and the sizes must sum to exactly 100.
  for (std::size_t i = 0; i < nStreams; ++i) nSum += GetStreamSize(pIn, i);
  return nSum == nLength - nTable;
}
