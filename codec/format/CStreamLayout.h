// codec/format/CStreamLayout.h: how the encoded stream of a .let file is cut. The symbols of all
// channels lie in one buffer, subband by subband, channel by channel within a subband, block by
// block within a channel; the entropy schema cuts that buffer into 1, n or n x C streams, each
// zero-run coded when every (channel, subband) in it has at most 63 steps, each deflated. A
// table of 32-bit little-endian stream sizes comes first, then the streams in the same order.
#pragma once

#include <cstddef>
#include <vector>

#include "codec/CWavImg.h"
#include "platform/Types.h"

// One stream: where its symbols start in the buffer, how many there are, and whether it is
// zero-run coded.
struct LETSTREAM {
  DWORD nStart;
  DWORD nCount;
  BOOL bRunCoded;
};

class CStreamLayout {
 public:
  // Only the steps decide the run code, so a decoder finds the encoder's choice in the header.
  static bool IsRunCoded(int nSteps) { return nSteps <= 63; }
  // The streams of the settings' schema, in file order; empty for a schema outside 0..2.
  static std::vector<LETSTREAM> Cut(const CWavImg& settings);
  // Where the symbols of (subband s, channel ch) start in the buffer, at index s x C + ch.
  static std::vector<std::size_t> SliceStarts(const CWavImg& settings);

  // The size table of nStreams streams: 4 bytes each.
  static std::size_t GetTableSize(std::size_t nStreams) { return 4 * nStreams; }
  static DWORD GetStreamSize(const BYTE* pTable, std::size_t i);
  static void PutStreamSize(BYTE* pTable, std::size_t i, DWORD nSize);
  // TRUE when the table of nStreams entries fits in nLength bytes and its sizes add up to
  // exactly the bytes that follow it (summed where they cannot wrap around).
  static bool SizesAddUp(const BYTE* pIn, std::size_t nLength, std::size_t nStreams);
};
