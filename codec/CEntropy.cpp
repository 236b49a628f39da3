// codec/CEntropy.cpp: the symbol buffer, its streams by schema, the zero-run code and the size
// table of the encoded stream.
#include "codec/CEntropy.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <string>

#include "codec/CCompr.h"
#include "codec/CUncompr.h"
#include "codec/format/CRunCode.h"
#include "codec/format/CStreamLayout.h"
#include "codec/format/Hilbert.h"
#include "codec/util/CWorkers.h"
#include "platform/CPageBuffer.h"

namespace {

// Blocks handed to a worker at a time: about 4096 coefficients.
int BlockGrain(const CWavImg& w) { return std::max(1, 4096 / w.GetBlockArea()); }

// The (subband, channel) slices of the symbol buffer in buffer order, for finding the plane
// place of a buffer position.
struct SLICE {
  size_t nStart;  // first buffer position
  size_t nEnd;    // one past the last
  int ch;
  int nSubbandStart;  // scan position of the subband's first coefficient in a block
  size_t nSize;       // coefficients of the subband in one block
  int nSteps;
};

std::vector<SLICE> Slices(const CWavImg& w) {
  std::vector<SLICE> slices;
  size_t nStart = 0;
  for (int s = 0; s < w.GetSubbands(); ++s) {
    for (int ch = 0; ch < w.GetChannels(); ++ch) {
      const size_t nLength = static_cast<size_t>(w.GetSubbandLength(ch, s));
      slices.push_back({nStart, nStart + nLength, ch, SubbandStart(s),
                        static_cast<size_t>(w.GetSubbandSize(s)), w.GetPrecision(ch, s)});
      nStart += nLength;
    }
  }
  return slices;
}

// Inflates every stream (all of them run-coded) into codes[i], lengths[i] bytes, and walks its
// code: it must stand for exactly the stream's symbols, none above the steps of its (subband,
// channel). visit(i, nPosition, nCount, nCode) sees every code of stream i on the way. False for
// any damage, or when proceed (told the bytes of pIn read so far, after each piece inflated and
// every 65536 codes walked) answers false. A run code is never longer than its symbols, so a
// stream's symbol count of bytes holds any valid one; they are left uninitialised, since inflate
// writes only the code's bytes, usually a small part of them.
template <typename Streams, typename Visit>
bool InflateRunCodes(const BYTE* pIn, const Streams& streams, const std::vector<SLICE>& slices,
                     std::vector<std::unique_ptr<BYTE[]>>& codes, std::vector<size_t>& lengths,
                     Visit visit, const std::function<bool(DWORD nRead)>& proceed) {
  codes.clear();
  codes.resize(streams.size());
  lengths.assign(streams.size(), 0);
  CUncompr uncompr;
  const BYTE* pData = pIn + CStreamLayout::GetTableSize(streams.size());
  for (size_t i = 0; i < streams.size(); ++i) {
    const DWORD nSize = CStreamLayout::GetStreamSize(pIn, i);
    const DWORD nExpected = streams[i].nCount;
    codes[i].reset(new BYTE[nExpected == 0 ? 1 : nExpected]);
    const DWORD nBefore = static_cast<DWORD>(pData - pIn);
    const DWORD nGot =
        proceed ? uncompr.UncompressBuffer(nSize, pData, nExpected, codes[i].get(),
                                           [&](DWORD nRead) { return proceed(nBefore + nRead); })
                : uncompr.UncompressBuffer(nSize, pData, nExpected, codes[i].get());
    if (nGot == 0 || uncompr.GetInputLeft() != 0) return false;
    pData += nSize;
    lengths[i] = nGot;

    const size_t nFirst = streams[i].nStart;
    size_t nSlice = 0;
    size_t nEnd = 0;
    // The walk takes about as long as the inflate: the share read moves on through the stream's
    // bytes in proportion to its codes.
    unsigned nCodes = 0;
    const bool bOk = CRunCode::Walk(
        codes[i].get(), nGot, nFirst, nFirst + nExpected,
        [&](size_t nPosition, BYTE nValue, size_t nCount, size_t nCode) {
          if (proceed && ++nCodes % 65536 == 0 &&
              !proceed(nBefore + static_cast<DWORD>(static_cast<double>(nSize) * nCode / nGot)))
            return false;
          visit(i, nPosition, nCount, nCode);
          if (nValue == 0) return true;
          while (nPosition >= slices[nSlice].nEnd) ++nSlice;
          return nValue <= slices[nSlice].nSteps;
        },
        &nEnd);
    if (!bOk || nEnd != nFirst + nExpected) return false;
  }
  return true;
}

}  // namespace

CEntropy::CEntropy(CWavImg* pWavImg, CQuant* pQuant) {
  FreeBuffer();
  m_pWavImg = pWavImg;
  const int nChannels = m_pWavImg->GetChannels();
  const int nSubbands = m_pWavImg->GetSubbands();
  for (int ch = 0; ch < nChannels; ++ch) m_pPlanes[ch] = pQuant->GetPlane(ch);
  // Only the precisions decide the run code, so the decoder finds the same choice in the file.
  for (int ch = 0; ch < nChannels; ++ch)
    for (int s = 0; s < nSubbands; ++s)
      m_bRunCode[ch][s] = CStreamLayout::IsRunCoded(m_pWavImg->GetPrecision(ch, s)) ? 1 : 0;
  // A decoder of run-coded streams writes the planes straight from the codes and needs no
  // symbol buffer.
  if (m_pWavImg->m_bScanRange || !IsAllRunCoded())
    m_pSymbols.resize(static_cast<size_t>(m_pWavImg->GetTotalLength()));  // all 0
  if (m_pWavImg->m_bScanRange) CollectSymbols();
}

CEntropy::~CEntropy() { FreeBuffer(); }

void CEntropy::FreeBuffer() {
  m_pSymbols.clear();
  m_pSymbols.shrink_to_fit();
  for (float**& pPlane : m_pPlanes) pPlane = nullptr;
  m_pWavImg = nullptr;
}

BOOL CEntropy::IsRunCoded(int ch, int s) const { return m_bRunCode[ch][s] ? TRUE : FALSE; }

BOOL CEntropy::IsSubbandRunCoded(int s) const {
  for (int ch = 0; ch < m_pWavImg->GetChannels(); ++ch)
    if (!m_bRunCode[ch][s]) return FALSE;
  return TRUE;
}

BOOL CEntropy::IsAllRunCoded() const {
  for (int s = 0; s < m_pWavImg->GetSubbands(); ++s)
    if (!IsSubbandRunCoded(s)) return FALSE;
  return TRUE;
}

// Buffer order: subband-major, then channel, then block; within a block the subband is one run
// of scan positions. So every (ch, s) and every subband is contiguous, and block b's run of
// subband s sits at a place known in advance: the blocks are collected in parallel.
void CEntropy::CollectSymbols() {
  const std::vector<size_t> starts = CStreamLayout::SliceStarts(*m_pWavImg);
  const int nChannels = m_pWavImg->GetChannels();
  const int nSubbands = m_pWavImg->GetSubbands();
  for (int ch = 0; ch < nChannels; ++ch) {
    CWorkers::ParallelFor(
        m_pWavImg->GetBlockCount(ch),
        [&](int b) {
          for (int s = 0; s < nSubbands; ++s) {
            const size_t nSize = static_cast<size_t>(m_pWavImg->GetSubbandSize(s));
            const float* pCoef = m_pPlanes[ch][b] + SubbandStart(s);
            BYTE* pOut = m_pSymbols.data() + starts[static_cast<size_t>(s * nChannels + ch)] +
                         static_cast<size_t>(b) * nSize;
            for (size_t i = 0; i < nSize; ++i)
              pOut[i] = static_cast<BYTE>(static_cast<int>(pCoef[i]));
          }
        },
        BlockGrain(*m_pWavImg));
  }
}

BOOL CEntropy::SymbolsWithinSteps() const {
  const std::vector<size_t> starts = CStreamLayout::SliceStarts(*m_pWavImg);
  const int nChannels = m_pWavImg->GetChannels();
  const int nSubbands = m_pWavImg->GetSubbands();
  // Each (subband, channel) slice is checked in pieces of about 1 MB by the workers.
  constexpr size_t PIECE = 1 << 20;
  struct Piece {
    size_t nStart;
    size_t nLength;
    int nSteps;
  };
  std::vector<Piece> pieces;
  for (int s = 0; s < nSubbands; ++s) {
    for (int ch = 0; ch < nChannels; ++ch) {
      const size_t nStart = starts[static_cast<size_t>(s * nChannels + ch)];
      const size_t nLength = static_cast<size_t>(m_pWavImg->GetSubbandLength(ch, s));
      for (size_t n = 0; n < nLength; n += PIECE)
        pieces.push_back({nStart + n, std::min(PIECE, nLength - n), m_pWavImg->GetPrecision(ch, s)});
    }
  }
  std::atomic<bool> bWithin{true};
  CWorkers::ParallelFor(static_cast<int>(pieces.size()), [&](int i) {
    const Piece& piece = pieces[static_cast<size_t>(i)];
    const BYTE* p = m_pSymbols.data() + piece.nStart;
    const int nSteps = piece.nSteps;
    if (std::any_of(p, p + piece.nLength, [nSteps](BYTE b) { return b > nSteps; }))
      bWithin.store(false, std::memory_order_relaxed);
  });
  return bWithin.load() ? TRUE : FALSE;
}

DWORD CEntropy::GetMaxSize() const {
  const std::vector<LETSTREAM> streams = CStreamLayout::Cut(*m_pWavImg);
  if (streams.empty()) return 0;
  // Each stream: its table entry and the most deflate can make of its symbols (the run code
  // never lengthens them). The sum is taken in 64 bits; 0 when it cannot be one 32-bit buffer.
  std::uint64_t nMax = 0;
  for (const LETSTREAM& stream : streams) nMax += 4 + CCompr::GetWorstCase(stream.nCount);
  return nMax > 0xFFFFFFFFu ? 0 : static_cast<DWORD>(nMax);
}

DWORD CEntropy::Encode(BYTE* pOut, DWORD nCapacity) {
  const std::vector<LETSTREAM> streams = CStreamLayout::Cut(*m_pWavImg);
  const DWORD nTable = static_cast<DWORD>(4 * streams.size());
  const char* pPrefix = m_pWavImg->m_nEntropySchema == ES_ONE_STEP
                            ? "Image data entropy coding error 101:\n"
                            : "Image data entropy coding error 103:\n";
  CCompr compr;
  (void)compr.SetParameters(1, 9);  // filtered strategy, level 9

  // A buffer too small even for the size table leaves no room at all; the first stream then
  // fails the compressor's capacity check and the user sees its text.
  DWORD nRemaining = nCapacity >= nTable ? nCapacity - nTable : 0;
  BYTE* pData = nCapacity >= nTable ? pOut + nTable : pOut;
  for (size_t i = 0; i < streams.size(); ++i) {
    BYTE* pStream = m_pSymbols.data() + streams[i].nStart;
    DWORD nLength = streams[i].nCount;
    if (streams[i].bRunCoded) {
      nLength = CRunCode::Encode(pStream, nLength, pStream, nLength);
      // Nothing reads the symbols behind the code again: a large image's pages go back now,
      // while the reconstruction beside this fills the image's.
      CPageBuffer::ReleasePages(pStream + nLength, streams[i].nCount - nLength);
    }
    const DWORD nSize = compr.CompressBuffer(nLength, pStream, nRemaining, pData);
    if (nSize == 0) {
      m_strMessage = pPrefix + compr.GetMessage();
      return 0;
    }
    CStreamLayout::PutStreamSize(pOut, i, nSize);
    pData += nSize;
    nRemaining -= nSize;
  }
  return static_cast<DWORD>(pData - pOut);
}

// The decoder's own path, whole: the streams read and checked as CBandDecoder reads them, then
// every block row filled.
DWORD CEntropy::Decode(const BYTE* pIn, DWORD nLength) {
  const DWORD nResult = ReadStreams(pIn, nLength);
  if (nResult == 0) return 0;
  struct ROW {
    int ch;
    int nRow;
  };
  std::vector<ROW> rows;
  for (int ch = 0; ch < m_pWavImg->GetChannels(); ++ch)
    for (int r = 0; r < m_pWavImg->GetBlocksDown(ch); ++r) rows.push_back({ch, r});
  CWorkers::ParallelFor(static_cast<int>(rows.size()), [&](int i) {
    FillBlockRow(rows[static_cast<size_t>(i)].ch, rows[static_cast<size_t>(i)].nRow);
  });
  return nResult;
}

BOOL CEntropy::InflateSymbols(const BYTE* pIn, const std::vector<LETSTREAM>& streams,
                              const std::function<bool(DWORD nRead)>& proceed) {
  {
    CUncompr uncompr;
    const BYTE* pData = pIn + CStreamLayout::GetTableSize(streams.size());
    for (size_t i = 0; i < streams.size(); ++i) {
      const DWORD nSize = CStreamLayout::GetStreamSize(pIn, i);
      const DWORD nExpected = streams[i].nCount;
      BYTE* pStream = m_pSymbols.data() + streams[i].nStart;
      const DWORD nBefore = static_cast<DWORD>(pData - pIn);
      auto inflateInto = [&](BYTE* pTo) {
        if (!proceed) return uncompr.UncompressBuffer(nSize, pData, nExpected, pTo);
        return uncompr.UncompressBuffer(nSize, pData, nExpected, pTo,
                                        [&](DWORD nRead) { return proceed(nBefore + nRead); });
      };
      DWORD nGot = 0;
      if (streams[i].bRunCoded) {
        // A run code is never longer than its symbols, so `expected` bytes hold any valid one.
        // Left uninitialised: inflate writes only the code's bytes, usually a small part of it.
        std::unique_ptr<BYTE[]> pTemp(new BYTE[nExpected == 0 ? 1 : nExpected]);
        nGot = inflateInto(pTemp.get());
        if (nGot == 0 || uncompr.GetInputLeft() != 0) return FALSE;
        nGot = CRunCode::Decode(pTemp.get(), nGot, pStream, nExpected);
      } else {
        nGot = inflateInto(pStream);
      }
      // Bytes between a zlib stream's end and the next stream are damage too.
      if (uncompr.GetInputLeft() != 0) return FALSE;
      if (nGot != nExpected) return FALSE;
      pData += nSize;
    }
  }
  // A symbol above its steps can only come from a damaged stream.
  return SymbolsWithinSteps();
}

DWORD CEntropy::ReadStreams(const BYTE* pIn, DWORD nLength,
                            const std::function<bool(double fDone)>& progress) {
  m_bStreamsRead = false;
  m_codes.clear();
  m_codeLengths.clear();
  m_firstResume.clear();
  m_resume.clear();
  const std::vector<LETSTREAM> streams = CStreamLayout::Cut(*m_pWavImg);
  if (streams.empty()) return 0;
  if (!CStreamLayout::SizesAddUp(pIn, nLength, streams.size())) return 0;
  m_sliceStarts = CStreamLayout::SliceStarts(*m_pWavImg);
  std::function<bool(DWORD)> proceed;
  if (progress)
    proceed = [&](DWORD nRead) { return progress(static_cast<double>(nRead) / nLength); };

  if (!m_pSymbols.empty()) {
    if (!InflateSymbols(pIn, streams, proceed)) return 0;
  } else {
    // The first buffer position of every block row of every slice, in buffer order, so
    // ascending: the walk meets them in this order.
    const std::vector<SLICE> slices = Slices(*m_pWavImg);
    std::vector<size_t> rowStarts;
    for (const SLICE& slice : slices) {
      m_firstResume.push_back(rowStarts.size());
      const size_t nRow = static_cast<size_t>(m_pWavImg->GetBlocksAcross(slice.ch)) * slice.nSize;
      for (size_t nPosition = slice.nStart; nPosition < slice.nEnd; nPosition += nRow)
        rowStarts.push_back(nPosition);
    }
    m_resume.resize(rowStarts.size());
    size_t t = 0;
    const bool bOk = InflateRunCodes(
        pIn, streams, slices, m_codes, m_codeLengths,
        [&](size_t i, size_t nPosition, size_t nCount, size_t nCode) {
          for (; t < rowStarts.size() && rowStarts[t] < nPosition + nCount; ++t)
            m_resume[t] = {i, nCode, nPosition};
        },
        proceed);
    if (!bOk) {
      m_codes.clear();
      m_resume.clear();
      return 0;
    }
  }
  m_scan = HilbertScan(m_pWavImg->GetBlockLog2());
  if (m_scan.size() != static_cast<size_t>(m_pWavImg->GetBlockArea())) {
    // No scan for this block side: the dequantizer keeps scan order, and so does the fill.
    m_scan.resize(static_cast<size_t>(m_pWavImg->GetBlockArea()));
    std::iota(m_scan.begin(), m_scan.end(), 0);
  }
  m_bStreamsRead = true;
  return static_cast<DWORD>(m_pWavImg->GetTotalLength());
}

// Block row nRow of channel ch is one run of buffer positions in every (subband, channel) slice.
template <typename Put>
void CEntropy::ForEachRowRun(int ch, int nRow, Put put) const {
  const int nChannels = m_pWavImg->GetChannels();
  const size_t nAcross = static_cast<size_t>(m_pWavImg->GetBlocksAcross(ch));
  for (int s = 0; s < m_pWavImg->GetSubbands(); ++s) {
    const size_t nSlice = static_cast<size_t>(s * nChannels + ch);
    const size_t nSize = static_cast<size_t>(m_pWavImg->GetSubbandSize(s));
    const size_t nRowStart = m_sliceStarts[nSlice] + static_cast<size_t>(nRow) * nAcross * nSize;
    const size_t nRowEnd = nRowStart + nAcross * nSize;
    if (!m_pSymbols.empty()) {
      const BYTE* pIn = m_pSymbols.data() + nRowStart;
      for (size_t bx = 0; bx < nAcross; ++bx)
        for (size_t i = 0; i < nSize; ++i) put(s, bx, i, size_t{1}, pIn[bx * nSize + i]);
      continue;
    }
    // The code found here may begin before the row (a zero run from the row above): the
    // symbols before the row are skipped, and the walk stops once the row is full. From then on
    // the codes follow one another, so the place in the row (block bx, index nIndex) is carried
    // along rather than divided out of every position.
    const RESUME& r = m_resume[m_firstResume[nSlice] + static_cast<size_t>(nRow)];
    size_t nDone = nRowStart;
    size_t bx = 0;
    size_t nIndex = 0;
    size_t nEnd = 0;
    (void)CRunCode::Walk(
        m_codes[r.nStream].get() + r.nCode, m_codeLengths[r.nStream] - r.nCode, r.nPosition,
        static_cast<size_t>(m_pWavImg->GetTotalLength()),
        [&](size_t nPosition, BYTE nValue, size_t nCount, size_t) {
          const size_t nTo = std::min(nPosition + nCount, nRowEnd);
          if (nTo <= nDone) return true;
          size_t nLeft = nTo - nDone;
          while (nLeft > 0) {
            const size_t nSpan = std::min(nLeft, nSize - nIndex);
            put(s, bx, nIndex, nSpan, nValue);
            nIndex += nSpan;
            if (nIndex == nSize) {
              nIndex = 0;
              ++bx;
            }
            nLeft -= nSpan;
          }
          nDone = nTo;
          return nTo < nRowEnd;
        },
        &nEnd);
  }
}

void CEntropy::FillBlockRow(int ch, int nRow) const {
  if (!m_bStreamsRead || ch < 0 || ch >= m_pWavImg->GetChannels() || nRow < 0 ||
      nRow >= m_pWavImg->GetBlocksDown(ch)) {
    return;
  }
  float* const* pBlocks = m_pPlanes[ch] + static_cast<size_t>(nRow) *
                                              static_cast<size_t>(m_pWavImg->GetBlocksAcross(ch));
  ForEachRowRun(ch, nRow, [&](int s, size_t bx, size_t nIndex, size_t nSpan, BYTE nValue) {
    std::fill_n(pBlocks[bx] + SubbandStart(s) + nIndex, nSpan, static_cast<float>(nValue));
  });
}

// Every symbol was checked against its steps by ReadStreams, so each indexes its points as the
// dequantizer's clamp would leave it.
void CEntropy::FillDequantizedBlockRow(int ch, int nRow,
                                       const std::vector<std::vector<float>>& points) const {
  if (!m_bStreamsRead || ch < 0 || ch >= m_pWavImg->GetChannels() || nRow < 0 ||
      nRow >= m_pWavImg->GetBlocksDown(ch)) {
    return;
  }
  const int nSubbands = m_pWavImg->GetSubbands();
  if (points.size() != static_cast<size_t>(m_pWavImg->GetChannels() * nSubbands)) return;
  for (int s = 0; s < nSubbands; ++s) {
    if (points[static_cast<size_t>(ch * nSubbands + s)].size() <=
        static_cast<size_t>(m_pWavImg->GetPrecision(ch, s))) {
      return;  // points of other settings
    }
  }
  float* const* pBlocks = m_pPlanes[ch] + static_cast<size_t>(nRow) *
                                              static_cast<size_t>(m_pWavImg->GetBlocksAcross(ch));
  const int* pScan = m_scan.data();
  ForEachRowRun(ch, nRow, [&](int s, size_t bx, size_t nIndex, size_t nSpan, BYTE nValue) {
    const float fValue = points[static_cast<size_t>(ch * nSubbands + s)][nValue];
    const int* pTo = pScan + SubbandStart(s) + nIndex;
    float* pBlock = pBlocks[bx];
    for (size_t k = 0; k < nSpan; ++k) pBlock[pTo[k]] = fValue;
  });
}
