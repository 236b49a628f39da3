// codec/enc/CSettingsSearch.cpp: settings per image, the step for the target, the best candidate.
#include "codec/enc/CSettingsSearch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "codec/enc/CEncoder.h"
#include "codec/enc/CRateSearch.h"
#include "codec/enc/CScanPlanes.h"

namespace {

// The finest pixel-domain step the knob reaches; below it a byte of image has no more to give.
constexpr double MIN_PIXEL_STEP = 0.25;
// The smallest keep share the knob reaches when the precisions are fixed.
constexpr double MIN_KEEP = 0.001;
// Evaluations one candidate may spend on its target.
constexpr int MAX_EVALS = 14;
// ... and every later one, which starts from the step of the best so far.
constexpr int MAX_LATER_EVALS = 7;
// A size target is met closely enough within this share below it; a PSNR within these dB above.
constexpr double SIZE_CLOSE = 0.004;
constexpr double PSNR_CLOSE = 0.05;

int NextPowerOfTwo(int n) {
  int p = 1;
  while (p < n && p < 2048) p <<= 1;
  return p;
}

}  // namespace

struct CSettingsSearch::CANDIDATE {
  CWavImg settings;
  bool bDone = false;        // the target was met
  bool bReachedEnd = false;  // it was not, and fNearest says how close the candidate came
  double fNearest = 0.0;
  double fPsnr = 0.0;
  DWORD nSize = 0;
  double fKnob = 0.0;  // the pixel step or keep share it settled on
  std::unique_ptr<CWvtComp> pComp;
  std::unique_ptr<CDib> pRecon;
};

CSettingsSearch::CSettingsSearch(const CDib* pOriginal, const CWavImg& settings, unsigned nFixed,
                                 bool bSize, double fTarget)
    : m_pOriginal(pOriginal),
      m_start(settings),
      m_nFixed(nFixed),
      m_bSize(bSize),
      m_fTarget(fTarget),
      m_nLaterEvals(MAX_LATER_EVALS) {}

void CSettingsSearch::SetSampling(int nTile, int nTiles) {
  m_nSampleTile = std::max(0, nTile);
  m_nSampleTiles = std::max(0, nTiles);
}

bool CSettingsSearch::TryCandidate(const CWavImg& settings, CANDIDATE& out) {
  out.settings = settings;
  CScanPlanes planes(settings);
  const bool bKeepFixed = (m_nFixed & FIX_KEEP) != 0;
  const bool bStepsFixed = (m_nFixed & FIX_PRECISION) != 0;
  if (!planes.Load(*m_pOriginal, bKeepFixed && !bStepsFixed ? settings.m_fKeep : nullptr)) {
    m_result = ONDREL_ERR_INVALID_ARGUMENT;
    return false;
  }
  if (m_progress && !m_progress(m_fProgressBase + 0.1 * m_fProgressSpan)) {
    m_result = ONDREL_ERR_CANCELLED;
    return false;
  }
  const int nMaxSteps = settings.m_nEntropySchema == ES_BY_SUBBAND_SPACE ? 255 : 63;
  const double fMaxStep =
      std::max(4.0 * planes.GetMaxMagnitude() * settings.m_nBlockSize, 4.0 * MIN_PIXEL_STEP);
  const double fStepSpan = std::log(fMaxStep / MIN_PIXEL_STEP);
  const double fKeepSpan = std::log(100.0 / MIN_KEEP);
  // The chroma keeps follow the luma keep at the ratio the settings give them.
  const double fKeepRatio1 =
      settings.m_fKeep[0] > 0.0f ? settings.m_fKeep[1] / settings.m_fKeep[0] : 1.0;
  const double fKeepRatio2 =
      settings.m_fKeep[0] > 0.0f ? settings.m_fKeep[2] / settings.m_fKeep[0] : 1.0;
  const std::vector<ZEROGRID> fixedGrids =
      bStepsFixed ? planes.MakePrecisionGrids(settings) : std::vector<ZEROGRID>();

  // A chroma sample that stands for several pixels weighs more in the PSNR: finer steps.
  const double fShare = settings.m_nSampleMode == SM_H2V2   ? 4.0
                        : settings.m_nSampleMode == SM_H2V1 ? 2.0
                                                            : 1.0;
  const double fChromaRatio = CHROMA_RATIO / std::sqrt(fShare);
  auto knobOf = [&](double q) {
    return bStepsFixed ? MIN_KEEP * std::exp(q * fKeepSpan) : fMaxStep * std::exp(-q * fStepSpan);
  };
  auto qOf = [&](double fKnob) {
    return bStepsFixed ? std::log(fKnob / MIN_KEEP) / fKeepSpan
                       : std::log(fMaxStep / fKnob) / fStepSpan;
  };
  SCANSTREAM stream;
  // Asked from inside an encoding of a large image; a no stops the search as a cancel.
  double fDoneNow = m_fProgressBase;
  bool bCancelled = false;
  const std::function<bool()> stillWanted = [&]() {
    bCancelled = m_progress && !m_progress(fDoneNow);
    return !bCancelled;
  };
  // A failed encoding was a cancel when stillWanted said so, else for want of memory (deflate
  // fails for nothing else); a candidate that does not decode says so itself.
  ondrel_status nFailure = ONDREL_ERR_OUT_OF_MEMORY;
  auto fail = [&]() { m_result = bCancelled ? ONDREL_ERR_CANCELLED : nFailure; };
  auto encode = [&](double q) {
    const double fKnob = knobOf(q);
    ++m_nEncodings;
    if (bStepsFixed) {
      float thresholds[MAX_CHANNELS] = {};
      const double keep[MAX_CHANNELS] = {fKnob, fKnob * fKeepRatio1, fKnob * fKeepRatio2};
      for (int ch = 0; ch < planes.GetChannels(); ++ch)
        thresholds[ch] = planes.KeepThreshold(ch, static_cast<float>(std::min(100.0, keep[ch])));
      return planes.Encode(fixedGrids, thresholds, ISOLATED_BAR, HALF_ISOLATED_BAR, stream,
                           stillWanted);
    }
    return planes.Encode(planes.MakeStepGrids(fKnob, fChromaRatio, FINEST_RATIO, nMaxSteps),
                         nullptr, ISOLATED_BAR, HALF_ISOLATED_BAR, stream, stillWanted);
  };
  CDib recon;
  auto decode = [&](double& fPsnr) -> std::unique_ptr<CWvtComp> {
    std::unique_ptr<CWvtComp> pComp = planes.MakeCompressor(stream, recon);
    if (pComp)
      fPsnr = m_pOriginal->GetPsnr(recon);
    else
      nFailure = ONDREL_ERR_DAMAGED;
    return pComp;
  };

  // A PSNR goal is searched on the PSNR the squared coefficient errors predict, corrected by
  // the difference to a real decoding (rounding to bytes, clamping, padding); the correction is
  // measured again at the point found until the real PSNR meets the goal.
  const double fSamples = static_cast<double>(settings.m_nWidth) * settings.m_nHeight *
                          (settings.m_nColorMode == CM_COLOR ? 3.0 : 1.0);
  auto predicted = [&]() {
    const double fMse = stream.fSse / fSamples;
    return fMse > 0.0 ? 10.0 * std::log10(255.0 * 255.0 / fMse) : 99.0;
  };
  // The stream of the point the rate search will keep (it keeps the largest q that meets a size,
  // the smallest that meets a PSNR), so that the winner need not be encoded again.
  SCANSTREAM kept;
  double fKeptQ = -1.0;
  auto keepIfBest = [&](double q, double fValue) {
    const bool bMeets = m_bSize ? fValue <= m_fTarget : fValue >= m_fTarget;
    if (bMeets && (fKeptQ < 0.0 || (m_bSize ? q > fKeptQ : q < fKeptQ))) {
      kept = stream;
      fKeptQ = q;
    }
  };
  double fCorrection = 0.0;
  bool bCalibrated = false;
  int nEval = 0;
  auto eval = [&](double q, double& fValue) {
    fDoneNow = m_fProgressBase + m_fProgressSpan * (0.1 + 0.8 * std::min(1.0, nEval / 10.0));
    if (m_progress && !m_progress(fDoneNow)) {
      m_result = ONDREL_ERR_CANCELLED;
      return false;
    }
    ++nEval;
    if (!encode(q)) {
      fail();
      return false;
    }
    if (m_bSize) {
      fValue = stream.nFileSize;
      keepIfBest(q, fValue);
      return true;
    }
    if (!bCalibrated) {
      double fReal = 0.0;
      if (!decode(fReal)) {
        fail();
        return false;
      }
      fCorrection = fReal - predicted();
      bCalibrated = true;
    }
    fValue = predicted() + fCorrection;
    keepIfBest(q, fValue);
    return true;
  };

  // Start where the last candidate ended, or for a size at a step that suits its bits per pixel.
  double fGuess = m_fGuessStep;
  if (fGuess <= 0.0) {
    if (bStepsFixed) {
      fGuess = std::clamp(static_cast<double>(settings.m_fKeep[0]), MIN_KEEP, 100.0);
    } else {
      const double fPixels = static_cast<double>(settings.m_nWidth) * settings.m_nHeight;
      const double fBpp = m_bSize ? std::max(0.01, 8.0 * m_fTarget / fPixels) : 1.0;
      fGuess = std::clamp(16.0 / fBpp, MIN_PIXEL_STEP, fMaxStep);
      if (!m_bSize)
        fGuess = std::clamp(std::pow(10.0, (56.0 - m_fTarget) / 20.0), MIN_PIXEL_STEP, fMaxStep);
    }
  }
  // A guess from an earlier candidate is close: the bracket starts narrow.
  double fStride = m_fGuessStep > 0.0 ? 0.01 : 0.05;
  int nMaxEvals = m_fGuessStep > 0.0 ? m_nLaterEvals : MAX_EVALS;
  double q = std::clamp(qOf(fGuess), 0.0, 1.0);
  double fPsnr = 0.0;
  out.pRecon = std::make_unique<CDib>();
  for (int nRound = 0;; ++nRound) {
    fKeptQ = -1.0;
    CRateSearch search(m_bSize, m_fTarget, m_bSize ? SIZE_CLOSE : PSNR_CLOSE, nMaxEvals);
    const ondrel_status result = search.Run(eval, q, fStride);
    if (result == ONDREL_ERR_CANCELLED) return false;
    if (result == ONDREL_ERR_UNREACHABLE) {
      out.bReachedEnd = true;
      out.fNearest = search.GetNearest().fValue;
      // The PSNR at the finest step, really decoded.
      if (!m_bSize && encode(search.GetNearest().q) && decode(out.fNearest)) return true;
      if (!m_bSize) fail();
      return m_bSize;
    }
    // The best point's stream, kept when it was made (or made again), is decoded.
    q = search.GetBest().q;
    if (fKeptQ == q) {
      std::swap(stream, kept);
      fKeptQ = -1.0;
    } else if (!encode(q)) {
      fail();
      return false;
    }
    // A size goal is settled here: the coefficients make way for the decoder's planes.
    if (m_bSize) planes.Release();
    out.pComp = decode(fPsnr);
    if (!out.pComp) {
      fail();
      return false;
    }
    if (m_bSize || (fPsnr >= m_fTarget && (fPsnr < m_fTarget + 0.25 || nRound >= 2))) break;
    if (nRound >= 3) {
      // The prediction keeps missing: walk to finer steps on real decodings.
      while (fPsnr < m_fTarget && q < 1.0) {
        fDoneNow = m_fProgressBase + 0.9 * m_fProgressSpan;
        if (m_progress && !m_progress(fDoneNow)) {
          m_result = ONDREL_ERR_CANCELLED;
          return false;
        }
        q = std::min(1.0, q + 0.004);
        if (!encode(q) || !(out.pComp = decode(fPsnr))) {
          fail();
          return false;
        }
      }
      break;
    }
    fCorrection = fPsnr - predicted();
    fStride = 0.005;
    nMaxEvals = MAX_LATER_EVALS;
  }
  if (!m_bSize && fPsnr < m_fTarget) {
    out.bReachedEnd = true;
    out.fNearest = fPsnr;
    return true;
  }
  *out.pRecon = recon;
  // A .let file holds no keep shares; the compressor reports those that thresholded it.
  for (int ch = 0; ch < MAX_CHANNELS; ++ch) {
    const double fRatio = ch == 0 ? 1.0 : ch == 1 ? fKeepRatio1 : fKeepRatio2;
    out.pComp->m_fKeep[ch] = bStepsFixed  ? static_cast<float>(std::min(100.0, knobOf(q) * fRatio))
                             : bKeepFixed ? settings.m_fKeep[ch]
                                          : 100.0f;
  }
  out.fPsnr = fPsnr;
  out.nSize = stream.nFileSize;
  out.fKnob = knobOf(q);
  out.bDone = true;
  m_fGuessStep = out.fKnob;
  return true;
}

CWavImg CSettingsSearch::MakeBase() const {
  const bool bColor = m_start.m_nColorMode == CM_COLOR;
  CWavImg base = m_start;
  base.m_bScanRange = 1;
  base.m_nLevels = 4;
  const int nLargestUseful = NextPowerOfTwo(std::max(base.m_nWidth, base.m_nHeight));
  if (!(m_nFixed & FIX_SAMPLE)) base.m_nSampleMode = bColor ? SM_H2V2 : SM_H1V1;
  // Large blocks win on photographs: fewer block edges, and the transform's four levels reach
  // further down in a long line.
  if (!(m_nFixed & FIX_BLOCK)) base.m_nBlockSize = std::min(512, nLargestUseful);
  if (!(m_nFixed & FIX_WAVELET)) base.m_nWavelet = WT_DAUB8;
  if (!(m_nFixed & FIX_SCHEMA)) base.m_nEntropySchema = ES_BY_SUBBAND_SPACE;
  return base;
}

std::unique_ptr<CDib> CSettingsSearch::MakeSample() const {
  if (m_nSampleTile <= 0 || m_nSampleTiles <= 0) return nullptr;
  // A block the user fixed larger than a tile would straddle the mosaic's seams.
  int nTile = m_nSampleTile;
  if (m_nFixed & FIX_BLOCK) nTile = std::max(nTile, m_start.m_nBlockSize);
  const CSize size = m_pOriginal->GetImageSize();
  const int nAcross = size.cx / nTile;
  const int nDown = size.cy / nTile;
  const long long nTiles = static_cast<long long>(nAcross) * nDown;
  if (nTiles < 2LL * m_nSampleTiles) return nullptr;

  // The tiles are spread evenly over the image in reading order, each from the middle of its
  // share, so that sky, detail and shadow are all represented as the whole image has them.
  const int nColumns =
      std::max(1, static_cast<int>(std::lround(std::sqrt(static_cast<double>(m_nSampleTiles)))));
  const int nRows = (m_nSampleTiles + nColumns - 1) / nColumns;
  auto pSample =
      std::make_unique<CDib>(CSize(nColumns * nTile, nRows * nTile), m_pOriginal->GetColorMode());
  if (pSample->GetBits() == nullptr) return nullptr;
  const std::size_t nBytes = m_pOriginal->GetColorMode() == CM_COLOR ? 3 : 1;
  const std::size_t nSrcStride = m_pOriginal->GetStride();
  const std::size_t nDestStride = pSample->GetStride();
  const int nSampleHeight = nRows * nTile;
  for (int k = 0; k < nRows * nColumns; ++k) {
    // Tiles past the count repeat the first ones, so the mosaic stays a full rectangle.
    const long long nIndex = ((k % m_nSampleTiles) * 2LL + 1) * nTiles / (2LL * m_nSampleTiles);
    const int nLeft = static_cast<int>(nIndex % nAcross) * nTile;
    const int nTop = static_cast<int>(nIndex / nAcross) * nTile;
    const int nDestLeft = (k % nColumns) * nTile;
    const int nDestTop = (k / nColumns) * nTile;
    // Both images are stored bottom-up.
    for (int y = 0; y < nTile; ++y) {
      const BYTE* pSrc = m_pOriginal->GetBits() +
                         static_cast<std::size_t>(size.cy - 1 - (nTop + y)) * nSrcStride +
                         nLeft * nBytes;
      BYTE* pDest = pSample->GetBits() +
                    static_cast<std::size_t>(nSampleHeight - 1 - (nDestTop + y)) * nDestStride +
                    nDestLeft * nBytes;
      std::memcpy(pDest, pSrc, static_cast<std::size_t>(nTile) * nBytes);
    }
  }
  return pSample;
}

ondrel_status CSettingsSearch::RunSampled(const CDib& sample) {
  // Most of the time goes to the whole image's encodings, each as costly as the sample's whole
  // search of one candidate.
  constexpr double SAMPLE_SHARE = 0.4;
  const CSize sampleSize = sample.GetImageSize();
  const double fShare = static_cast<double>(sampleSize.cx) * sampleSize.cy /
                        (static_cast<double>(m_start.m_nWidth) * m_start.m_nHeight);
  CWavImg sampleStart = m_start;
  sampleStart.m_nWidth = sampleSize.cx;
  sampleStart.m_nHeight = sampleSize.cy;
  // A size goal keeps its bits per pixel on the sample; a PSNR goal is the same.
  CSettingsSearch search(&sample, sampleStart, m_nFixed, m_bSize,
                         m_bSize ? m_fTarget * fShare : m_fTarget);
  search.SetSampling(0, 0);
  const ondrel_status result =
      search.Run([&](double fDone) { return !m_progress || m_progress(SAMPLE_SHARE * fDone); });
  m_nEncodings += search.GetEncodings();
  if (result != ONDREL_OK && result != ONDREL_ERR_UNREACHABLE) return result;

  CWavImg settings = MakeBase();
  m_fGuessStep = 0.0;
  if (result == ONDREL_OK) {
    // Only the settings travel: the ranges and steps are the whole image's own.
    const std::unique_ptr<CWvtComp> pChosen = search.TakeCompressor();
    settings.m_nSampleMode = pChosen->m_nSampleMode;
    settings.m_nBlockSize = pChosen->m_nBlockSize;
    settings.m_nWavelet = pChosen->m_nWavelet;
    settings.m_nEntropySchema = pChosen->m_nEntropySchema;
    m_fGuessStep = search.GetKnob();
  }
  // An unreachable target on the sample says little about the whole image: its own search from
  // the usual start decides, at full cost.
  m_nLaterEvals = MAX_EVALS;
  m_fProgressBase = SAMPLE_SHARE;
  m_fProgressSpan = 1.0 - SAMPLE_SHARE;
  CANDIDATE best;
  if (!TryCandidate(settings, best)) return m_result;
  if (!best.bDone) {
    m_fNearest = best.fNearest;
    return ONDREL_ERR_UNREACHABLE;
  }
  m_bSampled = true;
  return Finish(best);
}

ondrel_status CSettingsSearch::Finish(CANDIDATE& best) {
  if (m_progress && !m_progress(1.0)) return ONDREL_ERR_CANCELLED;
  m_pComp = std::move(best.pComp);
  m_pRecon = std::move(best.pRecon);
  m_fPsnr = best.fPsnr;
  m_fKnob = best.fKnob;
  return ONDREL_OK;
}

ondrel_status CSettingsSearch::Run(const ProgressFn& progress) {
  m_progress = progress;
  m_result = ONDREL_OK;
  m_nEncodings = 0;
  m_fGuessStep = 0.0;
  m_nLaterEvals = MAX_LATER_EVALS;
  m_bSampled = false;
  const bool bColor = m_start.m_nColorMode == CM_COLOR;
  if (const std::unique_ptr<CDib> pSample = MakeSample()) return RunSampled(*pSample);

  const CWavImg base = MakeBase();

  // The candidates after the first, each a change of one knob from the best so far.
  enum EKnob {
    KNOB_BLOCK_DOWN,
    KNOB_BLOCK_UP,
    KNOB_WAVELET6,
    KNOB_WAVELET4,
    KNOB_SAMPLE11,
    KNOB_SAMPLE21
  };
  std::vector<EKnob> knobs;

  if (!(m_nFixed & FIX_BLOCK)) {
    if (base.m_nBlockSize > 16) knobs.push_back(KNOB_BLOCK_DOWN);
    // A block larger than the image pays for its padding: never seen to win.
    if (2 * base.m_nBlockSize <= std::max(base.m_nWidth, base.m_nHeight))
      knobs.push_back(KNOB_BLOCK_UP);
  }
  if (!(m_nFixed & FIX_WAVELET)) {
    knobs.push_back(KNOB_WAVELET6);
    knobs.push_back(KNOB_WAVELET4);
  }
  if (bColor && !(m_nFixed & FIX_SAMPLE)) {
    knobs.push_back(KNOB_SAMPLE11);
    knobs.push_back(KNOB_SAMPLE21);
  }

  const double fTotal = 1.0 + static_cast<double>(knobs.size());
  m_fProgressBase = 0.0;
  m_fProgressSpan = 1.0 / fTotal;
  CANDIDATE best;
  if (!TryCandidate(base, best)) return m_result;
  if (!best.bDone) {
    m_fNearest = best.fNearest;
    return ONDREL_ERR_UNREACHABLE;
  }
  auto better = [&](const CANDIDATE& a, const CANDIDATE& b) {
    return m_bSize ? a.fPsnr > b.fPsnr : a.nSize < b.nSize;
  };
  for (std::size_t i = 0; i < knobs.size(); ++i) {
    m_fProgressBase = static_cast<double>(i + 1) / fTotal;
    CWavImg settings = best.settings;
    switch (knobs[i]) {
      case KNOB_BLOCK_DOWN:
        settings.m_nBlockSize /= 2;
        break;
      case KNOB_BLOCK_UP:
        settings.m_nBlockSize *= 2;
        break;
      case KNOB_WAVELET6:
        settings.m_nWavelet = WT_DAUB6;
        break;
      case KNOB_WAVELET4:
        settings.m_nWavelet = WT_DAUB4;
        break;
      case KNOB_SAMPLE11:
        settings.m_nSampleMode = SM_H1V1;
        break;
      case KNOB_SAMPLE21:
        settings.m_nSampleMode = SM_H2V1;
        break;
    }
    if (settings.m_nBlockSize == best.settings.m_nBlockSize &&
        settings.m_nWavelet == best.settings.m_nWavelet &&
        settings.m_nSampleMode == best.settings.m_nSampleMode)
      continue;
    // A larger block is only worth a try when the smaller one lost; Daubechies 4 only when 6
    // beat 8.
    if (knobs[i] == KNOB_BLOCK_UP && best.settings.m_nBlockSize != base.m_nBlockSize) continue;
    if (knobs[i] == KNOB_WAVELET4 && best.settings.m_nWavelet != WT_DAUB6) continue;
    CANDIDATE candidate;
    const double fGuess = m_fGuessStep;
    if (!TryCandidate(settings, candidate)) return m_result;
    if (candidate.bDone && better(candidate, best)) {
      best = std::move(candidate);
    } else {
      m_fGuessStep = fGuess;
    }
  }
  return Finish(best);
}
