// codec/format/CLetHeader.cpp: settings to header fields and back.
#include "codec/format/CLetHeader.h"

#include <cmath>

namespace {

// The header stores width and height in 16 bits.
constexpr int MAX_LET_SIDE = 0xFFFF;

}  // namespace

BOOL CLetHeader::FromSettings(const CWavImg& settings, DWORD nDataSize, CLetFH& fh) {
  // A size the header cannot hold would be written as a file that decodes to another size.
  if (settings.m_nWidth <= 0 || settings.m_nHeight <= 0 || settings.m_nWidth > MAX_LET_SIDE ||
      settings.m_nHeight > MAX_LET_SIDE) {
    return FALSE;
  }
  if (settings.GetBlockLog2() > MAX_BLOCK_LOG2) return FALSE;
  fh = CLetFH();
  fh.m_byColorMode = static_cast<BYTE>(settings.m_nColorMode);
  fh.m_wWidth = static_cast<WORD>(settings.m_nWidth);
  fh.m_wHeight = static_cast<WORD>(settings.m_nHeight);
  fh.m_bySampleMode = static_cast<BYTE>(settings.m_nSampleMode);
  fh.m_byBlockLog2 = static_cast<BYTE>(settings.GetBlockLog2());
  fh.m_byWavelet = static_cast<BYTE>(settings.m_nWavelet);
  fh.m_byEntropySchema = static_cast<BYTE>(settings.m_nEntropySchema);
  fh.m_dwDataSize = nDataSize;
  const int nSubbands = settings.GetSubbands();
  for (int row = 0; row < (settings.GetChannels() == 3 ? 2 : 1); ++row)
    for (int s = 0; s < nSubbands; ++s)
      fh.m_byPrecision[row * nSubbands + s] = settings.m_Precision[row][s];
  for (int i = 0; i < settings.GetRangeCount(); ++i) {
    fh.m_fRangeMin[i] = settings.m_fMin[i];
    fh.m_fRangeMax[i] = settings.m_fMax[i];
  }
  return TRUE;
}

std::vector<BYTE> CLetHeader::Store(const CLetFH& fh) {
  std::vector<BYTE> header(static_cast<std::size_t>(fh.GetSize()));
  fh.StoreFixed(header.data());
  fh.StoreTables(header.data() + fh.GetFixedSize());
  return header;
}

void CLetHeader::ToSettings(const CLetFH& fh, CWavImg& settings) {
  settings.Init(0, fh.m_byColorMode, fh.m_wWidth, fh.m_wHeight, fh.m_bySampleMode,
                1 << fh.m_byBlockLog2, 4, fh.m_byWavelet, nullptr, fh.m_byEntropySchema,
                fh.m_byPrecision, fh.m_fRangeMin, fh.m_fRangeMax);
}

ondrel_status CLetHeader::CheckTables(const CLetFH& fh) {
  for (int i = 0; i < fh.GetPrecisionSize(); ++i)
    if (fh.m_byPrecision[i] == 0) return ONDREL_ERR_BAD_HEADER;
  // Ranges that are not finite have no reconstruction points; a minimum above its maximum was
  // measured (or chosen) by no encoder.
  for (int i = 0; i < fh.GetRangeEntries(); ++i) {
    if (!std::isfinite(fh.m_fRangeMin[i]) || !std::isfinite(fh.m_fRangeMax[i]))
      return ONDREL_ERR_BAD_HEADER;
    if (fh.m_fRangeMin[i] > fh.m_fRangeMax[i]) return ONDREL_ERR_BAD_HEADER;
  }
  return ONDREL_OK;
}
