// codec/enc/CPerceptSearch.cpp: the step settled on estimates, then met on real streams.
#include "codec/enc/CPerceptSearch.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "codec/enc/CPerceptWeights.h"
#include "codec/enc/CRateSearch.h"
#include "codec/enc/CRdCoder.h"
#include "codec/enc/CRunTrellis.h"
#include "codec/enc/CScanPlanes.h"
#include "codec/enc/CScoreBands.h"
#include "codec/enc/CSettingsSearch.h"
#include "codec/enc/EncodeGoal.h"
#include "image/CSsim.h"

namespace {

// The finest pixel-domain step the knob reaches.
constexpr double MIN_PIXEL_STEP = 0.25;
// Chroma step / luma step at full chroma weight without subsampling (as the PSNR search found
// it; the finest subband's ratio is PERCEPT_OPTIONS::fFinestRatio); a chroma weight below 1
// widens the chroma steps by its square root, which keeps every channel's error per bit equal.
constexpr double CHROMA_RATIO = 1.2;
// Estimates the knob may spend on the goal, and deflated encodings on meeting a size exactly.
constexpr int MAX_ESTIMATES = 10;
constexpr int MAX_PACKS = 6;
// A size is met closely enough within this share below it; a PSNR within these dB above, an
// SSIM in decibels likewise.
constexpr double SIZE_CLOSE = 0.004;
constexpr double PSNR_CLOSE = 0.05;
constexpr double SSIM_DB_CLOSE = 0.03;
// How fast the logarithm of the size grows with the knob, at first; each walk learns its own.
constexpr double FIRST_SLOPE = 14.0;
// Steps this close together with sizes either side of the target are a jump in size, past
// which the bound above widens this many times.
constexpr double JUMP_WIDTH = 0.003;
constexpr double NARROW_WIDENING = 50.0;
// A large subband is estimated on a quarter of its slices.
constexpr int SAMPLING = 4;

int NextPowerOfTwo(int n) {
  int p = 1;
  while (p < n && p < 2048) p <<= 1;
  return p;
}

}  // namespace

// Everything the search holds for its one transform.
struct CPerceptSearch::STATE {
  CWavImg settings;
  std::unique_ptr<CScanPlanes> pPlanes;
  std::unique_ptr<CRdCoder> pCoder;
  double fMaxStep = 1.0;  // the pixel step at q = 0; q = 1 is MIN_PIXEL_STEP
  double fSpan = 1.0;
  double fChromaRatio = 1.0;
  int nMaxSteps = 255;
  int nSampling = 1;            // of the estimates
  double fSlope = FIRST_SLOPE;  // d log(size) / dq
  double fCalibration = 1.0;    // real bytes / estimated bytes of the last streams deflated
  double fNarrowShare = 0.0;    // NarrowSparse's bound, widened past a jump in size
  double q = 0.0;
  double fSize = 0.0;  // of the file at q: real when packed, else estimated and calibrated
  SCANSTREAM stream;
  // A factor on each (channel, subband)'s step, channel-major; empty: none.
  std::vector<double> bandScales;

  double StepOf(double fq) const { return fMaxStep * std::exp(-fq * fSpan); }
  double QOf(double fStep) const { return std::log(fMaxStep / fStep) / fSpan; }
};

CPerceptSearch::CPerceptSearch(const CDib* pOriginal, const CWavImg& settings, unsigned nFixed,
                               int nGoal, double fTarget, int nTune)
    : m_pOriginal(pOriginal),
      m_start(settings),
      m_nFixed(nFixed),
      m_nGoal(nGoal),
      m_fTarget(fTarget),
      m_tuning(TUNING::Of(nTune)) {}

CPerceptSearch::~CPerceptSearch() = default;

double CPerceptSearch::GetSsim() {
  if (m_fSsim < 0.0 && m_pRecon && !CSsim::Compare(*m_pOriginal, *m_pRecon, &m_fSsim, nullptr))
    m_fSsim = 0.0;
  return std::max(0.0, m_fSsim);
}

double CPerceptSearch::ChromaWeight() const {
  return m_options.fChromaWeight >= 0.0 ? m_options.fChromaWeight : m_tuning.fChromaWeight;
}

bool CPerceptSearch::Progress(double fDone) {
  m_fDone = std::max(m_fDone, std::min(1.0, fDone));
  if (m_progress && !m_progress(m_fDone)) {
    m_result = ONDREL_ERR_CANCELLED;
    return false;
  }
  return true;
}

CWavImg CPerceptSearch::MakeBase(const CWavImg& start, unsigned nFixed, double fBpp) {
  CWavImg base = start;
  base.m_bScanRange = 1;
  base.m_nLevels = 4;
  const int nLargestUseful = NextPowerOfTwo(std::max(base.m_nWidth, base.m_nHeight));
  // Full-resolution chroma at coarse chroma steps beats subsampling on both measures from about
  // 0.75 bits per pixel up; below 0.5 the bits the subsampled chroma leaves to the luma are
  // worth more (on Kodak photographs, every tuning). A block of 512 beats 256 (more seams) and
  // 1024 (more padding) on photographs.
  const bool bSubsample = fBpp > 0.0 && fBpp < SUBSAMPLED_BPP;
  if (!(nFixed & FIX_SAMPLE)) base.m_nSampleMode = bSubsample ? SM_H2V2 : SM_H1V1;
  if (!(nFixed & FIX_BLOCK)) base.m_nBlockSize = std::min(512, nLargestUseful);
  if (!(nFixed & FIX_WAVELET)) base.m_nWavelet = WT_DAUB8;
  if (!(nFixed & FIX_SCHEMA)) base.m_nEntropySchema = ES_BY_SUBBAND_SPACE;
  if (base.m_nColorMode != CM_COLOR) base.m_nSampleMode = SM_H1V1;
  return base;
}

bool CPerceptSearch::Encode(STATE& st, double q, bool bPack, bool bLearn) {
  const double fStep = st.StepOf(q);
  RDPARAMS rd;
  rd.fLambda = m_tuning.fMu * fStep * fStep * (st.settings.m_nColorMode == CM_COLOR ? 3.0 : 1.0);
  rd.fChannelWeight[1] = rd.fChannelWeight[2] = ChromaWeight();
  rd.bPerceptual = m_tuning.fStrength > 0.0 && m_options.bWeights;
  if (!m_options.bTrellis) {
    rd.bTrellis = false;
    rd.fIsolated = CSettingsSearch::ISOLATED_BAR;
    rd.fHalfIsolated = CSettingsSearch::HALF_ISOLATED_BAR;
  }
  if (!m_options.bEstimates) bPack = true;
  if (!m_options.bLearnCosts) bLearn = false;
  std::vector<ZEROGRID> grids =
      st.pPlanes->MakeStepGrids(fStep, st.fChromaRatio, m_options.fFinestRatio, st.nMaxSteps,
                                st.bandScales.empty() ? nullptr : &st.bandScales);
  NarrowSparse(st, grids);
  // A quality goal measures the reconstruction, which needs every symbol.
  const int nSampling = m_nGoal == GOAL_SIZE ? st.nSampling : 1;
  if (!Code(st, bPack, [&](const std::function<bool()>& stillWanted) {
        return st.pCoder->Encode(grids, nullptr, rd, bLearn, bPack, nSampling, st.stream,
                                 stillWanted);
      }))
    return false;
  st.q = q;
  return true;
}

bool CPerceptSearch::PackSettled(STATE& st) {
  if (st.stream.symbols.size() != st.pPlanes->GetValueCount()) return false;
  return Code(st, true, [&](const std::function<bool()>& stillWanted) {
    return st.pCoder->Pack(st.stream, stillWanted);
  });
}

bool CPerceptSearch::Code(STATE& st, bool bPacked,
                          const std::function<bool(const std::function<bool()>&)>& code) {
  // Asked from inside the encoding of a large image; a no stops the search as a cancel.
  bool bCancelled = false;
  const std::function<bool()> stillWanted = [&]() {
    bCancelled = !Progress(m_fDone);
    return !bCancelled;
  };
  (bPacked ? m_nPacks : m_nEstimates)++;
  if (!code(stillWanted)) {
    m_result = bCancelled ? ONDREL_ERR_CANCELLED : ONDREL_ERR_OUT_OF_MEMORY;
    return false;
  }
  double fEstimate = 0.0;
  for (double f : st.stream.estimates) fEstimate += f;
  if (bPacked) {
    double fReal = 0.0;
    for (DWORD n : st.stream.sizes) fReal += n;
    if (fEstimate > 0.0) st.fCalibration = fReal / fEstimate;
    st.fSize = st.stream.nFileSize;
  } else {
    st.fSize = static_cast<double>(st.stream.nFileSize) + fEstimate * (st.fCalibration - 1.0);
  }
  return true;
}

void CPerceptSearch::NarrowSparse(const STATE& st, std::vector<ZEROGRID>& grids) const {
  if (st.settings.m_nEntropySchema != ES_BY_SUBBAND_SPACE || !m_options.bNarrow) return;
  const int n = st.settings.GetSubbands();
  const int C = st.settings.GetChannels();
  // A subband a little past 63 steps loses the zero-run code, which costs its many zeros far
  // more than clamping its few largest values costs them: such a subband keeps 63 steps. The
  // chroma channels share their steps (one precision row), so they narrow together or not.
  auto clamped = [&](int ch, int s, const ZEROGRID& g) {
    const int nSide = std::min(g.nZero, g.nSteps - g.nZero);
    return st.pPlanes->ClampError(ch, s, (static_cast<float>(nSide) + 0.5f) * g.fStep);
  };
  for (int s = 0; s < n; ++s) {
    for (int nRow = 0; nRow < (C == 3 ? 2 : 1); ++nRow) {
      const int nFirst = nRow == 0 ? 0 : 1;
      const int nLast = nRow == 0 ? 0 : C - 1;
      if (grids[static_cast<std::size_t>(nFirst * n + s)].nSteps <= 63) continue;
      bool bNarrow = true;
      std::vector<ZEROGRID> narrowed;
      for (int ch = nFirst; ch <= nLast; ++ch) {
        const ZEROGRID g = CZeroGrid::Narrow(grids[static_cast<std::size_t>(ch * n + s)], 63);
        const double fRatio =
            clamped(ch, s, g) /
            (static_cast<double>(st.pPlanes->GetLength(ch, s)) * g.fStep * g.fStep);
        bNarrow = bNarrow && fRatio <= st.fNarrowShare;
        narrowed.push_back(g);
      }
      if (!bNarrow) continue;
      for (int ch = nFirst; ch <= nLast; ++ch)
        grids[static_cast<std::size_t>(ch * n + s)] =
            narrowed[static_cast<std::size_t>(ch - nFirst)];
    }
  }
}

bool CPerceptSearch::ChooseByScore(STATE& st) {
  const int n = st.settings.GetSubbands();
  const int C = st.settings.GetChannels();
  std::vector<double> factors = st.bandScales;
  if (factors.empty()) factors.assign(static_cast<std::size_t>(C * n), 1.0);
  const int nSampling = std::exchange(st.nSampling, 1);  // a reconstruction needs every symbol
  const double q = st.q;
  const bool bOk = CScoreBands::Choose(
      [&](const std::vector<double>& tried, double fq, double& fScore, double& fLog) {
        st.bandScales = tried;
        double fPsnr = 0.0;
        double fSsim = 0.0;
        if (!Encode(st, fq, false, false) || !Measure(st, fPsnr, fSsim)) return false;
        fScore = m_tuning.Score(fPsnr, fSsim);
        fLog = std::log(st.fSize);
        return true;
      },
      q, CScoreBands::Groups(m_options.nScoreGroups, n, C), factors);
  st.bandScales = factors;
  st.nSampling = nSampling;
  return bOk && Encode(st, q, false, true);
}

bool CPerceptSearch::Measure(STATE& st, double& fPsnr, double& fSsim) {
  CDib recon;
  st.pPlanes->Reconstruct(st.stream, recon);
  fPsnr = m_pOriginal->GetPsnr(recon);
  std::vector<float> luma;
  const CSize size = recon.GetImageSize();
  if (!CSsim::GetLuma(recon, &luma) ||
      !CSsim::Ssim(m_lumaPlane.data(), size.cx, luma.data(), size.cx, size.cx, size.cy, &fSsim)) {
    m_result = ONDREL_ERR_OUT_OF_MEMORY;
    return false;
  }
  return true;
}

bool CPerceptSearch::SettleSize(STATE& st) {
  // The logarithm of the size is close to a straight line in q: a secant walk on the estimates,
  // which needs two or three of them once the byte costs have learnt the image.
  double q = st.q;
  for (int nEval = 0; nEval < MAX_ESTIMATES; ++nEval) {
    const double fSize = st.fSize;
    const double fError = std::log(m_fTarget / fSize);
    if (std::fabs(fError) < m_options.fEstimateClose) break;
    const double qNext = std::clamp(q + fError / st.fSlope, 0.0, 1.0);
    if (qNext == q) break;
    if (!Progress(0.2 + 0.5 * nEval / MAX_ESTIMATES) || !Encode(st, qNext, false, true))
      return false;
    if (st.fSize != fSize)
      st.fSlope = std::clamp(std::log(st.fSize / fSize) / (qNext - q), 2.0, 60.0);
    q = qNext;
  }
  // At the coarsest step and still over: the real streams say whether the size can be met.
  if (q <= 0.0 && st.fSize > m_fTarget * (1.0 + m_options.fEstimateClose)) {
    if (!Encode(st, 0.0, true, false)) return false;
    m_fNearest = st.fSize;
    return st.fSize <= m_fTarget;
  }
  return true;
}

bool CPerceptSearch::SettleQuality(STATE& st) {
  const bool bPsnr = m_nGoal == GOAL_PSNR;
  // A PSNR is predicted from the squared errors of the coefficients, corrected by a real
  // reconstruction (rounding to bytes, clamping, padding); an SSIM is measured every time.
  const double fSamples = static_cast<double>(st.settings.m_nWidth) * st.settings.m_nHeight *
                          (st.settings.m_nColorMode == CM_COLOR ? 3.0 : 1.0);
  auto predicted = [&]() {
    const double fMse = st.stream.fSse / fSamples;
    return fMse > 0.0 ? 10.0 * std::log10(255.0 * 255.0 / fMse) : 99.0;
  };
  double fCorrection = 0.0;
  double fPsnr = 0.0;
  double fSsim = 0.0;
  if (bPsnr) {
    if (!Measure(st, fPsnr, fSsim)) return false;
    fCorrection = fPsnr - predicted();
  }
  bool bStopped = false;
  int nEval = 0;
  auto eval = [&](double q, double& fValue) {
    if (!Progress(0.2 + 0.5 * nEval++ / MAX_ESTIMATES) || !Encode(st, q, false, true) ||
        (!bPsnr && !Measure(st, fPsnr, fSsim))) {
      bStopped = true;
      return false;
    }
    fValue = bPsnr ? predicted() + fCorrection : SsimDb(fSsim);
    return true;
  };
  const double fTarget = bPsnr ? m_fTarget : SsimDb(m_fTarget);
  CRateSearch search(false, fTarget, bPsnr ? PSNR_CLOSE : SSIM_DB_CLOSE, MAX_ESTIMATES);
  const ondrel_status result = search.Run(eval, st.q, 0.03);
  if (result == ONDREL_ERR_CANCELLED || bStopped) return false;
  if (result == ONDREL_ERR_UNREACHABLE) {
    m_fNearest = bPsnr ? search.GetNearest().fValue : SsimOfDb(search.GetNearest().fValue);
    return false;
  }
  st.q = search.GetBest().q;
  return true;
}

bool CPerceptSearch::Decode(STATE& st, const SCANSTREAM& stream) {
  auto pRecon = std::make_unique<CDib>();
  m_pComp = st.pPlanes->MakeCompressor(stream, *pRecon);
  if (!m_pComp) {
    m_result = ONDREL_ERR_OUT_OF_MEMORY;
    return false;
  }
  // A .let file holds no keep shares; the compressor reports those that thresholded it.
  for (int ch = 0; ch < MAX_CHANNELS; ++ch)
    m_pComp->m_fKeep[ch] = (m_nFixed & FIX_KEEP) ? st.settings.m_fKeep[ch] : 100.0f;
  m_fPsnr = m_pOriginal->GetPsnr(*pRecon);
  m_fSsim = -1.0;
  m_pRecon = std::move(pRecon);
  return true;
}

ondrel_status CPerceptSearch::FinishSize(STATE& st) {
  // From here the costs stay as they are: the same q gives the same symbols, and a secant walk
  // on real sizes ends inside the size.
  SCANSTREAM best;
  double fBestQ = -1.0;
  double fBestSize = 0.0;
  double qOver = 2.0;  // the finest step known to be too large
  double q = st.q;
  for (int nPass = 0; nPass < 2; ++nPass) {
    double qLast = -1.0;
    double fLastSize = 0.0;
    for (int nPack = 0; nPack < MAX_PACKS; ++nPack) {
      if (!Progress(0.7 + 0.25 * nPack / MAX_PACKS)) return m_result;
      // The estimate the walk settled on is deflated as it is, when it holds every symbol.
      const bool bPacked =
          nPass == 0 && nPack == 0 && q == st.q && m_options.bPackSettled && PackSettled(st);
      if (m_result != ONDREL_OK || (!bPacked && !Encode(st, q, true, false))) return m_result;
      const double fSize = st.fSize;
      if (fSize <= m_fTarget && (q > fBestQ || fSize > fBestSize)) {
        best = st.stream;
        fBestQ = q;
        fBestSize = fSize;
      }
      if (fSize > m_fTarget) qOver = std::min(qOver, q);
      if (fSize <= m_fTarget && fSize >= m_fTarget * (1.0 - SIZE_CLOSE)) break;
      if (qLast >= 0.0 && q != qLast && fSize != fLastSize)
        st.fSlope = std::clamp(std::log(fSize / fLastSize) / (q - qLast), 2.0, 60.0);
      qLast = q;
      fLastSize = fSize;
      // Aim inside the size by half the closeness allowed.
      const double qNext = std::clamp(
          q + std::log(m_fTarget * (1.0 - SIZE_CLOSE / 2) / fSize) / st.fSlope, 0.0, 1.0);
      if (qNext == q) break;
      q = qNext;
    }
    // A size that jumps between two steps a hair apart is a subband crossing 63 steps and
    // taking its whole stream out of the zero-run code: well short of the size below the jump,
    // those subbands are narrowed on a wider bound and the walk goes on from above it.
    const bool bJump =
        fBestQ >= 0.0 && fBestSize < m_fTarget * (1.0 - SIZE_CLOSE) && qOver - fBestQ < JUMP_WIDTH;
    if (nPass > 0 || !bJump || !m_options.bJumpRetry) break;
    st.fNarrowShare *= NARROW_WIDENING;
    q = qOver;
  }
  // Real streams larger than every estimate that met the size: coarser steps until one fits.
  while (fBestQ < 0.0 && q > 0.0) {
    q = std::max(0.0, q - 0.01);
    if (!Progress(0.95) || !Encode(st, q, true, false)) return m_result;
    if (st.fSize <= m_fTarget) {
      best = st.stream;
      fBestQ = q;
    }
  }
  if (fBestQ < 0.0) {
    m_fNearest = st.fSize;
    return ONDREL_ERR_UNREACHABLE;
  }
  // The coefficients make way for the decoder's planes.
  st.pPlanes->Release();
  if (!Decode(st, best)) return m_result;
  return Progress(1.0) ? ONDREL_OK : ONDREL_ERR_CANCELLED;
}

ondrel_status CPerceptSearch::FinishQuality(STATE& st) {
  // The symbols settled on came from costs that kept learning, so the file's own quality
  // decides: a little finer each time until it reaches the goal.
  double q = st.q;
  for (;;) {
    if (!Progress(0.8) || !Encode(st, q, true, false) || !Decode(st, st.stream)) return m_result;
    const double fValue = m_nGoal == GOAL_PSNR ? m_fPsnr : GetSsim();
    if (fValue >= m_fTarget) break;
    if (q >= 1.0) {
      m_pComp.reset();
      m_pRecon.reset();
      m_fNearest = fValue;
      return ONDREL_ERR_UNREACHABLE;
    }
    q = std::min(1.0, q + 0.004);
  }
  return Progress(1.0) ? ONDREL_OK : ONDREL_ERR_CANCELLED;
}

ondrel_status CPerceptSearch::Finish(STATE& st) {
  return m_nGoal == GOAL_SIZE ? FinishSize(st) : FinishQuality(st);
}

ondrel_status CPerceptSearch::Run(const ProgressFn& progress) {
  m_progress = progress;
  m_result = ONDREL_OK;
  m_nEstimates = 0;
  m_nPacks = 0;
  m_fDone = 0.0;
  m_fSsim = -1.0;
  m_pComp.reset();
  m_pRecon.reset();
  if (!Progress(0.0)) return m_result;
  if (!CSsim::GetLuma(*m_pOriginal, &m_lumaPlane)) return ONDREL_ERR_OUT_OF_MEMORY;

  STATE st;
  const double fPixels = static_cast<double>(m_start.m_nWidth) * m_start.m_nHeight;
  const double fBpp = m_nGoal == GOAL_SIZE && fPixels > 0.0 ? 8.0 * m_fTarget / fPixels : 0.0;
  st.settings = MakeBase(m_start, m_nFixed, fBpp);
  if (m_options.nBlockSize > 0 && !(m_nFixed & FIX_BLOCK))
    st.settings.m_nBlockSize =
        std::min(m_options.nBlockSize,
                 NextPowerOfTwo(std::max(st.settings.m_nWidth, st.settings.m_nHeight)));
  if (m_options.nChroma != PERCEPT_OPTIONS::CHROMA_BY_SIZE && !(m_nFixed & FIX_SAMPLE) &&
      st.settings.m_nColorMode == CM_COLOR)
    st.settings.m_nSampleMode =
        m_options.nChroma == PERCEPT_OPTIONS::CHROMA_2X2 ? SM_H2V2 : SM_H1V1;
  st.fNarrowShare = m_options.fNarrowShare;
  st.pPlanes = std::make_unique<CScanPlanes>(st.settings);
  if (!st.pPlanes->Load(*m_pOriginal, (m_nFixed & FIX_KEEP) ? st.settings.m_fKeep : nullptr))
    return ONDREL_ERR_OUT_OF_MEMORY;
  st.pCoder = std::make_unique<CRdCoder>(*st.pPlanes);
  if (m_tuning.fStrength > 0.0 && m_options.bWeights) {
    PERCEPT_PARAMS params;
    params.fStrength = m_tuning.fStrength;
    const std::vector<float> pixels = CPerceptWeights::PixelWeights(
        m_lumaPlane, st.settings.m_nWidth, st.settings.m_nHeight, params);
    st.pCoder->SetWeights(
        CPerceptWeights::Make(pixels, st.pPlanes->GetSettings(), m_options.fSeamWeight));
    if (m_options.bChromaPadding && st.settings.GetChannels() == 3)
      st.pCoder->SetChromaWeights(
          CPerceptWeights::MakeFlat(st.pPlanes->GetSettings(), m_options.fSeamWeight, 1));
  }
  if (!Progress(0.2)) return m_result;
  st.nMaxSteps = st.settings.m_nEntropySchema == ES_BY_SUBBAND_SPACE ? 255 : 63;
  st.fMaxStep = std::max(4.0 * st.pPlanes->GetMaxMagnitude() * st.settings.m_nBlockSize,
                         4.0 * MIN_PIXEL_STEP);
  st.fSpan = std::log(st.fMaxStep / MIN_PIXEL_STEP);
  const double fShare = st.settings.m_nSampleMode == SM_H2V2   ? 4.0
                        : st.settings.m_nSampleMode == SM_H2V1 ? 2.0
                                                               : 1.0;
  st.fChromaRatio = CHROMA_RATIO / std::sqrt(fShare) / std::sqrt(ChromaWeight());
  if (m_options.fChromaStep != 1.0) st.fChromaRatio *= m_options.fChromaStep;
  const std::size_t nLargest = st.pPlanes->GetLength(0, st.settings.GetSubbands() - 1);
  st.nSampling =
      m_options.bSampledEstimates && nLargest >= m_options.nSampledSlices * CRunTrellis::SLICE
          ? SAMPLING
          : 1;

  // The first guess: a step that suits a size's bits per pixel, or the usual step of a quality;
  // its encoding teaches the byte costs the image's statistics before anything is compared.
  const double fGuess = m_nGoal == GOAL_PSNR
                            ? std::pow(10.0, (56.0 - m_fTarget) / 20.0)
                            : 16.0 / (m_nGoal == GOAL_SIZE ? std::max(0.01, fBpp) : 1.0);
  if (!Encode(st, std::clamp(st.QOf(std::clamp(fGuess, MIN_PIXEL_STEP, st.fMaxStep)), 0.0, 1.0),
              false, true) ||
      !Encode(st, st.q, false, true))
    return m_result;
  bool bSettled = m_nGoal == GOAL_SIZE ? SettleSize(st) : SettleQuality(st);
  if (bSettled && m_options.bScoreBands && m_nGoal == GOAL_SIZE)
    bSettled = ChooseByScore(st) && SettleSize(st);
  if (!bSettled) return m_result != ONDREL_OK ? m_result : ONDREL_ERR_UNREACHABLE;
  return Finish(st);
}
