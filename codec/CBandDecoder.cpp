// codec/CBandDecoder.cpp: fill, dequantize and inverse-transform block rows just ahead of the
// store of the image rows that read them.
#include "codec/CBandDecoder.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>

#include "codec/CWorkers.h"

CBandDecoder::CBandDecoder(const CWavImg* pSettings, CCoef* pCoef, CQuant* pQuant,
                           CEntropy* pEntropy)
    : m_pSettings(pSettings), m_pCoef(pCoef), m_pQuant(pQuant), m_pEntropy(pEntropy) {}

DWORD CBandDecoder::Decode(const BYTE* pIn, DWORD nLength, CDib* pDib) {
  const DWORD nResult = m_pEntropy->ReadStreams(pIn, nLength);
  if (nResult == 0) return 0;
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
  m_pCoef->StoreImageReleasing(pDib, [this](int nEnd) { MakeReady(nEnd); });
  return nResult;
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
      m_spareRows[ch].push_back(std::move(m_rows[ch][static_cast<std::size_t>(r)]));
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

  // Each (channel, block row) is one run of every slice of the codes: one filling task each.
  CWorkers::ParallelFor(static_cast<int>(rows.size()), [&](int i) {
    const ROW& row = rows[static_cast<std::size_t>(i)];
    m_pEntropy->FillBlockRow(row.ch, row.nRow);
  });

  // Then every block on its own, dequantized and transformed back while it is in the cache;
  // small blocks a few at a time, about 4096 samples a task.
  std::vector<std::pair<int, int>> blocks;  // (channel, block)
  for (const ROW& row : rows) {
    const int nAcross = s.GetBlocksAcross(row.ch);
    for (int bx = 0; bx < nAcross; ++bx) blocks.emplace_back(row.ch, row.nRow * nAcross + bx);
  }
  const int nGrain = std::max(1, 4096 / s.GetBlockArea());
  const int nTasks = (static_cast<int>(blocks.size()) + nGrain - 1) / nGrain;
  void (CCoef::*pInverse)(float*) =
      s.m_nWavelet == WT_NONSTD_HAAR ? &CCoef::InverseBlockNonStd : &CCoef::InverseBlockStd;
  CWorkers::ParallelFor(nTasks, [&](int nTask) {
    std::unique_ptr<float[]> pScratch = TakeScratch();
    const std::size_t nFrom = static_cast<std::size_t>(nTask) * static_cast<std::size_t>(nGrain);
    const std::size_t nTo = std::min(blocks.size(), nFrom + static_cast<std::size_t>(nGrain));
    for (std::size_t k = nFrom; k < nTo; ++k) {
      const auto [ch, b] = blocks[k];
      m_pQuant->DequantizeBlock(ch, b, m_points, pScratch.get());
      (m_pCoef->*pInverse)(m_pCoef->GetPlane(ch)[b]);
    }
    GiveScratch(std::move(pScratch));
  });
}

void CBandDecoder::GiveRowMemory(int ch, int nRow) {
  std::vector<std::unique_ptr<float[]>>& spare = m_spareRows[ch];
  std::unique_ptr<float[]> pRow;
  if (!spare.empty()) {
    pRow = std::move(spare.back());
    spare.pop_back();
  } else {
    // Left uninitialised: the fill writes every sample of the row.
    pRow.reset(new float[static_cast<std::size_t>(m_pSettings->GetBlocksAcross(ch)) *
                         static_cast<std::size_t>(m_pSettings->GetBlockArea())]);
  }
  m_pCoef->SetBlockRowMemory(ch, nRow, pRow.get());
  m_rows[ch][static_cast<std::size_t>(nRow)] = std::move(pRow);
}

std::unique_ptr<float[]> CBandDecoder::TakeScratch() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_scratch.empty()) {
      std::unique_ptr<float[]> p = std::move(m_scratch.back());
      m_scratch.pop_back();
      return p;
    }
  }
  // Every entry is written before it is read: left uninitialised.
  return std::unique_ptr<float[]>(new float[static_cast<std::size_t>(m_pSettings->GetBlockArea())]);
}

void CBandDecoder::GiveScratch(std::unique_ptr<float[]> pScratch) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_scratch.push_back(std::move(pScratch));
}
