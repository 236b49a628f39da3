// codec/enc/CScanPlanes.cpp: the transform kept for a search, candidate streams and their files.
#include "codec/enc/CScanPlanes.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "codec/CCoef.h"
#include "codec/CCompr.h"
#include "codec/CLetFH.h"
#include "codec/CQuant.h"
#include "codec/coef/CKeepThreshold.h"
#include "codec/deflate/CDeflate.h"
#include "codec/enc/CRdQuantizer.h"
#include "codec/enc/CStillWanted.h"
#include "codec/format/CLetHeader.h"
#include "codec/format/CRunCode.h"
#include "codec/format/CStreamLayout.h"
#include "codec/format/Hilbert.h"
#include "codec/util/CWorkers.h"
#include "platform/CMemFile.h"

namespace {

// Sum of the squared weights with which a plane's error reaches the red, green and blue bytes
// (the decoder's colour back-conversion); grey images have one plane of weight 1.
constexpr double COLOR_WEIGHT[3] = {3.0, 1.771 * 1.771 + 0.3456 * 0.3456,
                                    0.7145 * 0.7145 + 1.4022 * 1.4022};

// Deflates as CCompr does with the filtered strategy at level 9 (zlib wrapper, window 15,
// memory level 9). The symbols shrink many times over: room for an eighth of them is tried
// first, and the worst case only for a stream that does not fit, rather than reserving the worst
// case for every stream at once. Returns the packed size; 0 on failure or when proceed said no.
DWORD Deflate(const BYTE* pSource, DWORD nSource, std::vector<BYTE>& dest,
              const std::function<bool()>& proceed) {
  if (!proceed()) return 0;
  CDeflate deflate;
  dest.resize(static_cast<std::size_t>(nSource / 8) + 4096);
  DWORD nPacked = deflate.Compress(pSource, nSource, dest.data(), static_cast<DWORD>(dest.size()));
  if (nPacked == 0) {
    dest.resize(static_cast<std::size_t>(CCompr::GetWorstCase(nSource)));
    nPacked = deflate.Compress(pSource, nSource, dest.data(), static_cast<DWORD>(dest.size()));
  }
  dest.resize(nPacked);
  dest.shrink_to_fit();
  return nPacked;
}

// Deflates with zlib's run-length strategy at level 9 (zlib wrapper, window 15, memory level 9):
// only matches at distance 1, the runs of one byte, with zlib's blocks and Huffman codes. The
// symbol streams are noise-like, so matches further back buy little and their codes spoil the
// statistics of the literals: this is smaller than the filtered strategy on every stream tried,
// and linear in time. Any inflate reads it. Returns the packed size; 0 on failure or when proceed
// said no.
DWORD DeflateRuns(const BYTE* pSource, DWORD nSource, std::vector<BYTE>& dest,
                  const std::function<bool()>& proceed) {
  if (!proceed()) return 0;
  z_stream zs{};
  if (deflateInit2(&zs, 9, Z_DEFLATED, 15, 9, Z_RLE) != Z_OK) return 0;
  dest.resize(deflateBound(&zs, nSource));
  zs.next_in = const_cast<BYTE*>(pSource);
  zs.avail_in = nSource;
  zs.next_out = dest.data();
  zs.avail_out = static_cast<uInt>(dest.size());
  const int nResult = deflate(&zs, Z_FINISH);
  const DWORD nPacked = nResult == Z_STREAM_END ? static_cast<DWORD>(zs.total_out) : 0;
  deflateEnd(&zs);
  dest.resize(nPacked);
  dest.shrink_to_fit();
  return nPacked;
}

}  // namespace

CScanPlanes::CScanPlanes(const CWavImg& settings) : m_settings(settings) {
  m_settings.m_bScanRange = 1;
  m_settings.m_nLevels = 4;
}

bool CScanPlanes::Load(const CDib& image, const float* pKeep) {
  CWavImg& st = m_settings;
  // Every precision at one step, so the settings are runnable before the grids are chosen.
  std::memset(st.m_Precision, 1, sizeof(st.m_Precision));
  for (int ch = 0; ch < MAX_CHANNELS; ++ch) st.m_fKeep[ch] = 100.0f;
  if (!st.IsRunnable() || image.GetImageSize() != CSize(st.m_nWidth, st.m_nHeight)) return false;

  // The coefficient stage only reads the image it loads.
  CCoef coef(&st, const_cast<CDib*>(&image));
  if (!coef.HasPlanes()) return false;
  coef.Forward();
  if (pKeep) {
    for (int ch = 0; ch < st.GetChannels(); ++ch)
      if (pKeep[ch] < 100.0f) coef.Threshold(ch, pKeep[ch]);
  }

  const int C = st.GetChannels();
  const int n = st.GetSubbands();
  const std::vector<int> scan = HilbertScan(st.GetBlockLog2());
  m_offsets = CStreamLayout::SliceStarts(st);
  const std::size_t nPos = static_cast<std::size_t>(st.GetTotalLength());
  m_values.reset(new float[nPos]);
  m_nValues = nPos;
  m_fBandMin.assign(static_cast<std::size_t>(C * n), 0.0f);
  m_fBandMax.assign(static_cast<std::size_t>(C * n), 0.0f);
  m_fMaxMagnitude = 0.0f;

  // A channel at a time, its planes freed once copied: the peak is the planes and one channel's
  // copy rather than both in full.
  for (int ch = 0; ch < C; ++ch) {
    CWorkers::ParallelFor(n, [&](int s) {
      const int i = ch * n + s;
      const int nSize = st.GetSubbandSize(s);
      const int nFirst = SubbandStart(s);
      float* pOut = m_values.get() + SegmentStart(ch, s);
      float fMin = 0.0f;
      float fMax = 0.0f;
      float** pPlane = coef.GetPlane(ch);
      for (int b = 0; b < st.GetBlockCount(ch); ++b) {
        const float* pBlock = pPlane[b];
        for (int p = 0; p < nSize; ++p) {
          const float v = pBlock[scan[static_cast<std::size_t>(nFirst + p)]];
          fMin = std::min(fMin, v);
          fMax = std::max(fMax, v);
          *pOut++ = v;
        }
      }
      m_fBandMin[static_cast<std::size_t>(i)] = fMin;
      m_fBandMax[static_cast<std::size_t>(i)] = fMax;
    });
    coef.FreePlane(ch);
  }
  for (std::size_t i = 0; i < m_fBandMin.size(); ++i)
    m_fMaxMagnitude = std::max({m_fMaxMagnitude, -m_fBandMin[i], m_fBandMax[i]});

  // The inverse transform scales by B, so a coefficient's squared error becomes B^2 in the
  // plane; a subsampled chroma sample stands for two or four pixels.
  const double fArea = static_cast<double>(st.GetBlockArea());
  for (int ch = 0; ch < C; ++ch) {
    double fShare = 1.0;
    if (ch > 0 && st.m_nSampleMode == SM_H2V1) fShare = 2.0;
    if (ch > 0 && st.m_nSampleMode == SM_H2V2) fShare = 4.0;
    m_fPixelWeight[ch] = fArea * fShare * (C == 3 ? COLOR_WEIGHT[ch] : 1.0);
  }
  return true;
}

std::vector<ZEROGRID> CScanPlanes::MakeStepGrids(double fPixelStep, double fChromaRatio,
                                                 double fFinest, int nMaxSteps,
                                                 const std::vector<double>* pScales) const {
  const int C = GetChannels();
  const int n = m_settings.GetSubbands();
  const double fStep = fPixelStep / m_settings.m_nBlockSize;
  std::vector<ZEROGRID> grids(static_cast<std::size_t>(C * n));
  for (int ch = 0; ch < C; ++ch)
    for (int s = 0; s < n; ++s) {
      const std::size_t i = static_cast<std::size_t>(ch * n + s);
      double d = ch == 0 ? fStep : fStep * fChromaRatio;
      if (s == n - 1) d *= fFinest;
      if (pScales) d *= (*pScales)[i];
      grids[i] = CZeroGrid::Fit(CZeroGrid::RoundStep(d), m_fBandMin[i], m_fBandMax[i], nMaxSteps);
    }
  if (C == 3) {
    for (int s = 0; s < n; ++s) {
      std::vector<ZEROGRID*> chroma = {&grids[static_cast<std::size_t>(n + s)],
                                       &grids[static_cast<std::size_t>(2 * n + s)]};
      CZeroGrid::ShareSteps(chroma);
    }
  }
  return grids;
}

std::vector<ZEROGRID> CScanPlanes::MakePrecisionGrids(const CWavImg& precisions) const {
  const int C = GetChannels();
  const int n = m_settings.GetSubbands();
  std::vector<ZEROGRID> grids(static_cast<std::size_t>(C * n));
  for (int ch = 0; ch < C; ++ch)
    for (int s = 0; s < n; ++s) {
      const std::size_t i = static_cast<std::size_t>(ch * n + s);
      grids[i] = CZeroGrid::FitSteps(precisions.GetPrecision(ch, s), m_fBandMin[i], m_fBandMax[i]);
    }
  return grids;
}

float CScanPlanes::KeepThreshold(int ch, float fKeep) const {
  if (fKeep >= 100.0f) return -1.0f;
  // The channel's subbands, cut into pieces the workers count in parallel.
  constexpr std::size_t PIECE = std::size_t{1} << 16;
  std::vector<CKeepThreshold::SPAN> spans;
  std::size_t nCount = 0;
  for (int s = 0; s < m_settings.GetSubbands(); ++s) {
    const float* p = m_values.get() + SegmentStart(ch, s);
    const std::size_t nLength = static_cast<std::size_t>(m_settings.GetSubbandLength(ch, s));
    for (std::size_t k = 0; k < nLength; k += PIECE)
      spans.push_back({p + k, std::min(PIECE, nLength - k)});
    nCount += nLength;
  }
  if (nCount == 0) return -1.0f;
  if (fKeep <= 0.0f) return CCoef::THRESHOLD_CLEAR_ALL;
  return CKeepThreshold::Select(spans, CKeepThreshold::KeepIndex(nCount, fKeep));
}

double CScanPlanes::ClampError(int ch, int s, float fMagnitude) const {
  const std::size_t i = static_cast<std::size_t>(ch * m_settings.GetSubbands() + s);
  const std::size_t nLength = GetLength(ch, s);
  if (m_largest.size() != static_cast<std::size_t>(GetChannels() * m_settings.GetSubbands()))
    m_largest.assign(static_cast<std::size_t>(GetChannels() * m_settings.GetSubbands()), {});
  std::vector<float>& largest = m_largest[i];
  if (largest.empty() && nLength > 0) {
    const float* p = GetValues(ch, s);
    largest.resize(nLength);
    for (std::size_t k = 0; k < nLength; ++k) largest[k] = std::fabs(p[k]);
    const std::size_t nKeep = std::max<std::size_t>(1, nLength / 256);
    std::nth_element(largest.begin(), largest.begin() + static_cast<std::ptrdiff_t>(nKeep - 1),
                     largest.end(), std::greater<float>());
    largest.resize(nKeep);
    std::sort(largest.begin(), largest.end(), std::greater<float>());
  }
  double fError = 0.0;
  std::size_t k = 0;
  for (; k < largest.size() && largest[k] > fMagnitude; ++k) {
    const double e = static_cast<double>(largest[k]) - fMagnitude;
    fError += e * e;
  }
  return k < largest.size() || nLength == 0 ? fError : HUGE_VAL;
}

bool CScanPlanes::Encode(const std::vector<ZEROGRID>& grids, const float* pThresholds,
                         float fIsolated, float fHalfIsolated, SCANSTREAM& out,
                         const std::function<bool()>& stillWanted) const {
  const int C = GetChannels();
  const int n = m_settings.GetSubbands();
  CStillWanted proceed(stillWanted);
  std::vector<BYTE> symbols(m_nValues);
  std::vector<double> sse(static_cast<std::size_t>(C * n), 0.0);
  CWorkers::ParallelFor(C * n, [&](int i) {
    if (!proceed()) return;
    const int ch = i / n;
    const int s = i % n;
    const CRdQuantizer quantizer(grids[static_cast<std::size_t>(i)], fIsolated, fHalfIsolated,
                                 pThresholds ? pThresholds[ch] : -1.0f);
    const std::size_t nStart = SegmentStart(ch, s);
    sse[static_cast<std::size_t>(i)] = quantizer.Quantize(
        m_values.get() + nStart, static_cast<std::size_t>(m_settings.GetSubbandLength(ch, s)),
        symbols.data() + nStart);
  });
  if (proceed.Stopped()) return false;
  out.grids = grids;
  out.fSse = 0.0;
  for (int ch = 0; ch < C; ++ch)
    for (int s = 0; s < n; ++s)
      out.fSse += sse[static_cast<std::size_t>(ch * n + s)] * m_fPixelWeight[ch];
  out.fDistortion = out.fSse;
  out.estimates.clear();
  out.symbols.clear();
  return Pack(
      symbols, MakeParts(grids), false, [&] { return proceed(); }, out);
}

std::vector<LETSTREAM> CScanPlanes::MakeParts(const std::vector<ZEROGRID>& grids) const {
  return CStreamLayout::Cut(GridSettings(grids));
}

bool CScanPlanes::Pack(std::vector<BYTE>& symbols, const std::vector<LETSTREAM>& parts,
                       bool bRunLength, const std::function<bool()>& proceed,
                       SCANSTREAM& out) const {
  std::vector<std::vector<BYTE>> packed(parts.size());
  std::vector<char> failed(parts.size(), 0);
  CWorkers::ParallelFor(static_cast<int>(parts.size()), [&](int i) {
    const LETSTREAM& part = parts[static_cast<std::size_t>(i)];
    // The parts do not overlap, so each is run-coded in place.
    BYTE* pSource = symbols.data() + part.nStart;
    DWORD nSource = static_cast<DWORD>(part.nCount);
    if (part.bRunCoded && nSource > 0)
      nSource = CRunCode::Encode(pSource, nSource, pSource, nSource);
    std::vector<BYTE>& dest = packed[static_cast<std::size_t>(i)];
    const DWORD nPacked = bRunLength ? DeflateRuns(pSource, nSource, dest, proceed)
                                     : Deflate(pSource, nSource, dest, proceed);
    if (nPacked == 0) failed[static_cast<std::size_t>(i)] = 1;
  });
  if (std::find(failed.begin(), failed.end(), 1) != failed.end()) return false;

  std::size_t nTotal = CStreamLayout::GetTableSize(parts.size());
  for (const std::vector<BYTE>& p : packed) nTotal += p.size();
  if (nTotal > 0xFFFFFFF0u) return false;
  out.data.assign(nTotal, 0);
  out.sizes.assign(parts.size(), 0);
  BYTE* pData = out.data.data() + CStreamLayout::GetTableSize(parts.size());
  for (std::size_t i = 0; i < packed.size(); ++i) {
    CStreamLayout::PutStreamSize(out.data.data(), i, static_cast<DWORD>(packed[i].size()));
    out.sizes[i] = static_cast<DWORD>(packed[i].size());
    if (!packed[i].empty()) std::memcpy(pData, packed[i].data(), packed[i].size());
    pData += packed[i].size();
  }
  CWvtComp sizes;
  sizes.CopyFrom(m_settings);
  out.nFileSize = static_cast<DWORD>(nTotal) + static_cast<DWORD>(sizes.GetHeaderSize());
  return true;
}

void CScanPlanes::Reconstruct(const SCANSTREAM& stream, CDib& recon) const {
  if (recon.GetImageSize() != CSize(m_settings.m_nWidth, m_settings.m_nHeight) ||
      recon.GetColorMode() != m_settings.m_nColorMode)
    recon = CDib(CSize(m_settings.m_nWidth, m_settings.m_nHeight), m_settings.m_nColorMode);
  // The decoder's own stages, as it runs them on a file's settings and symbols.
  CWavImg settings = MakeSettings(stream);
  settings.m_bScanRange = 0;
  CCoef coef(&settings, &recon);
  CQuant quant(&settings, &coef);
  const int n = settings.GetSubbands();
  for (int ch = 0; ch < settings.GetChannels(); ++ch) {
    float** pPlane = coef.GetPlane(ch);
    CWorkers::ParallelFor(n, [&](int s) {
      const int nSize = settings.GetSubbandSize(s);
      const BYTE* pIn = stream.symbols.data() + SegmentStart(ch, s);
      for (int b = 0; b < settings.GetBlockCount(ch); ++b) {
        float* pOut = pPlane[b] + SubbandStart(s);
        for (int p = 0; p < nSize; ++p) pOut[p] = *pIn++;
      }
    });
  }
  quant.Dequantize();
  coef.Inverse();
  coef.StoreImage(&recon);
}

void CScanPlanes::Release() {
  m_values.reset();
  m_nValues = 0;
  std::vector<std::vector<float>>().swap(m_largest);
}

CWavImg CScanPlanes::GridSettings(const std::vector<ZEROGRID>& grids) const {
  CWavImg settings = m_settings;
  const int C = GetChannels();
  const int n = settings.GetSubbands();
  for (int s = 0; s < n; ++s) {
    settings.m_Precision[0][s] = static_cast<BYTE>(grids[static_cast<std::size_t>(s)].nSteps);
    if (C == 3)
      settings.m_Precision[1][s] = static_cast<BYTE>(grids[static_cast<std::size_t>(n + s)].nSteps);
  }
  for (int i = 0; i < C * n; ++i) {
    settings.m_fMin[i] = grids[static_cast<std::size_t>(i)].fMin;
    settings.m_fMax[i] = grids[static_cast<std::size_t>(i)].fMax;
  }
  return settings;
}

CWavImg CScanPlanes::MakeSettings(const SCANSTREAM& stream) const {
  return GridSettings(stream.grids);
}

std::vector<BYTE> CScanPlanes::MakeFile(const SCANSTREAM& stream) const {
  CLetFH fh;
  if (!CLetHeader::FromSettings(MakeSettings(stream), static_cast<DWORD>(stream.data.size()), fh))
    return {};
  std::vector<BYTE> file = CLetHeader::Store(fh);
  file.insert(file.end(), stream.data.begin(), stream.data.end());
  return file;
}

std::unique_ptr<CWvtComp> CScanPlanes::MakeCompressor(const SCANSTREAM& stream, CDib& recon) const {
  const std::vector<BYTE> file = MakeFile(stream);
  CMemFile memFile(file.data(), file.size());
  auto pComp = std::make_unique<CWvtComp>();
  if (!pComp->Read(&memFile)) return nullptr;
  // Silences the decoder's own out-of-memory report: the search may run off the interface thread.
  pComp->SetProgressHook([](double) { return true; });
  if (recon.GetImageSize() != CSize(m_settings.m_nWidth, m_settings.m_nHeight) ||
      recon.GetColorMode() != m_settings.m_nColorMode)
    recon = CDib(CSize(m_settings.m_nWidth, m_settings.m_nHeight), m_settings.m_nColorMode);
  const bool bDecoded = pComp->Decompress(&recon) != 0;
  pComp->SetProgressHook({});
  if (!bDecoded) return nullptr;
  return pComp;
}
