// codec/coef/CBlockTransform.h: the wavelet filters behind CCoef's transforms: the taps of the
// chosen wavelet, and the forward and inverse decomposition of one block (separable, or the
// non-separable pyramid), one line or one level of a line. Blocks transform on any thread: each
// thread keeps its own working memory. Single lines and steps use this object's scratch line.
#pragma once

#include <vector>

#include "codec/CWavImg.h"
#include "codec/dsp/WaveletLanes.h"

class CBlockTransform {
 public:
  // Taps of the settings' wavelet; block side and levels are read from the settings at each
  // call (they must outlive this object).
  explicit CBlockTransform(const CWavImg* pSettings);

  // Selects the filter taps; types outside 0..4 change nothing. Without taps (GetTaps() 0) the
  // transforms leave the samples as they are.
  void SetWavelet(int nType);
  int GetTaps() const { return m_nTaps; }
  // The filters SetWavelet chose, for the lane kernels (valid while this object lives).
  dsp::WaveletTaps GetWaveletTaps() const {
    return {m_fLowPass, m_fHighPass, m_fSynthEven, m_fSynthOdd, m_nTaps};
  }

  void ForwardBlockStd(float* pBlock) const;
  void InverseBlockStd(float* pBlock) const;
  void ForwardBlockNonStd(float* pBlock) const;
  void InverseBlockNonStd(float* pBlock) const;
  // One line (nStep apart) through every level, or one level of n samples (n even). A step that
  // would not fit the scratch line does nothing.
  void ForwardLine(float* p, int nStep);
  void InverseLine(float* p, int nStep);
  void AnalysisStep(float* p, int nStep, int n);
  void SynthesisStep(float* p, int nStep, int n);

 private:
  float m_fLowPass[64] = {};
  float m_fHighPass[64] = {};
  float m_fSynthEven[64] = {};
  float m_fSynthOdd[64] = {};
  int m_nTaps = 0;
  float m_fRootBlock = 0.0f;
  const CWavImg* m_pSettings = nullptr;
  // One line of the current block plus the periodic extension of the longest filter.
  std::vector<float> m_scratch;
};
