// codec/dec/CBandDecoder.h: the decoding half of a decompression, a band of block rows at a time.
// Every stream is checked whole first; then, top to bottom, the block rows the next image rows
// read are filled from the kept codes, dequantized and transformed back, and stored. A block row
// takes the memory of one that no image row reads any more: only the block rows in flight (and
// the small zero-run codes) are ever in memory beside the image, the same few pages serve every
// row instead of fresh ones from the system, and each row is still in the cache from one stage
// to the next.
#pragma once

#include <functional>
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

  // Told the share of the decode done (0 to 1) on the decoding thread, while the streams are
  // read (CEntropy::ReadStreams) and before each band of block rows; false stops the decode
  // there.
  using ProgressFn = std::function<bool(double fDone)>;

  // Decodes nLength bytes of encoded stream into pDib (the settings' size and depth) with
  // exactly the pixels of CEntropy::Decode, CQuant::Dequantize, CCoef::Inverse and
  // CCoef::StoreImageReleasing run one after the other. Returns what CEntropy::ReadStreams
  // returns: 0 for a damaged stream, and pDib is then untouched. Raises std::bad_alloc when
  // memory runs out; pDib may then be partly written. Also 0 when progress asked to stop
  // (IsCancelled() then tells), with pDib partly written.
  [[nodiscard]] DWORD Decode(const BYTE* pIn, DWORD nLength, CDib* pDib,
                             const ProgressFn& progress = {});
  // Whether the last Decode ended because its progress function asked it to.
  bool IsCancelled() const { return m_bCancelled; }

 private:
  // Makes every block row that image rows 0 .. nEnd-1 read ready: filled, dequantized and
  // transformed back, each block row once. The image rows before the previous nEnd are stored by
  // then, so the block rows only they read go back to the pool first.
  void MakeReady(int nEnd);
  // Memory for block row nRow of channel ch: that of a row given back, else its own place in
  // the planes (so the pool grows out of the planes' first rows, never touching the others).
  void GiveRowMemory(int ch, int nRow);

  const CWavImg* m_pSettings;
  CCoef* m_pCoef;
  CQuant* m_pQuant;
  CEntropy* m_pEntropy;
  int m_nReady[MAX_CHANNELS] = {0, 0, 0};  // block rows ready, per channel
  int m_nFirstLive[MAX_CHANNELS] = {0, 0, 0};  // the first block row not yet given back
  int m_nStored = 0;                            // image rows stored
  bool m_bCancelled = false;
  // Per channel: the memory of each block row in flight (by row), and the rows given back.
  std::vector<float*> m_rows[MAX_CHANNELS];
  std::vector<float*> m_spareRows[MAX_CHANNELS];
  std::vector<std::vector<float>> m_points;
};
