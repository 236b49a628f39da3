// codec/enc/CRdCoder.cpp: trellis-chosen symbols, slice by slice on every worker, then packed or
// estimated.
#include "codec/enc/CRdCoder.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "codec/enc/CPerceptWeights.h"
#include "codec/enc/CRdQuantizer.h"
#include "codec/enc/CRunTrellis.h"
#include "codec/enc/CStillWanted.h"
#include "codec/util/CWorkers.h"

namespace {

// What a stream's trees and frame add to its byte counts' estimate.
constexpr double FRAME_BYTES = 24.0;

}  // namespace

// Sizes the byte costs one per (channel, subband), channel-major, so entry ch x n + s matches the
// i / n and i % n split Encode uses throughout.
CRdCoder::CRdCoder(const CScanPlanes& planes)
    : m_planes(planes),
      m_costs(static_cast<std::size_t>(planes.GetChannels() * planes.GetSettings().GetSubbands())) {
}

void CRdCoder::SetCosts(const std::vector<CByteCosts>& costs) {
  // A vector of any other length is ignored and the current costs stay, so costs from a coder with
  // other channels or subbands never get in.
  if (costs.size() == m_costs.size()) m_costs = costs;
}

bool CRdCoder::Encode(const std::vector<ZEROGRID>& grids, const float* pThresholds,
                      const RDPARAMS& rd, bool bLearn, bool bPack, int nSampling, SCANSTREAM& out,
                      const std::function<bool()>& stillWanted) {
  const int C = m_planes.GetChannels();
  const int n = m_planes.GetSettings().GetSubbands();
  // Packing needs every symbol, so sampling is off then; a sampling below 1 counts as 1.
  if (bPack) nSampling = 1;
  nSampling = std::max(1, nSampling);
  CStillWanted proceed(stillWanted);
  // The stream each (channel, subband) lies in, and whether that stream is zero-run coded.
  const std::vector<LETSTREAM> parts = m_planes.MakeParts(grids);
  std::vector<std::size_t> partOf(static_cast<std::size_t>(C * n), 0);
  std::vector<char> runCoded(static_cast<std::size_t>(C * n), 0);
  // Each index i = ch x n + s takes the stream whose range holds its segment's first value; if
  // none does it stays with stream 0, not run-coded, and if several do, the last wins.
  for (int i = 0; i < C * n; ++i) {
    const std::size_t nStart = m_planes.SegmentStart(i / n, i % n);
    for (std::size_t p = 0; p < parts.size(); ++p) {
      if (nStart < parts[p].nStart || nStart >= parts[p].nStart + parts[p].nCount) continue;
      partOf[static_cast<std::size_t>(i)] = p;
      runCoded[static_cast<std::size_t>(i)] = parts[p].bRunCoded != FALSE;
    }
  }

  // Every slice of every (channel, subband) is chosen on its own (CRunTrellis::SLICE), so the
  // largest subbands are shared among the workers too; their sums are added in a fixed order.
  struct UNIT {
    int i;
    std::size_t nFirst;
    std::size_t nCount;
  };
  std::vector<UNIT> units;
  std::vector<double> scale(static_cast<std::size_t>(C * n), 1.0);  // whole / chosen
  // With 10 slices and nSampling 3, slices 0, 3, 6 and 9 are chosen and scale is the subband's
  // length over their values; a subband with fewer slices than nSampling is taken whole, and the
  // last slice may be short.
  for (int i = 0; i < C * n; ++i) {
    const std::size_t nLength = m_planes.GetLength(i / n, i % n);
    const std::size_t nSlices = (nLength + CRunTrellis::SLICE - 1) / CRunTrellis::SLICE;
    const std::size_t nEvery =
        nSlices >= static_cast<std::size_t>(nSampling) ? static_cast<std::size_t>(nSampling) : 1;
    std::size_t nChosen = 0;
    for (std::size_t k = 0; k < nSlices; k += nEvery) {
      const std::size_t nFirst = k * CRunTrellis::SLICE;
      units.push_back({i, nFirst, std::min(CRunTrellis::SLICE, nLength - nFirst)});
      nChosen += units.back().nCount;
    }
    // Only an empty subband chooses nothing; its scale stays 1.
    if (nChosen > 0)
      scale[static_cast<std::size_t>(i)] =
          static_cast<double>(nLength) / static_cast<double>(nChosen);
  }
  // Every symbol the coding reads is written first, so the buffer of the last call serves again
  // as it is: a large image's would otherwise be mapped and cleared anew for each encoding.
  std::vector<BYTE>& symbols = m_symbols;
  // Resizing keeps the old contents, which is enough because each unit overwrites its whole range.
  symbols.resize(m_planes.GetValueCount());
  std::vector<TRELLIS_RESULT> results(units.size());
  std::vector<CByteCosts::HISTOGRAM> unitCounts(units.size());
  const std::array<float, 256>& table = CPerceptWeights::Table();
  // Each unit writes only its own range of symbols and its own result and histogram slots, so the
  // workers share nothing they write.
  CWorkers::ParallelFor(static_cast<int>(units.size()), [&](int u) {
    // A stopped search leaves later units undone; Stopped() below turns that into a false return.
    if (!proceed()) return;
    const UNIT& unit = units[static_cast<std::size_t>(u)];
    const int ch = unit.i / n;
    const int s = unit.i % n;
    const std::size_t k = static_cast<std::size_t>(unit.i);
    const double fScale = m_planes.GetPixelWeight(ch) * rd.fChannelWeight[ch];
    // With no thresholds, -1 makes CRdQuantizer's test fabs(v) <= threshold never true, so no
    // value is zeroed by it.
    const float fThreshold = pThresholds ? pThresholds[ch] : -1.0f;
    const std::size_t nStart = m_planes.SegmentStart(ch, s) + unit.nFirst;
    if (rd.bTrellis) {
      const CRunTrellis trellis(grids[k], m_costs[k], rd.fLambda, fScale, runCoded[k] != 0,
                                table.data(), fThreshold);
      const std::vector<std::vector<BYTE>>& weights = ch == 0 ? m_weights : m_chromaWeights;
      // Weight codes are stored per subband in the order of its values, so adding nFirst lines
      // them up with the slice; a subband with no codes gets no weights.
      const BYTE* pWeights = rd.bPerceptual && static_cast<std::size_t>(s) < weights.size()
                                 ? weights[static_cast<std::size_t>(s)].data() + unit.nFirst
                                 : nullptr;
      results[static_cast<std::size_t>(u)] = trellis.Quantize(
          m_planes.GetValues(ch, s) + unit.nFirst, pWeights, unit.nCount, symbols.data() + nStart);
    } else {
      // Without the trellis no rate is priced: distortion is the scaled squared error alone.
      const CRdQuantizer quantizer(grids[k], rd.fIsolated, rd.fHalfIsolated, fThreshold);
      TRELLIS_RESULT& result = results[static_cast<std::size_t>(u)];
      result.fSse = quantizer.Quantize(m_planes.GetValues(ch, s) + unit.nFirst, unit.nCount,
                                       symbols.data() + nStart);
      result.fDistortion = fScale * result.fSse;
    }
    // A sample counts its slices alone; the whole stream counts its runs across them.
    if (nSampling > 1) {
      unitCounts[static_cast<std::size_t>(u)].fill(0);
      CRunTrellis::Count(symbols.data() + nStart, unit.nCount, runCoded[k] != 0,
                         unitCounts[static_cast<std::size_t>(u)]);
    }
  });
  if (proceed.Stopped()) return false;

  std::vector<CByteCosts::HISTOGRAM> counts(static_cast<std::size_t>(C * n));
  if (nSampling > 1) {
    for (auto& c : counts) c.fill(0);
    // Units are summed in their fixed order, then each count is scaled and rounded: 100 counts at
    // scale 3.2 become 320.
    for (std::size_t u = 0; u < units.size(); ++u)
      for (std::size_t b = 0; b < 256; ++b)
        counts[static_cast<std::size_t>(units[u].i)][b] += unitCounts[u][b];
    for (int i = 0; i < C * n; ++i)
      for (std::uint32_t& c : counts[static_cast<std::size_t>(i)])
        c = static_cast<std::uint32_t>(std::lround(c * scale[static_cast<std::size_t>(i)]));
  } else {
    // Unsampled, each whole subband is counted at once, so its runs carry across slices.
    CWorkers::ParallelFor(C * n, [&](int i) {
      counts[static_cast<std::size_t>(i)].fill(0);
      CRunTrellis::Count(
          symbols.data() + m_planes.SegmentStart(i / n, i % n), m_planes.GetLength(i / n, i % n),
          runCoded[static_cast<std::size_t>(i)] != 0, counts[static_cast<std::size_t>(i)]);
    });
  }
  // Only with bLearn do the costs change; otherwise the next call prices bytes as this one did.
  if (bLearn)
    for (std::size_t k = 0; k < m_costs.size(); ++k) m_costs[k].SetCounts(counts[k]);

  out.grids = grids;
  out.fSse = 0.0;
  out.fDistortion = 0.0;
  for (std::size_t u = 0; u < units.size(); ++u) {
    const double f = scale[static_cast<std::size_t>(units[u].i)];
    // Distortion already holds the channel's pixel weight and rd weight, so only the SSE gets the
    // pixel weight here; both are scaled up from the sample.
    out.fSse += results[u].fSse * m_planes.GetPixelWeight(units[u].i / n) * f;
    out.fDistortion += results[u].fDistortion * f;
  }
  std::vector<CByteCosts::HISTOGRAM> partCounts(parts.size());
  for (auto& c : partCounts) c.fill(0);
  // Subbands coded in the same stream share one histogram, whose entropy in bits over 8, plus
  // FRAME_BYTES, is that stream's estimate.
  for (int i = 0; i < C * n; ++i)
    for (std::size_t b = 0; b < 256; ++b)
      partCounts[partOf[static_cast<std::size_t>(i)]][b] += counts[static_cast<std::size_t>(i)][b];
  out.estimates.assign(parts.size(), 0.0);
  double fEstimate = 0.0;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    out.estimates[p] = CByteCosts::Entropy(partCounts[p]) / 8.0 + FRAME_BYTES;
    fEstimate += out.estimates[p];
  }
  if (bPack) {
    out.symbols.clear();
    // The symbols stay in m_symbols, ready for the next call.
    return m_planes.Pack(
        symbols, parts, true, [&] { return proceed(); }, out);
  }
  // A sampled buffer holds unchosen slices from earlier calls, so none is handed out; unsampled,
  // the buffer moves to out and m_symbols takes out's old one.
  if (nSampling > 1) {
    out.symbols.clear();
  } else {
    std::swap(out.symbols, symbols);
  }
  CWvtComp sizes;
  sizes.CopyFrom(m_planes.GetSettings());
  out.data.clear();
  out.sizes.clear();
  // The estimate is capped at 4e9 to fit a DWORD, then the stream table and header sizes are
  // added: estimates summing to 1000.3 give 1001 plus those.
  out.nFileSize = static_cast<DWORD>(std::min(4e9, std::ceil(fEstimate))) +
                  static_cast<DWORD>(CStreamLayout::GetTableSize(parts.size())) +
                  static_cast<DWORD>(sizes.GetHeaderSize());
  return true;
}

bool CRdCoder::Pack(SCANSTREAM& stream, const std::function<bool()>& stillWanted) {
  // Only a full unsampled symbol set can be packed; a sampled or packed stream holds none.
  if (stream.symbols.size() != m_planes.GetValueCount()) return false;
  CStillWanted proceed(stillWanted);
  const std::vector<LETSTREAM> parts = m_planes.MakeParts(stream.grids);
  std::vector<BYTE> symbols = std::move(stream.symbols);
  stream.symbols.clear();
  const bool bPacked = m_planes.Pack(
      symbols, parts, true, [&] { return proceed(); }, stream);
  // The buffer goes back to m_symbols when Encode swapped it away, so the next Encode need not
  // allocate it again.
  if (m_symbols.empty()) m_symbols = std::move(symbols);
  return bPacked;
}
