// codec/CEntropy.cpp: the symbol buffer, its streams by schema, the zero-run code and the size
// table of the encoded stream.
#include "codec/CEntropy.h"

#include <zlib.h>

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
#include "codec/util/CWorkers.h"
#include "codec/Hilbert.h"
#include "platform/CPageBuffer.h"
#include "platform/MessageBox.h"

namespace {

// Longest zero run one code can carry (three-byte form, all bits set).
constexpr DWORD MAX_RUN = 4210753;

// Where the bytes of (subband s, channel ch) start in the symbol buffer: every subband before s
// over all channels, then channels 0 .. ch-1 of subband s.
std::vector<size_t> SliceStarts(const CWavImg& w) {
  const int nChannels = w.GetChannels();
  std::vector<size_t> starts(static_cast<size_t>(w.GetSubbands() * nChannels));
  size_t nStart = 0;
  for (int s = 0; s < w.GetSubbands(); ++s) {
    for (int ch = 0; ch < nChannels; ++ch) {
      starts[static_cast<size_t>(s * nChannels + ch)] = nStart;
      nStart += static_cast<size_t>(w.GetSubbandLength(ch, s));
    }
  }
  return starts;
}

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

// Walks a zero-run code, calling fn(nPosition, nValue, nCount, nCode) for each code, which starts
// at byte nCode: nCount symbols of value nValue (more than one only for zeros) from symbol
// nPosition on. Stops at the end of the
// code, or with false at a code cut off by the end of its bytes, at more symbols than nLimit
// (counted from nFirst), or when fn returns false. *pEnd receives the position after the last
// symbol.
template <typename Fn>
bool WalkRunCode(const BYTE* p, size_t nBytes, size_t nFirst, size_t nLimit, Fn fn,
                 size_t* pEnd) {
  size_t nIn = 0;
  size_t nPos = nFirst;
  while (nIn < nBytes) {
    const BYTE bFirst = p[nIn];
    const size_t x = bFirst & 63;
    const size_t nCode = nIn;
    size_t nRun = 0;
    switch (bFirst >> 6) {
      case 0:  // a literal
        if (nPos >= nLimit) return false;
        if (!fn(nPos, static_cast<BYTE>(x), size_t{1}, nIn)) return false;
        nPos += 1;
        nIn += 1;
        continue;
      case 1:
        nRun = x + 2;
        nIn += 1;
        break;
      case 2:
        if (nBytes - nIn < 2) return false;
        nRun = x + 64 * static_cast<size_t>(p[nIn + 1]) + 66;
        nIn += 2;
        break;
      default:
        if (nBytes - nIn < 3) return false;
        nRun = x + 64 * static_cast<size_t>(p[nIn + 1]) + 16384 * static_cast<size_t>(p[nIn + 2]) +
               16450;
        nIn += 3;
        break;
    }
    if (nRun > nLimit - nPos) return false;
    if (!fn(nPos, BYTE{0}, nRun, nCode)) return false;
    nPos += nRun;
  }
  *pEnd = nPos;
  return true;
}

DWORD GetSize(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
         static_cast<DWORD>(p[3]) << 24;
}

// Inflates every stream (all of them run-coded) into codes[i], lengths[i] bytes, and walks its
// code: it must stand for exactly the stream's symbols, none above the steps of its (subband,
// channel). visit(i, nPosition, nCount, nCode) sees every code of stream i on the way. False for
// any damage. A run code is never longer than its symbols, so a stream's symbol count of bytes
// holds any valid one; they are left uninitialised, since inflate writes only the code's bytes,
// usually a small part of them.
template <typename Streams, typename Visit>
bool InflateRunCodes(const BYTE* pIn, const Streams& streams, const std::vector<SLICE>& slices,
                     std::vector<std::unique_ptr<BYTE[]>>& codes, std::vector<size_t>& lengths,
                     Visit visit) {
  codes.clear();
  codes.resize(streams.size());
  lengths.assign(streams.size(), 0);
  CUncompr uncompr;
  const BYTE* pData = pIn + 4 * streams.size();
  for (size_t i = 0; i < streams.size(); ++i) {
    const DWORD nSize = GetSize(pIn + 4 * i);
    const DWORD nExpected = streams[i].nCount;
    codes[i].reset(new BYTE[nExpected == 0 ? 1 : nExpected]);
    const DWORD nGot = uncompr.UncompressBuffer(nSize, pData, nExpected, codes[i].get());
    if (nGot == 0) return false;
    pData += nSize;
    lengths[i] = nGot;

    const size_t nFirst = streams[i].nStart;
    size_t nSlice = 0;
    size_t nEnd = 0;
    const bool bOk = WalkRunCode(
        codes[i].get(), nGot, nFirst, nFirst + nExpected,
        [&](size_t nPosition, BYTE nValue, size_t nCount, size_t nCode) {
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

// The size table must fit in the input before it is read, and the sizes must add up to exactly
// what follows it, summed where they cannot wrap around.
bool SizeTableFits(const BYTE* pIn, DWORD nLength, size_t nStreams) {
  const std::uint64_t nTable = 4 * static_cast<std::uint64_t>(nStreams);
  if (nLength < nTable) return false;
  std::uint64_t nSum = 0;
  for (size_t i = 0; i < nStreams; ++i) nSum += GetSize(pIn + 4 * i);
  return nSum == nLength - nTable;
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
      m_bRunCode[ch][s] = m_pWavImg->GetPrecision(ch, s) <= 63 ? 1 : 0;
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

std::vector<CEntropy::STREAM> CEntropy::GetStreams(const CWavImg& settings) {
  // Only the precisions decide the run code, so the decoder finds the same choice in the file.
  auto runCoded = [&settings](int ch, int s) { return settings.GetPrecision(ch, s) <= 63; };
  const int nChannels = settings.GetChannels();
  const int nSubbands = settings.GetSubbands();
  std::vector<STREAM> streams;
  DWORD nStart = 0;
  switch (settings.m_nEntropySchema) {
    case ES_ONE_STEP: {
      BOOL bAll = TRUE;
      for (int ch = 0; ch < nChannels; ++ch)
        for (int s = 0; s < nSubbands; ++s) bAll = bAll && runCoded(ch, s);
      streams.push_back({0, static_cast<DWORD>(settings.GetTotalLength()), bAll});
      break;
    }
    case ES_BY_SUBBAND:
      for (int s = 0; s < nSubbands; ++s) {
        BOOL bAll = TRUE;
        for (int ch = 0; ch < nChannels; ++ch) bAll = bAll && runCoded(ch, s);
        const DWORD nCount = static_cast<DWORD>(settings.GetSubbandTotal(s));
        streams.push_back({nStart, nCount, bAll});
        nStart += nCount;
      }
      break;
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

// Buffer order: subband-major, then channel, then block; within a block the subband is one run
// of scan positions. So every (ch, s) and every subband is contiguous, and block b's run of
// subband s sits at a place known in advance: the blocks are collected in parallel.
void CEntropy::CollectSymbols() {
  const std::vector<size_t> starts = SliceStarts(*m_pWavImg);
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

void CEntropy::DistributeSymbols() {
  const std::vector<size_t> starts = SliceStarts(*m_pWavImg);
  const int nChannels = m_pWavImg->GetChannels();
  const int nSubbands = m_pWavImg->GetSubbands();
  for (int ch = 0; ch < nChannels; ++ch) {
    CWorkers::ParallelFor(
        m_pWavImg->GetBlockCount(ch),
        [&](int b) {
          for (int s = 0; s < nSubbands; ++s) {
            const size_t nSize = static_cast<size_t>(m_pWavImg->GetSubbandSize(s));
            float* pCoef = m_pPlanes[ch][b] + SubbandStart(s);
            const BYTE* pIn = m_pSymbols.data() + starts[static_cast<size_t>(s * nChannels + ch)] +
                              static_cast<size_t>(b) * nSize;
            for (size_t i = 0; i < nSize; ++i) pCoef[i] = static_cast<float>(pIn[i]);
          }
        },
        BlockGrain(*m_pWavImg));
  }
}

BOOL CEntropy::SymbolsWithinSteps() const {
  const std::vector<size_t> starts = SliceStarts(*m_pWavImg);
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
  const std::vector<STREAM> streams = GetStreams(*m_pWavImg);
  if (streams.empty()) return 0;
  // Each stream: its table entry and the most deflate can make of its symbols (the run code
  // never lengthens them). The sum is taken in 64 bits; 0 when it cannot be one 32-bit buffer.
  std::uint64_t nMax = 0;
  for (const STREAM& stream : streams) nMax += 4 + CCompr::GetWorstCase(stream.nCount);
  return nMax > 0xFFFFFFFFu ? 0 : static_cast<DWORD>(nMax);
}

DWORD CEntropy::Encode(BYTE* pOut, DWORD nCapacity) {
  const std::vector<STREAM> streams = GetStreams(*m_pWavImg);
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
      nLength = RunEncode(pStream, nLength, pStream, nLength);
      // Nothing reads the symbols behind the code again: a large image's pages go back now,
      // while the reconstruction beside this fills the image's.
      CPageBuffer::ReleasePages(pStream + nLength, streams[i].nCount - nLength);
    }
    const DWORD nSize = compr.CompressBuffer(nLength, pStream, nRemaining, pData);
    if (nSize == 0) {
      MessageBox(pPrefix + compr.GetMessage(), MB_OK);
      return 0;
    }
    PutStreamSize(pOut + 4 * i, nSize);
    pData += nSize;
    nRemaining -= nSize;
  }
  return static_cast<DWORD>(pData - pOut);
}

DWORD CEntropy::Decode(const BYTE* pIn, DWORD nLength) {
  const std::vector<STREAM> streams = GetStreams(*m_pWavImg);
  if (streams.empty()) return 0;
  if (!SizeTableFits(pIn, nLength, streams.size())) return 0;

  if (m_pSymbols.empty()) return DecodeRunCoded(pIn, streams);
  if (!InflateSymbols(pIn, streams)) return 0;
  DistributeSymbols();
  return static_cast<DWORD>(m_pWavImg->GetTotalLength());
}

BOOL CEntropy::InflateSymbols(const BYTE* pIn, const std::vector<STREAM>& streams) {
  {
    CUncompr uncompr;
    const BYTE* pData = pIn + 4 * streams.size();
    for (size_t i = 0; i < streams.size(); ++i) {
      const DWORD nSize = GetSize(pIn + 4 * i);
      const DWORD nExpected = streams[i].nCount;
      BYTE* pStream = m_pSymbols.data() + streams[i].nStart;
      DWORD nGot = 0;
      if (streams[i].bRunCoded) {
        // A run code is never longer than its symbols, so `expected` bytes hold any valid one.
        // Left uninitialised: inflate writes only the code's bytes, usually a small part of it.
        std::unique_ptr<BYTE[]> pTemp(new BYTE[nExpected == 0 ? 1 : nExpected]);
        nGot = uncompr.UncompressBuffer(nSize, pData, nExpected, pTemp.get());
        if (nGot == 0) return FALSE;
        nGot = RunDecode(pTemp.get(), nGot, pStream, nExpected);
      } else {
        nGot = uncompr.UncompressBuffer(nSize, pData, nExpected, pStream);
      }
      if (nGot != nExpected) return FALSE;
      pData += nSize;
    }
  }
  // A symbol above its steps can only come from a damaged stream.
  return SymbolsWithinSteps();
}

// Every stream run-coded: the codes are inflated and checked first (their symbol counts, and
// every symbol within the steps of its (channel, subband)), so that a damaged stream leaves the
// planes untouched; then the planes are written from the codes, zero runs as fills. The codes
// are cut at checkpoints into pieces that the workers write in parallel. The planes end up
// exactly as DistributeSymbols leaves them.
DWORD CEntropy::DecodeRunCoded(const BYTE* pIn, const std::vector<STREAM>& streams) {
  const std::vector<SLICE> slices = Slices(*m_pWavImg);
  // A place to resume writing: the code byte and the symbol position of a code's start.
  struct PIECE {
    size_t nStream;
    size_t nFrom;  // code bytes [nFrom, nTo)
    size_t nTo;
    size_t nPosition;
  };
  constexpr size_t PIECE_SYMBOLS = 1 << 18;
  std::vector<std::unique_ptr<BYTE[]>> codes;
  std::vector<size_t> lengths;
  std::vector<PIECE> pieces;
  size_t nPieceSymbols = 0;
  // A new piece starts at a stream's first code, and at a code once the current piece holds
  // enough symbols.
  const bool bOk = InflateRunCodes(
      pIn, streams, slices, codes, lengths,
      [&](size_t i, size_t nPosition, size_t nCount, size_t nCode) {
        if (pieces.empty() || pieces.back().nStream != i || nPieceSymbols >= PIECE_SYMBOLS) {
          pieces.push_back({i, nCode, 0, nPosition});
          nPieceSymbols = 0;
        }
        nPieceSymbols += nCount;
      });
  if (!bOk) return 0;
  for (size_t k = 0; k < pieces.size(); ++k) {
    const bool bLast = k + 1 == pieces.size() || pieces[k + 1].nStream != pieces[k].nStream;
    pieces[k].nTo = bLast ? lengths[pieces[k].nStream] : pieces[k + 1].nFrom;
  }

  CWorkers::ParallelFor(static_cast<int>(pieces.size()), [&](int nPiece) {
    const PIECE& piece = pieces[static_cast<size_t>(nPiece)];
    size_t nSlice = 0;
    size_t nEnd = 0;
    WalkRunCode(
        codes[piece.nStream].get() + piece.nFrom, piece.nTo - piece.nFrom, piece.nPosition,
        m_pWavImg->GetTotalLength(),
        [&](size_t nPosition, BYTE nValue, size_t nCount, size_t) {
          const float fValue = static_cast<float>(nValue);
          while (nCount > 0) {
            while (nPosition >= slices[nSlice].nEnd) ++nSlice;
            const SLICE& slice = slices[nSlice];
            const size_t nOffset = nPosition - slice.nStart;
            const size_t nBlock = nOffset / slice.nSize;
            const size_t nIndex = nOffset % slice.nSize;
            const size_t nSpan = std::min(nCount, slice.nSize - nIndex);
            std::fill_n(m_pPlanes[slice.ch][nBlock] + slice.nSubbandStart + nIndex, nSpan, fValue);
            nPosition += nSpan;
            nCount -= nSpan;
          }
          return true;
        },
        &nEnd);
  });
  return static_cast<DWORD>(m_pWavImg->GetTotalLength());
}

DWORD CEntropy::ReadStreams(const BYTE* pIn, DWORD nLength) {
  m_bStreamsRead = false;
  m_codes.clear();
  m_codeLengths.clear();
  m_firstResume.clear();
  m_resume.clear();
  const std::vector<STREAM> streams = GetStreams(*m_pWavImg);
  if (streams.empty()) return 0;
  if (!SizeTableFits(pIn, nLength, streams.size())) return 0;
  m_sliceStarts = SliceStarts(*m_pWavImg);

  if (!m_pSymbols.empty()) {
    if (!InflateSymbols(pIn, streams)) return 0;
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
    const bool bOk =
        InflateRunCodes(pIn, streams, slices, m_codes, m_codeLengths,
                        [&](size_t i, size_t nPosition, size_t nCount, size_t nCode) {
                          for (; t < rowStarts.size() && rowStarts[t] < nPosition + nCount; ++t)
                            m_resume[t] = {i, nCode, nPosition};
                        });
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
    (void)WalkRunCode(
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

void CEntropy::PutStreamSize(BYTE* p, DWORD nSize) {
  p[0] = static_cast<BYTE>(nSize);
  p[1] = static_cast<BYTE>(nSize >> 8);
  p[2] = static_cast<BYTE>(nSize >> 16);
  p[3] = static_cast<BYTE>(nSize >> 24);
}

DWORD CEntropy::RunEncode(const BYTE* pSource, DWORD nSource, BYTE* pDest, DWORD nCapacity) {
  // Every code is at most as long as the symbols it stands for, so writing never overtakes
  // reading and the code can replace its source in place.
  DWORD nIn = 0;
  DWORD nOut = 0;
  while (nIn < nSource) {
    if (pSource[nIn] != 0) {
      if (nOut >= nCapacity) return 0;
      pDest[nOut++] = pSource[nIn++];
      continue;
    }
    // Zero runs are long after thresholding: count them eight bytes at a time where possible.
    // The bytes read lie at or after nIn, which the output (at nOut <= nIn) has not reached.
    DWORD nRun = 0;
    while (nIn + nRun < nSource && nRun < MAX_RUN) {
      if (nSource - (nIn + nRun) >= 8 && MAX_RUN - nRun >= 8) {
        std::uint64_t nWord;
        std::memcpy(&nWord, pSource + nIn + nRun, sizeof(nWord));
        if (nWord == 0) {
          nRun += 8;
          continue;
        }
      }
      if (pSource[nIn + nRun] != 0) break;
      ++nRun;
    }
    nIn += nRun;
    BYTE code[3];
    DWORD nCode = 0;
    if (nRun == 1) {
      code[nCode++] = 0x00;
    } else if (nRun <= 65) {
      code[nCode++] = static_cast<BYTE>(0x40 | (nRun - 2));
    } else if (nRun <= 16449) {
      const DWORD n = nRun - 66;
      code[nCode++] = static_cast<BYTE>(0x80 | (n & 63));
      code[nCode++] = static_cast<BYTE>(n >> 6);
    } else {
      const DWORD n = nRun - 16450;
      code[nCode++] = static_cast<BYTE>(0xC0 | (n & 63));
      code[nCode++] = static_cast<BYTE>(n >> 6);
      code[nCode++] = static_cast<BYTE>(n >> 14);
    }
    if (nCapacity - nOut < nCode) return 0;
    for (DWORD i = 0; i < nCode; ++i) pDest[nOut++] = code[i];
  }
  return nOut;
}

DWORD CEntropy::RunDecode(const BYTE* pSource, DWORD nSource, BYTE* pDest, DWORD nCapacity) {
  DWORD nIn = 0;
  DWORD nOut = 0;
  while (nIn < nSource) {
    const BYTE bFirst = pSource[nIn];
    const DWORD x = bFirst & 63;
    DWORD nRun = 0;
    switch (bFirst >> 6) {
      case 0:  // a literal
        if (nOut >= nCapacity) return 0;
        pDest[nOut++] = static_cast<BYTE>(x);
        nIn += 1;
        continue;
      case 1:
        nRun = x + 2;
        nIn += 1;
        break;
      case 2:  // a code cut off by the end of the stream is damage
        if (nSource - nIn < 2) return 0;
        nRun = x + 64 * static_cast<DWORD>(pSource[nIn + 1]) + 66;
        nIn += 2;
        break;
      default:
        if (nSource - nIn < 3) return 0;
        nRun = x + 64 * static_cast<DWORD>(pSource[nIn + 1]) +
               16384 * static_cast<DWORD>(pSource[nIn + 2]) + 16450;
        nIn += 3;
        break;
    }
    if (nRun > nCapacity - nOut) return 0;
    std::fill(pDest + nOut, pDest + nOut + nRun, BYTE{0});
    nOut += nRun;
  }
  return nOut;
}

namespace {

// Counts the symbols a zero-run code stands for, fed in pieces of any size. A code cut off at
// the end of the stream leaves a partial code, which Finish reports as damage.
class RunCounter {
 public:
  void Feed(const BYTE* p, size_t n) {
    size_t i = 0;
    while (i < n) {
      if (m_nNeed == 0) {
        // One-byte codes, a literal or a run of 2 to 65 zeros, are nearly all of a stream:
        // they are summed without the state kept for longer codes.
        std::uint64_t nSymbols = m_nSymbols;
        while (i < n && p[i] < 128) {
          const BYTE b = p[i++];
          nSymbols += b < 64 ? 1 : static_cast<std::uint64_t>(b & 63) + 2;
        }
        m_nSymbols = nSymbols;
        if (i == n) return;
        const BYTE b = p[i++];
        m_x = b & 63;
        m_nKind = b >> 6;
        m_nNeed = m_nKind - 1;
        m_nGot = 0;
        continue;
      }
      m_extra[m_nGot++] = p[i++];
      if (--m_nNeed == 0) {
        m_nSymbols += m_nKind == 2
                          ? m_x + 64 * std::uint64_t{m_extra[0]} + 66
                          : m_x + 64 * std::uint64_t{m_extra[0]} + 16384 * std::uint64_t{m_extra[1]} +
                                16450;
      }
    }
  }
  bool Complete() const { return m_nNeed == 0; }
  std::uint64_t Symbols() const { return m_nSymbols; }

 private:
  std::uint64_t m_nSymbols = 0;
  std::uint64_t m_x = 0;
  int m_nNeed = 0;
  int m_nKind = 0;
  int m_nGot = 0;
  BYTE m_extra[2] = {};
};

// Inflates one zlib stream of nSize bytes into a small window, stopping as soon as it gives
// more than nExpected bytes. TRUE when it ends within its bytes and, run-decoded where it is
// run-coded, stands for exactly nExpected symbols.
BOOL CheckOneStream(const BYTE* pData, DWORD nSize, DWORD nExpected, BOOL bRunCoded) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return FALSE;
  zs.next_in = const_cast<Bytef*>(pData);
  zs.avail_in = nSize;
  BYTE window[1 << 16];
  std::uint64_t nOut = 0;
  RunCounter counter;
  int nResult = Z_OK;
  while (nResult == Z_OK) {
    zs.next_out = window;
    zs.avail_out = sizeof(window);
    nResult = inflate(&zs, Z_NO_FLUSH);
    const size_t nGot = sizeof(window) - zs.avail_out;
    nOut += nGot;
    if (bRunCoded) counter.Feed(window, nGot);
    // The decoder gives a stream exactly nExpected bytes of room, run-coded or not.
    if (nOut > nExpected || counter.Symbols() > nExpected) break;
    // With fresh output room every round, Z_BUF_ERROR means the input ended inside the stream.
  }
  inflateEnd(&zs);
  if (nResult != Z_STREAM_END || nOut > nExpected) return FALSE;
  if (!bRunCoded) return nOut == nExpected ? TRUE : FALSE;
  return counter.Complete() && counter.Symbols() == nExpected ? TRUE : FALSE;
}

}  // namespace

BOOL CEntropy::CheckStream(const CWavImg& settings, const BYTE* pIn, DWORD nLength) {
  const std::vector<STREAM> streams = GetStreams(settings);
  if (streams.empty()) return FALSE;
  if (!SizeTableFits(pIn, nLength, streams.size())) return FALSE;
  const BYTE* pData = pIn + 4 * streams.size();
  for (size_t i = 0; i < streams.size(); ++i) {
    const DWORD nSize = GetSize(pIn + 4 * i);
    if (!CheckOneStream(pData, nSize, streams[i].nCount, streams[i].bRunCoded)) return FALSE;
    pData += nSize;
  }
  return TRUE;
}
