// codec/CEntropy.h: quantized symbols to the encoded stream of a .let file, and back: symbols
// gathered subband by subband, cut into streams by the entropy schema, zero-run coded where
// every symbol fits in six bits, each stream deflated, a table of stream sizes in front.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codec/CQuant.h"
#include "codec/CWavImg.h"
#include "codec/format/CStreamLayout.h"
#include "platform/CPageAllocator.h"

class CEntropy {
 public:
  // Collects the symbols from the planes when m_bScanRange is set. Raises std::bad_alloc when
  // the symbol buffer cannot be allocated.
  CEntropy(CWavImg* pWavImg, CQuant* pQuant);
  ~CEntropy();
  CEntropy(const CEntropy&) = delete;
  CEntropy& operator=(const CEntropy&) = delete;

  // Upper bound of the encoded stream: the size table plus the most deflate can write for every
  // stream. 0 when that does not fit 32 bits (the image is too large for one buffer).
  DWORD GetMaxSize() const;
  // Writes the encoded stream into pOut (nCapacity bytes, owned by the caller). Returns the bytes
  // written, or 0 with the text the user is to see in GetMessage(). Called once.
  [[nodiscard]] DWORD Encode(BYTE* pOut, DWORD nCapacity);
  // Why Encode failed: "Image data entropy coding error 101:\n" (one stream) or "... 103:\n"
  // followed by the deflate's own text. Empty after a success.
  const std::string& GetMessage() const { return m_strMessage; }
  // Reads exactly nLength bytes of encoded stream and fills the planes with the symbols (scan
  // order): ReadStreams, then FillBlockRow of every block row, the decoder's own path. Returns
  // GetTotalLength(), or 0 without a message for any damaged stream: a size table that does not
  // fit or does not add up to nLength, an inflate failure, a zlib stream that ends before its
  // size in the table does, a stream of the wrong length or a symbol above its (channel,
  // subband)'s steps. The planes are then untouched.
  // Raises std::bad_alloc when its working memory cannot be allocated: that is no damage.
  [[nodiscard]] DWORD Decode(const BYTE* pIn, DWORD nLength);

  // Decode in two halves, for a decoder that fills the planes a band of block rows at a time.
  // ReadStreams inflates and checks every stream exactly as Decode does and returns what Decode
  // returns, but writes no plane: it keeps the inflated zero-run codes (small) with a place to
  // resume at the start of every block row of every (subband, channel), or, where some stream is
  // not run-coded, the checked symbols. Raises std::bad_alloc as Decode does. progress (when
  // given) is told the share of the stream read, 0 to 1, after each megabyte inflated and every
  // so many codes walked; a false answer stops the reading, and 0 is returned.
  [[nodiscard]] DWORD ReadStreams(const BYTE* pIn, DWORD nLength,
                                  const std::function<bool(double fDone)>& progress = {});
  // Then writes the symbols of block row nRow of channel ch into its blocks (scan order), exactly
  // as Decode leaves them. Distinct rows may be filled in parallel. Does nothing without a
  // successful ReadStreams or for a row outside the channel.
  void FillBlockRow(int ch, int nRow) const;
  // FillBlockRow and CQuant::DequantizeBlock of the row's blocks in one pass: every symbol is
  // written as its reconstruction point (points as CQuant::GetReconstructionPoints gives them)
  // at its row-major place, so the blocks come out exactly as Decode and then Dequantize leave
  // them. Same conditions as FillBlockRow.
  void FillDequantizedBlockRow(int ch, int nRow,
                               const std::vector<std::vector<float>>& points) const;

  BOOL IsRunCoded(int ch, int s) const;
  BOOL IsSubbandRunCoded(int s) const;
  BOOL IsAllRunCoded() const;

  // The collected symbols of a compression (before Encode run-codes them in place). A decoder
  // keeps them only when some stream is not run-coded; otherwise this is empty. A copy.
  std::vector<BYTE> GetSymbols() const { return {m_pSymbols.begin(), m_pSymbols.end()}; }

 private:
  // FALSE when a decoded symbol exceeds the steps S of its (channel, subband).
  BOOL SymbolsWithinSteps() const;
  // The symbol-buffer half of Decode: inflates every stream into the buffer (run-decoding the
  // run-coded ones) and checks the symbols against their steps. FALSE for any damage.
  BOOL InflateSymbols(const BYTE* pIn, const std::vector<LETSTREAM>& streams,
                      const std::function<bool(DWORD nRead)>& proceed);
  // Calls put(s, bx, nIndex, nSpan, nValue) for every piece of block row nRow of channel ch
  // after ReadStreams: nSpan symbols of value nValue from index nIndex of subband s of the row's
  // block bx on. The row must be inside the channel.
  template <typename Put>
  void ForEachRowRun(int ch, int nRow, Put put) const;
  void CollectSymbols();
  void FreeBuffer();

  float** m_pPlanes[MAX_CHANNELS] = {nullptr, nullptr, nullptr};
  // Sized without being written: its pages count only once the symbols are collected.
  std::vector<BYTE, CPageAllocator<BYTE>> m_pSymbols;
  BYTE m_bRunCode[MAX_CHANNELS][20] = {};
  CWavImg* m_pWavImg = nullptr;
  std::string m_strMessage;

  // What ReadStreams keeps. A place to resume a zero-run code: the stream, the byte of the code
  // covering the first symbol of a block row (a zero run may start in an earlier row), and the
  // buffer position of that code's first symbol.
  struct RESUME {
    std::size_t nStream;
    std::size_t nCode;
    std::size_t nPosition;
  };
  bool m_bStreamsRead = false;
  std::vector<std::unique_ptr<BYTE[]>> m_codes;  // per stream, empty without run codes
  std::vector<std::size_t> m_codeLengths;
  std::vector<std::size_t> m_sliceStarts;  // buffer position of every (subband, channel)
  std::vector<std::size_t> m_firstResume;  // index in m_resume of each slice's block row 0
  std::vector<RESUME> m_resume;
  std::vector<int> m_scan;  // scan position -> row-major index within a block
};
