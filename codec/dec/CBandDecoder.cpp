// codec/dec/CBandDecoder.cpp: fill, dequantize and inverse-transform block rows just ahead of the
// store of the image rows that read them.
#include "codec/dec/CBandDecoder.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "codec/util/CWorkers.h"

CBandDecoder::CBandDecoder(const CWavImg* pSettings, CCoef* pCoef, CQuant* pQuant,
                           CEntropy* pEntropy)
    : m_pSettings(pSettings), m_pCoef(pCoef), m_pQuant(pQuant), m_pEntropy(pEntropy) {}

namespace {

// About the share of a decode spent reading the streams, before the first band (inflating and
// walking the codes): small at the default settings, a good part of the work at high quality.
constexpr double READ_SHARE = 0.2;

}  // namespace

DWORD CBandDecoder::Decode(const BYTE* pIn, DWORD nLength, CDib* pDib, const ProgressFn& progress) {
  m_bCancelled = false;
  auto proceed = [&](double fDone) {
    m_bCancelled = progress && !progress(fDone);
    return !m_bCancelled;
  };
  std::function<bool(double)> reading;
  if (progress) reading = [&](double fDone) { return proceed(READ_SHARE * fDone); };
  const DWORD nResult = m_pEntropy->ReadStreams(pIn, nLength, reading);
  if (nResult == 0) return 0;
  if (!proceed(READ_SHARE)) return 0;
  m_points = m_pQuant->GetReconstructionPoints();
  m_pCoef->SetWavelet(m_pSettings->m_nWavelet);
  for (int ch = 0; ch < MAX_CHANNELS; ++ch) {
    m_nReady[ch] = 0;
    m_nFirstLive[ch] = 0;
    m_rows[ch].clear();
    m_spareRows[ch].clear();
    if (ch < m_pSettings->GetChannels())
      m_rows[ch].resize(static_cast<std::size_t>(m_pSettings->GetBlocksDown(ch)));
  }
  m_nStored = 0;
  // Asked before each band's work, so a stop is seen within one band of block rows.
  const double fRows = static_cast<double>(pDib->GetImageSize().cy);
  m_pCoef->StoreImageReleasing(pDib, [&](int nEnd) {
    if (!proceed(READ_SHARE + (1.0 - READ_SHARE) * m_nStored / fRows)) return false;
    MakeReady(nEnd);
    return true;
  });
  return m_bCancelled ? 0 : nResult;
}

void CBandDecoder::MakeReady(int nEnd) {
  const CWavImg& s = *m_pSettings;
  const int B = s.m_nBlockSize;
  const int nChannels = s.GetChannels();
  const int nVs = nChannels == 3 && s.m_nSampleMode == SM_H2V2 ? 2 : 1;
  // Image rows from m_nStored on read luma from that row and chroma from row (y - 1) / vs of an
  // odd row y on (the mean of the rows above and below).
  for (int ch = 0; ch < nChannels; ++ch) {
    const int nFirstRead = ch == 0 ? m_nStored : std::max(0, m_nStored - 1) / nVs;
    const int nFirstLive = std::min(m_nReady[ch], nFirstRead / B);
    for (int r = m_nFirstLive[ch]; r < nFirstLive; ++r)
      m_spareRows[ch].push_back(m_rows[ch][static_cast<std::size_t>(r)]);
    m_nFirstLive[ch] = std::max(m_nFirstLive[ch], nFirstLive);
  }
  m_nStored = nEnd;

  struct ROW {
    int ch;
    int nRow;
  };
  std::vector<ROW> rows;
  for (int ch = 0; ch < nChannels; ++ch) {
    // The last plane row that image rows before nEnd read: the same row for luma; for chroma
    // the mean of an odd row reads one row ahead, (y + 1) / vs, except at the last row.
    const int nLast = ch == 0 ? nEnd - 1 : std::min(nEnd / nVs, s.GetPlaneHeight(ch) - 1);
    const int nNeed = std::min(s.GetBlocksDown(ch), nLast / B + 1);
    for (int r = m_nReady[ch]; r < nNeed; ++r) {
      GiveRowMemory(ch, r);
      rows.push_back({ch, r});
    }
    m_nReady[ch] = std::max(m_nReady[ch], nNeed);
  }
  if (rows.empty()) return;

  // Each (channel, block row) is one run of every slice of the codes: one task each fills its
  // blocks with their reconstruction points, in row-major order.
  CWorkers::ParallelFor(static_cast<int>(rows.size()), [&](int i) {
    const ROW& row = rows[static_cast<std::size_t>(i)];
    m_pEntropy->FillDequantizedBlockRow(row.ch, row.nRow, m_points);
  });

  // Then every block transformed back on its own; small blocks a few at a time, about 4096
  // samples a task.
  std::vector<float*> blocks;
  for (const ROW& row : rows) {
    const int nAcross = s.GetBlocksAcross(row.ch);
    float* const* pRow = m_pCoef->GetPlane(row.ch) + static_cast<std::size_t>(row.nRow) * nAcross;
    blocks.insert(blocks.end(), pRow, pRow + nAcross);
  }
  void (CCoef::*pInverse)(float*) =
      s.m_nWavelet == WT_NONSTD_HAAR ? &CCoef::InverseBlockNonStd : &CCoef::InverseBlockStd;
  CWorkers::ParallelFor(
      static_cast<int>(blocks.size()),
      [&](int k) { (m_pCoef->*pInverse)(blocks[static_cast<std::size_t>(k)]); },
      std::max(1, 4096 / s.GetBlockArea()));
}

void CBandDecoder::GiveRowMemory(int ch, int nRow) {
  float* const* pBlocks = m_pCoef->GetPlane(ch);
  const std::size_t nFirst =
      static_cast<std::size_t>(nRow) * static_cast<std::size_t>(m_pSettings->GetBlocksAcross(ch));
  float* pRow = pBlocks[nFirst];  // the row's own place, while nothing has moved it
  std::vector<float*>& spare = m_spareRows[ch];
  if (!spare.empty()) {
    // Every sample is written again by the fill before it is read.
    pRow = spare.back();
    spare.pop_back();
    m_pCoef->SetBlockRowMemory(ch, nRow, pRow);
  }
  m_rows[ch][static_cast<std::size_t>(nRow)] = pRow;
}
