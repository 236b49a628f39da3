// codec/dec/CReducedDecoder.cpp: the low subbands' symbols, blocks transformed back to a reduced
// side, area averages, and the codec's own colour back-conversion.
#include "codec/dec/CReducedDecoder.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codec/CCoef.h"
#include "codec/CLetFH.h"
#include "codec/CQuant.h"
#include "codec/coef/CBlockTransform.h"
#include "codec/coef/WaveletTaps.h"
#include "codec/dsp/PixelRows.h"
#include "codec/dsp/WaveletLanes.h"
#include "codec/format/CLetHeader.h"
#include "codec/format/CRunCode.h"
#include "codec/format/CStreamLayout.h"
#include "codec/format/Hilbert.h"
#include "codec/util/CWorkers.h"

namespace {

int Log2(int n) {
  int nLog = 0;
  while ((1 << nLog) < n) ++nLog;
  return nLog;
}

// Makes symbols hold at least nEnd places, the new ones 0. The buffer grows only as far as a
// stream's data really reaches, so a header claiming a large image over a short stream never
// makes it large.
void Reach(std::vector<BYTE>& symbols, size_t nEnd) {
  if (symbols.size() < nEnd) symbols.resize(nEnd);
}

// The zero-run code read as it is inflated: a code may be cut between two pieces, and is then
// carried into the next. Writes the symbols from position nStart of symbols on and stops once
// nNeed are there.
class PrefixRunDecoder {
 public:
  PrefixRunDecoder(std::vector<BYTE>& symbols, size_t nStart, size_t nNeed)
      : m_symbols(symbols), m_nPos(nStart), m_nEnd(nStart + nNeed) {}
  bool Done() const { return m_nPos >= m_nEnd; }
  size_t GetPosition() const { return m_nPos; }
  void Feed(const BYTE* p, size_t n) {
    m_piece.assign(m_carry.begin(), m_carry.end());
    m_piece.insert(m_piece.end(), p, p + n);
    size_t nNext = 0;
    CRunCode::Parse(
        m_piece.data(), m_piece.size(),
        [this](BYTE nValue, size_t nCount, size_t) {
          const size_t nTo = m_nPos + std::min(nCount, m_nEnd - m_nPos);
          Reach(m_symbols, nTo);
          if (nCount == 1) m_symbols[m_nPos] = nValue;
          m_nPos = nTo;
          return !Done();
        },
        &nNext);
    m_carry.assign(m_piece.begin() + static_cast<std::ptrdiff_t>(nNext), m_piece.end());
  }

 private:
  std::vector<BYTE>& m_symbols;
  size_t m_nPos;
  size_t m_nEnd;
  std::vector<BYTE> m_piece;
  std::vector<BYTE> m_carry;  // a code cut off at the end of the last piece
};

enum class EInflate { ok, damaged, stopped };

// Inflates the zlib stream of nSize bytes at pData until its first nNeed symbols are in symbols
// from position nStart on, run-decoded where the stream is run-coded; the rest of the stream is
// left as it is. damaged when it is damaged or ends before; stopped when proceed, told the
// buffer position reached after each window of inflated bytes, answered false.
EInflate InflatePrefix(const BYTE* pData, DWORD nSize, bool bRunCoded, std::vector<BYTE>& symbols,
                       size_t nStart, size_t nNeed, const std::function<bool(size_t)>& proceed) {
  if (nNeed == 0) return EInflate::ok;
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return EInflate::damaged;
  zs.next_in = const_cast<Bytef*>(pData);
  zs.avail_in = nSize;
  PrefixRunDecoder decoder(symbols, nStart, nNeed);
  size_t nDone = 0;
  BYTE window[1 << 14];
  int nResult = Z_OK;
  bool bStopped = false;
  while (nResult == Z_OK && nDone < nNeed && !(bRunCoded && decoder.Done())) {
    zs.next_out = window;
    zs.avail_out =
        static_cast<uInt>(bRunCoded ? sizeof(window) : std::min(sizeof(window), nNeed - nDone));
    nResult = inflate(&zs, Z_NO_FLUSH);
    if (nResult != Z_OK && nResult != Z_STREAM_END) break;
    const size_t nGot = static_cast<size_t>(zs.next_out - window);
    if (bRunCoded) {
      decoder.Feed(window, nGot);
    } else {
      Reach(symbols, nStart + nDone + nGot);
      std::memcpy(symbols.data() + nStart + nDone, window, nGot);
      nDone += nGot;
    }
    if (!proceed(bRunCoded ? decoder.GetPosition() : nStart + nDone)) {
      bStopped = true;
      break;
    }
  }
  inflateEnd(&zs);
  if (bStopped) return EInflate::stopped;
  return (bRunCoded ? decoder.Done() : nDone == nNeed) ? EInflate::ok : EInflate::damaged;
}

// Transposes an n x n block of side nStride into pTo (side n).
void Transpose(const float* pFrom, int nStride, int n, float* pTo) {
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) pTo[x * n + y] = pFrom[y * nStride + x];
}

}  // namespace

CReducedDecoder::CReducedDecoder(const CWavImg& settings, const BYTE* pStream, DWORD nLength)
    : m_settings(settings), m_pStream(pStream), m_nLength(nLength) {}

BOOL CReducedDecoder::ReadFile(const BYTE* pFile, std::size_t nSize, CWavImg& settings,
                               const BYTE** ppStream, DWORD* pLength) {
  CLetFH header;
  if (nSize < CLetFH::FIXED_SIZE || !header.LoadFixed(pFile)) return FALSE;
  if (nSize < static_cast<std::size_t>(header.GetSize())) return FALSE;
  header.LoadTables(pFile + CLetFH::FIXED_SIZE);
  for (int i = 0; i < header.GetRangeEntries(); ++i)
    if (!std::isfinite(header.m_fRangeMin[i]) || !std::isfinite(header.m_fRangeMax[i]))
      return FALSE;
  if (nSize - static_cast<std::size_t>(header.GetSize()) < header.m_dwDataSize) return FALSE;
  CLetHeader::ToSettings(header, settings);
  if (!settings.IsRunnable()) return FALSE;
  *ppStream = pFile + header.GetSize();
  *pLength = header.m_dwDataSize;
  return TRUE;
}

bool CReducedDecoder::IsReducedScale(int nScale) {
  return nScale >= 2 && nScale <= 32 && (nScale & (nScale - 1)) == 0;
}

CSize CReducedDecoder::GetReducedSize(const CWavImg& settings, int nScale) {
  return CSize((settings.m_nWidth + nScale - 1) / nScale,
               (settings.m_nHeight + nScale - 1) / nScale);
}

std::vector<CReducedDecoder::CHANNEL> CReducedDecoder::PlanChannels(int nScale) const {
  const CWavImg& s = m_settings;
  const int B = s.m_nBlockSize;
  const int L = s.GetBlockLog2();
  // The separable transform stops after its levels: below that side a block's top-left corner
  // is a piece of its coarsest low-pass image, not all of it. The pyramid goes down to one sample.
  const int nLevels = s.m_nWavelet == WT_NONSTD_HAAR ? L : std::clamp(s.m_nLevels, 0, L);
  std::vector<CHANNEL> plan;
  for (int ch = 0; ch < s.GetChannels(); ++ch) {
    const int nHs = ch != 0 && s.m_nSampleMode != SM_H1V1 ? 2 : 1;
    const int nVs = ch != 0 && s.m_nSampleMode == SM_H2V2 ? 2 : 1;
    const int nScaleX = nScale / nHs;  // the plane's own reduction on each axis
    const int nScaleY = nScale / nVs;
    const int nDown = std::min({nScaleX, nScaleY, 1 << nLevels});
    CHANNEL c;
    c.nSide = B / nDown;
    c.nSubbands = Log2(c.nSide) + 1;
    c.nBoxX = nScaleX / nDown;
    c.nBoxY = nScaleY / nDown;
    c.nValidX = (s.GetPlaneWidth(ch) + nDown - 1) / nDown;
    c.nValidY = (s.GetPlaneHeight(ch) + nDown - 1) / nDown;
    plan.push_back(c);
  }
  return plan;
}

namespace {

// The share of a reduced picture's work spent reading its symbols, before any block is
// transformed: at 1/8, most of it; at 1/2 about half.
constexpr double READ_SHARE = 0.5;

}  // namespace

bool CReducedDecoder::Proceed(double fDone) {
  m_bCancelled = m_progressHook && !m_progressHook(std::min(1.0, fDone));
  return !m_bCancelled;
}

BOOL CReducedDecoder::ReadSymbols(const std::vector<CHANNEL>& plan, std::vector<BYTE>& symbols) {
  const CWavImg& s = m_settings;
  const int nChannels = s.GetChannels();
  int nSubbands = 0;
  for (const CHANNEL& c : plan) nSubbands = std::max(nSubbands, c.nSubbands);
  // Where every (subband, channel) starts; the buffer ends after the last subband used.
  const std::vector<size_t> starts = CStreamLayout::SliceStarts(s);
  const size_t nEnd = nSubbands < s.GetSubbands()
                          ? starts[static_cast<size_t>(nSubbands * nChannels)]
                          : static_cast<size_t>(s.GetTotalLength());
  symbols.clear();

  const std::vector<LETSTREAM> streams = CStreamLayout::Cut(s);
  if (streams.empty() || !CStreamLayout::SizesAddUp(m_pStream, m_nLength, streams.size()))
    return FALSE;
  const BYTE* pData = m_pStream + CStreamLayout::GetTableSize(streams.size());
  // The streams hold the buffer in order, so the position reached is the share read.
  const auto proceed = [&](size_t nPosition) {
    return Proceed(READ_SHARE * static_cast<double>(nPosition) / static_cast<double>(nEnd));
  };
  for (size_t i = 0; i < streams.size(); ++i) {
    const DWORD nSize = CStreamLayout::GetStreamSize(m_pStream, i);
    const LETSTREAM& stream = streams[i];
    size_t nNeed = stream.nStart < nEnd ? std::min<size_t>(stream.nCount, nEnd - stream.nStart) : 0;
    // One stream per (subband, channel): a channel's higher subbands are left alone too.
    if (s.m_nEntropySchema == ES_BY_SUBBAND_SPACE &&
        static_cast<int>(i) / nChannels >= plan[i % static_cast<size_t>(nChannels)].nSubbands)
      nNeed = 0;
    if (InflatePrefix(pData, nSize, stream.bRunCoded != FALSE, symbols, stream.nStart, nNeed,
                      proceed) != EInflate::ok)
      return FALSE;
    pData += nSize;
  }
  Reach(symbols, nEnd);  // the streams left alone, as zeros
  // A symbol above its steps can only come from a damaged stream.
  for (int sb = 0; sb < nSubbands; ++sb)
    for (int ch = 0; ch < nChannels; ++ch) {
      if (sb >= plan[static_cast<size_t>(ch)].nSubbands) continue;
      const BYTE* p = symbols.data() + starts[static_cast<size_t>(sb * nChannels + ch)];
      const int nSteps = s.GetPrecision(ch, sb);
      if (std::any_of(p, p + s.GetSubbandLength(ch, sb), [nSteps](BYTE b) { return b > nSteps; }))
        return FALSE;
    }
  return TRUE;
}

bool CReducedDecoder::ReducedPlane(int ch, const CHANNEL& c, const std::vector<BYTE>& symbols,
                                   const std::vector<std::vector<float>>& points, double fBase,
                                   double fSpan, std::vector<float>& plane) {
  const CWavImg& s = m_settings;
  const int B = s.m_nBlockSize;
  const int L = s.GetBlockLog2();
  const int r = c.nSide;
  const int nChannels = s.GetChannels();
  const int nAcross = s.GetBlocksAcross(ch);
  const int nBlocks = s.GetBlockCount(ch);
  const int nWidth = nAcross * r;

  // Scan position p < r x r lies in the block's top-left r x r square: its place there.
  const std::vector<int> scan = HilbertScan(L);
  std::vector<int> place(static_cast<size_t>(r) * r);
  for (size_t p = 0; p < place.size(); ++p) place[p] = scan[p] / B * r + scan[p] % B;
  // Per subband: where its symbols of this channel start.
  const std::vector<size_t> starts = CStreamLayout::SliceStarts(s);
  std::vector<size_t> sliceStart(static_cast<size_t>(c.nSubbands));
  for (int sb = 0; sb < c.nSubbands; ++sb)
    sliceStart[static_cast<size_t>(sb)] = starts[static_cast<size_t>(sb * nChannels + ch)];

  CBlockTransform taps(&s);
  taps.SetWavelet(s.m_nWavelet);
  const dsp::WaveletTaps t = taps.GetWaveletTaps();
  const dsp::WaveletLaneKernels& kernels = dsp::GetWaveletLaneKernels();
  const bool bPyramid = s.m_nWavelet == WT_NONSTD_HAAR;
  const int nLevels = bPyramid ? L : std::clamp(s.m_nLevels, 0, L);
  // The separable transform's levels that lie inside the reduced block, and the scale that turns
  // its low-pass samples back into pixel values (the forward transform divides by the root of
  // the side and each low pass gains the root of 2).
  const int nSteps = nLevels - (L - Log2(r));
  const float fRoot = static_cast<float>(std::sqrt(static_cast<double>(r)));

  plane.assign(static_cast<size_t>(nWidth) * (s.GetBlocksDown(ch) * r), 0.0f);
  auto reduceBlock = [&](int b) {
    std::vector<float> block(static_cast<size_t>(r) * r);
    std::vector<float> turned(block.size());
    std::vector<float> scratch(static_cast<size_t>(r + MAX_TAPS) * r);
    for (int sb = 0, p = 0; sb < c.nSubbands; ++sb) {
      const int nSize = s.GetSubbandSize(sb);
      const BYTE* pIn =
          symbols.data() + sliceStart[static_cast<size_t>(sb)] + static_cast<size_t>(b) * nSize;
      const std::vector<float>& pts = points[static_cast<size_t>(ch * s.GetSubbands() + sb)];
      for (int i = 0; i < nSize; ++i, ++p)
        block[static_cast<size_t>(place[static_cast<size_t>(p)])] = pts[pIn[i]];
    }
    if (bPyramid) {
      for (int n = 2; n <= r; n *= 2) {
        kernels.pSynthesis(block.data(), static_cast<std::size_t>(r), n, n, t, scratch.data());
        Transpose(block.data(), r, n, turned.data());
        kernels.pSynthesis(turned.data(), static_cast<std::size_t>(n), n, n, t, scratch.data());
        for (int y = 0; y < n; ++y)
          for (int x = 0; x < n; ++x) block[y * r + x] = turned[x * n + y];
      }
      const float fSide = static_cast<float>(r);
      for (float& f : block) f = f * fSide;
    } else {
      kernels.pInverse(block.data(), static_cast<std::size_t>(r), r, r, nSteps, fRoot, t,
                       scratch.data());
      Transpose(block.data(), r, r, turned.data());
      kernels.pInverse(turned.data(), static_cast<std::size_t>(r), r, r, nSteps, fRoot, t,
                       scratch.data());
      Transpose(turned.data(), r, r, block.data());
    }
    const int bx = b % nAcross;
    const int by = b / nAcross;
    for (int y = 0; y < r; ++y)
      std::memcpy(plane.data() + (static_cast<size_t>(by) * r + y) * nWidth + bx * r,
                  block.data() + static_cast<size_t>(y) * r, sizeof(float) * r);
  };
  // Whole block rows at a time, some 65536 samples (a few milliseconds of work), so that a stop
  // is seen soon while every worker still has plenty to do; each block is its own, so the
  // pieces give the same samples as one loop.
  const int nDown = s.GetBlocksDown(ch);
  const int nRowsAtOnce = std::max(1, (1 << 16) / (r * r * nAcross));
  for (int by = 0; by < nDown; by += nRowsAtOnce) {
    const int nFirst = by * nAcross;
    const int nCount = std::min(nBlocks, (by + nRowsAtOnce) * nAcross) - nFirst;
    CWorkers::ParallelFor(
        nCount, [&](int i) { reduceBlock(nFirst + i); }, std::max(1, 1024 / (r * r)));
    if (!Proceed(fBase + fSpan * std::min(nDown, by + nRowsAtOnce) / nDown)) return false;
  }

  // A Daubechies low pass is centred right of the pair it averages (Haar's exactly on it): after
  // the levels that made the reduced side, a sample stands for an area shifted by fShift of a
  // sample to the right and down. Interpolating back towards the previous sample centres it on
  // its area again, where the full decode's area average is.
  if (!bPyramid && r < B) {
    double fSum = 0.0;
    double fMoment = 0.0;
    for (int j = 0; j < t.L; ++j) {
      fSum += t.pLow[j];
      fMoment += j * static_cast<double>(t.pLow[j]);
    }
    // Each level that made the reduced side shifts by the same part of its own sample, as long as
    // its line is longer than the filter; a shorter one wraps the filter around the whole line,
    // which then weighs every sample alike.
    double fPixels = 0.0;
    for (int n = B, nStep = 1; n > r; n /= 2, nStep *= 2)
      if (n > t.L) fPixels += (fMoment / fSum - 0.5) * nStep;
    const float fShift = static_cast<float>(fPixels / static_cast<double>(B / r));
    if (fShift > 0.0f) {
      const int nHeight = s.GetBlocksDown(ch) * r;
      CWorkers::ParallelFor(nHeight, [&](int y) {
        float* pRow = plane.data() + static_cast<size_t>(y) * nWidth;
        for (int x = nWidth - 1; x > 0; --x) pRow[x] = pRow[x] + fShift * (pRow[x - 1] - pRow[x]);
      });
      for (int y = nHeight - 1; y > 0; --y) {
        float* pRow = plane.data() + static_cast<size_t>(y) * nWidth;
        const float* pAbove = pRow - nWidth;
        for (int x = 0; x < nWidth; ++x) pRow[x] = pRow[x] + fShift * (pAbove[x] - pRow[x]);
      }
    }
  }
  return true;
}

BOOL CReducedDecoder::Read(int nScale) {
  m_nReadScale = 0;
  m_symbols.clear();
  m_bCancelled = false;
  const CWavImg& s = m_settings;
  if (!IsReducedScale(nScale) || !s.IsRunnable() || s.m_bScanRange) return FALSE;
  if (HilbertScan(s.GetBlockLog2()).size() != static_cast<size_t>(s.GetBlockArea())) return FALSE;
  m_plan = PlanChannels(nScale);
  if (!ReadSymbols(m_plan, m_symbols)) return FALSE;
  m_nReadScale = nScale;
  return TRUE;
}

BOOL CReducedDecoder::Decode(int nScale, CDib* pDib) {
  const CWavImg& s = m_settings;
  if (!IsReducedScale(nScale) || !pDib || !s.IsRunnable() || s.m_bScanRange) return FALSE;
  const CSize size = GetReducedSize(s, nScale);
  const int nChannels = s.GetChannels();
  if (pDib->GetImageSize() != size || pDib->GetBitCount() != (nChannels == 3 ? 24 : 8))
    return FALSE;
  m_bCancelled = false;
  if (m_nReadScale != nScale && !Read(nScale)) return FALSE;
  const std::vector<CHANNEL>& plan = m_plan;
  const std::vector<BYTE>& symbols = m_symbols;
  CWavImg settings(s);
  CCoef noPlanes(nullptr, nullptr);
  const std::vector<std::vector<float>> points =
      CQuant(&settings, &noPlanes).GetReconstructionPoints();

  // Each channel reduced to the picture's size by area averages over its reduced blocks. The
  // channels' shares of the work follow their reduced samples.
  std::vector<double> samples(static_cast<size_t>(nChannels));
  double fAll = 0.0;
  for (int ch = 0; ch < nChannels; ++ch) {
    const int nSide = plan[static_cast<size_t>(ch)].nSide;
    samples[static_cast<size_t>(ch)] = static_cast<double>(s.GetBlockCount(ch)) * nSide * nSide;
    fAll += samples[static_cast<size_t>(ch)];
  }
  std::vector<std::vector<float>> out(static_cast<size_t>(nChannels));
  std::vector<float> plane;
  double fDone = READ_SHARE;
  for (int ch = 0; ch < nChannels; ++ch) {
    const CHANNEL& c = plan[static_cast<size_t>(ch)];
    const double fSpan = (1.0 - READ_SHARE) * samples[static_cast<size_t>(ch)] / fAll;
    if (!ReducedPlane(ch, c, symbols, points, fDone, fSpan, plane)) return FALSE;
    fDone += fSpan;
    const int nWidth = s.GetBlocksAcross(ch) * c.nSide;
    std::vector<float>& dest = out[static_cast<size_t>(ch)];
    dest.resize(static_cast<size_t>(size.cx) * size.cy);
    CWorkers::ParallelFor(size.cy, [&](int y) {
      const int y0 = y * c.nBoxY;
      const int y1 = std::min(y0 + c.nBoxY, c.nValidY);
      for (int x = 0; x < size.cx; ++x) {
        const int x0 = x * c.nBoxX;
        const int x1 = std::min(x0 + c.nBoxX, c.nValidX);
        double fSum = 0.0;
        for (int v = y0; v < y1; ++v)
          for (int u = x0; u < x1; ++u) fSum += plane[static_cast<size_t>(v) * nWidth + u];
        dest[static_cast<size_t>(y) * size.cx + x] =
            static_cast<float>(fSum / static_cast<double>((y1 - y0) * (x1 - x0)));
      }
    });
  }
  // Rows of the image run bottom-up.
  const dsp::PixelRowKernels& rows = dsp::GetPixelRowKernels();
  for (int y = 0; y < size.cy; ++y) {
    BYTE* pRow = pDib->GetBits() + static_cast<size_t>(size.cy - 1 - y) * pDib->GetStride();
    const size_t nAt = static_cast<size_t>(y) * size.cx;
    if (nChannels == 3)
      rows.pStoreColor(out[0].data() + nAt, out[1].data() + nAt, out[2].data() + nAt, pRow,
                       size.cx);
    else
      rows.pStoreGray(out[0].data() + nAt, pRow, size.cx);
  }
  return TRUE;
}
