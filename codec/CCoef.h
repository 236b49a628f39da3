// codec/CCoef.h: the working store of the codec: up to three planes of float samples (Y or grey,
// Cb, Cr) cut into square blocks. Loaded from a CDib, transformed in place by the wavelet
// filters, thinned by thresholding, quantized and coded in place by later stages, transformed
// back and stored into a CDib.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "codec/CWavImg.h"
#include "codec/coef/CBlockTransform.h"
#include "image/CDib.h"
#include "platform/CPageBuffer.h"

class CCoef {
 public:
  // Builds the planes for the settings and, when m_bScanRange is set, loads them from pDib.
  // An image whose depth or size does not match the settings, a colour mode other than grey or
  // colour, an image without pixels or a block side that is not a power of two from 1 to 4096
  // leaves the object without planes (HasPlanes() false); every operation then does nothing.
  // Raises std::bad_alloc when the planes cannot be allocated or a channel would exceed INT_MAX
  // coefficients. With bReleaseImage the image is loaded by LoadImageReleasing.
  CCoef(CWavImg* pSettings, CDib* pDib, bool bReleaseImage = false);
  ~CCoef();
  CCoef(const CCoef&) = delete;
  CCoef& operator=(const CCoef&) = delete;

  bool HasPlanes() const { return m_pPlane[0] != nullptr; }
  // Channel ch as GetBlockCount(ch) pointers to blocks of GetBlockArea() floats, row-major.
  float** GetPlane(int ch) const { return m_pPlane[ch]; }

  void Forward();
  void Inverse();

  // Fixed thresholds returned for the cases that need no sorting.
  static constexpr float THRESHOLD_HIGH = 999999.0f;
  static constexpr float THRESHOLD_LOW = -999999.0f;  // below every magnitude: clears nothing
  static constexpr float THRESHOLD_CLEAR_ALL = 9999999.0f;

  // Magnitude threshold for keeping fKeep percent of channel ch's n coefficients: the ascending
  // sorted magnitude at index trunc(n * (1 - fKeep / 100) - 1). THRESHOLD_HIGH for fKeep >= 100,
  // THRESHOLD_LOW for fKeep <= 0 or a channel without coefficients.
  float ComputeThreshold(int ch, float fKeep) const;
  // Zeroes every coefficient of channel ch whose magnitude is at most the threshold (the
  // computed one, or THRESHOLD_CLEAR_ALL for fKeep <= 0) and returns it. fKeep >= 100, or a
  // channel without coefficients, changes nothing and returns THRESHOLD_LOW.
  float Threshold(int ch, float fKeep);
  // Share of channel ch's coefficients that are exactly 0 (0.0 for an empty channel).
  double GetZeroFraction(int ch) const;

  // Writes the planes into pDib's pixels (colour back-conversion, chroma restoration, rounding
  // and clamping). pDib must have the settings' size and depth.
  void StoreImage(CDib* pDib) const;

  void FreePlanes();
  // Frees channel ch's blocks alone (a caller done with them while it still reads the others):
  // the memory only they used goes back to the system now, the rest with the last channel.
  void FreePlane(int ch);
  // Allocates the blocks of every channel in use: zero-filled for a decompression (m_bScanRange
  // clear), left for LoadImage to fill in a compression.
  void AllocPlanes();
  // Points the blocks of block row nRow of channel ch at pRow (GetBlocksAcross(ch) blocks of
  // GetBlockArea() floats, owned by the caller and kept while the planes are read) instead of
  // the planes' own memory, which is then never touched: a decoder that makes the planes ready a
  // band at a time reuses the memory of a few block rows for all of them. Rows outside the
  // channel are ignored.
  void SetBlockRowMemory(int ch, int nRow, float* pRow);
  void LoadImage(const CDib* pDib);
  void LoadChannel(const CDib* pDib, int ch);

  // Selects the filter taps; types outside 0..4 change nothing. Without taps (m_nTaps 0) the
  // transforms leave the planes as they are.
  void SetWavelet(int nType);
  int GetTaps() const;

  // The pieces of Forward and Inverse, for one channel, one block, one line or one level of a
  // line (nStep apart, n samples, n even). A step that would not fit the scratch line does
  // nothing.
  void ForwardChannel(int ch, bool bSeparable);
  void InverseChannel(int ch, bool bSeparable);
  void ForwardBlockStd(float* pBlock);
  void InverseBlockStd(float* pBlock);
  void ForwardBlockNonStd(float* pBlock);
  void InverseBlockNonStd(float* pBlock);
  void ForwardLine(float* p, int nStep);
  void InverseLine(float* p, int nStep);
  void AnalysisStep(float* p, int nStep, int n);
  void SynthesisStep(float* p, int nStep, int n);

  // LoadImage for an image that is not needed afterwards: the planes are loaded a band of rows
  // at a time and each band's pixel pages are given back once loaded, so the image and the
  // planes are never both whole in memory. pDib's pixels read as 0 afterwards (a byte sharing a
  // page with the next band may keep its value); StoreImage writes every one of them again.
  void LoadImageReleasing(CDib* pDib);
  // StoreImage for planes that are not needed afterwards: each block row's pages are given
  // back once every image row that reads it is written, so the planes and the image are never
  // both whole in memory. The planes hold zeros afterwards.
  void StoreImageReleasing(CDib* pDib);
  // StoreImageReleasing for planes made ready a band at a time: before each group of image rows
  // is stored, prepare(nEnd) must make every plane row that image rows 0 .. nEnd-1 read hold its
  // final samples (the chroma of an odd row is read one chroma row ahead). nEnd grows from call
  // to call and ends at the image height; block rows not yet prepared are never read. The
  // planes' memory is left alone: it is the preparer's to reuse (SetBlockRowMemory). A false
  // answer from prepare ends the store there, the image rows from nEnd's group on unwritten.
  void StoreImageReleasing(CDib* pDib, const std::function<bool(int nEnd)>& prepare);

 private:
  // Forgets every channel's blocks and frees their block whole.
  void DropPlanes();
  // Loads block k of channel ch from pDib (which must match the settings): the body of the
  // parallel loading loops.
  std::function<void(int)> BlockLoader(const CDib* pDib, int ch) const;
  // LoadImage, a band of rows at a time: a band's pixels are read by the blocks of every channel
  // while they are in cache. With pRelease (pDib itself) each band's pages are given back.
  void LoadBands(const CDib* pDib, CDib* pRelease);
  // StoreImage, with the releasing of StoreImageReleasing when bRelease is set.
  void Store(CDib* pDib, bool bRelease, const std::function<bool(int)>* pPrepare = nullptr) const;
  // Gives back the pages of the first nRows block rows of channel ch.
  void ReleaseBlockRows(int ch, int nRows) const;
  // Blocks handed to a worker at a time in the parallel block loops.
  int BlockGrain() const;
  // The blocks of every channel in use, channel by channel.
  std::vector<float*> AllBlocks() const;
  // Runs one block step (a forward or inverse decomposition) on every given block in parallel.
  void RunOnBlocks(const std::vector<float*>& blocks, void (CCoef::*pStep)(float*));

  float** m_pPlane[MAX_CHANNELS] = {nullptr, nullptr, nullptr};
  int m_nHSample = 1;
  int m_nVSample = 1;
  CWavImg* m_pSettings = nullptr;
  // The filters: taps, block and line transforms (null without planes).
  std::unique_ptr<CBlockTransform> m_pTransform;
  // Backing store of the blocks of every channel, which the block pointers point into; where
  // each channel's part starts in it, and its floats.
  CPageBuffer m_store;
  float* m_pStore[MAX_CHANNELS] = {nullptr, nullptr, nullptr};
  std::size_t m_nStoreSize[MAX_CHANNELS] = {0, 0, 0};
  std::vector<float*> m_blocks[MAX_CHANNELS];
};
