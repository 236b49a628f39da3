// codec/CBandDecoder.h: the decoding half of a decompression, a band of block rows at a time.
// Every stream is checked whole first; then, top to bottom, the block rows the next image rows
// read are filled from the kept codes, dequantized and transformed back, and stored, and the
// block rows no later image row reads are given back. Only the block rows in flight (and the
// small zero-run codes) are ever in memory beside the image, and each row is still in the cache
// from one stage to the next.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "codec/CCoef.h"
#include "codec/CEntropy.h"
#include "codec/CQuant.h"
#include "codec/CWavImg.h"
#include "image/CDib.h"

class CBandDecoder {
 public:
  // The stages of one decompression, built for pSettings (none owned; all must outlive this).
  CBandDecoder(const CWavImg* pSettings, CCoef* pCoef, CQuant* pQuant, CEntropy* pEntropy);
  CBandDecoder(const CBandDecoder&) = delete;
  CBandDecoder& operator=(const CBandDecoder&) = delete;

  // Decodes nLength bytes of encoded stream into pDib (the settings' size and depth) with
  // exactly the pixels of CEntropy::Decode, CQuant::Dequantize, CCoef::Inverse and
  // CCoef::StoreImageReleasing run one after the other. Returns what CEntropy::ReadStreams
  // returns: 0 for a damaged stream, and pDib is then untouched. Raises std::bad_alloc when
  // memory runs out; pDib may then be partly written.
  [[nodiscard]] DWORD Decode(const BYTE* pIn, DWORD nLength, CDib* pDib);

 private:
  // Makes every block row that image rows 0 .. nEnd-1 read ready: filled, dequantized and
  // transformed back, each block row once.
  void MakeReady(int nEnd);
  // A scratch block for a dequantizing task: one of those kept, or a new one. Given back after.
  std::unique_ptr<float[]> TakeScratch();
  void GiveScratch(std::unique_ptr<float[]> pScratch);

  const CWavImg* m_pSettings;
  CCoef* m_pCoef;
  CQuant* m_pQuant;
  CEntropy* m_pEntropy;
  int m_nReady[MAX_CHANNELS] = {0, 0, 0};  // block rows ready, per channel
  std::vector<std::vector<float>> m_points;
  std::mutex m_mutex;  // guards m_scratch
  std::vector<std::unique_ptr<float[]>> m_scratch;
};
