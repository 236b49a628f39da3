// codec/enc/CPerceptSearch.h: the optimising encoder for what people see. For one image it takes
// the settings that win on photographs (those the user did not fix), transforms once, and finds
// the quantizer step that meets the goal on the sizes the byte counts predict (CRdCoder), with
// the symbols chosen by rate and by an error weighed as the tuning says (CRunTrellis,
// CPerceptWeights); only then are the streams deflated, as often as meeting a size exactly
// takes. Every file it returns has been read back and decoded by the unchanged reader and
// decoder, and what they made of it is the reconstruction it reports.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "codec/CWavImg.h"
#include "codec/CWvtComp.h"
#include "codec/enc/CScanPlanes.h"
#include "codec/enc/CScoreBands.h"
#include "codec/enc/Tuning.h"
#include "image/CDib.h"
#include "ondrel/ondrel_status.h"

// The pieces the search is built of, each on by default (the product never changes them). A
// measurement turns one off, or back to its simpler form, to see what it is worth on its own.
struct PERCEPT_OPTIONS {
  enum : int { CHROMA_BY_SIZE = 0, CHROMA_FULL = 1, CHROMA_2X2 = 2 };
  // Luma errors weighed by how visible they are (CPerceptWeights); off: the squared error alone.
  bool bWeights = true;
  // Symbols priced by the bytes the image's own streams hold (CByteCosts learning from each
  // encoding); off: every byte at 8 bits.
  bool bLearnCosts = true;
  // The step walked on sizes predicted from byte counts; off: every encoding deflated.
  bool bEstimates = true;
  // Large subbands estimated on a quarter of their slices; off: on every slice. A subband is
  // large from this many slices.
  bool bSampledEstimates = true;
  std::size_t nSampledSlices = 32;
  // The symbols of the estimate the step settled on are deflated as they are, when the
  // estimate holds them all; off: chosen again at the costs that estimate taught.
  bool bPackSettled = true;
  // The step is settled on estimates within this share of the size either side (the deflated
  // encodings that follow meet the size itself).
  double fEstimateClose = 0.03;
  // Symbols chosen by the trellis over zero runs (CRunTrellis); off: the nearest point with
  // lone +-1 dropped below the PSNR search's bars (CRdQuantizer).
  bool bTrellis = true;
  // Chroma subsampled 2 x 2 below SUBSAMPLED_BPP (CHROMA_BY_SIZE), never, or always.
  int nChroma = CHROMA_BY_SIZE;
  // Subbands a little past 63 steps narrowed to keep the zero-run code, on this bound of the
  // clamped error's share, and widened once past a jump in size.
  bool bNarrow = true;
  double fNarrowShare = 0.001;
  bool bJumpRetry = true;
  // The chroma channels' weight in the symbol choice; negative: the tuning's.
  double fChromaWeight = -1.0;
  // Measured and left off (bench/RESULTS.md); the defaults are the product's search.
  // Luma coefficients whose basis functions reach an edge shared with another block weigh this
  // many times more at the finest level (halving toward 1 per coarser level), since each block
  // is reconstructed alone and its error shows as a step at the edge; 1: no such weighing.
  double fSeamWeight = 1.0;
  // The block size; 0: MakeBase's.
  int nBlockSize = 0;
  // Chroma errors in the padding past the image weigh nothing, as the luma's do (with the
  // weights); with fSeamWeight the chroma's seams weigh more too.
  bool bChromaPadding = false;
  // A factor on the chroma's steps (over CHROMA_RATIO's).
  double fChromaStep = 1.0;
  // The finest subband's step over the others' (the one default the PSNR search found).
  double fFinestRatio = 1.15;
  // The steps of a few groups of subbands scaled where the file's own score gains more than
  // the same bytes spent on every subband alike (CScoreBands), at the settled knob of a size
  // goal; nScoreGroups: CScoreBands::GROUP_* bits.
  bool bScoreBands = false;
  int nScoreGroups =
      CScoreBands::GROUP_FINEST | CScoreBands::GROUP_NEXT | CScoreBands::GROUP_CHROMA;
};

class CPerceptSearch {
 public:
  using ProgressFn = std::function<bool(double fDone)>;

  // pOriginal: not owned, outlives Run. settings: where to start, with colour mode and size of
  // the image; nFixed: FIX_* knobs taken as given (not FIX_PRECISION: the step is this search's
  // knob); nGoal: GOAL_SIZE (fTarget bytes of the whole file), GOAL_PSNR (dB) or GOAL_SSIM (the
  // luma SSIM, below 1); nTune: TUNE_*.
  CPerceptSearch(const CDib* pOriginal, const CWavImg& settings, unsigned nFixed, int nGoal,
                 double fTarget, int nTune);
  ~CPerceptSearch();

  // Before Run; the defaults are the product's search.
  void SetOptions(const PERCEPT_OPTIONS& options) { m_options = options; }

  // ONDREL_OK, ONDREL_ERR_UNREACHABLE (GetNearest() tells how near), ONDREL_ERR_CANCELLED, or
  // ONDREL_ERR_OUT_OF_MEMORY when the transform or a deflate could not get its memory.
  [[nodiscard]] ondrel_status Run(const ProgressFn& progress);

  std::unique_ptr<CWvtComp> TakeCompressor() { return std::move(m_pComp); }
  std::unique_ptr<CDib> TakeReconstruction() { return std::move(m_pRecon); }
  double GetPsnr() const { return m_fPsnr; }
  // After ok and before TakeReconstruction: the luma SSIM, measured at the first call.
  double GetSsim();
  // After ok and before TakeReconstruction: the tuning's score of the file.
  double GetScore() { return m_tuning.Score(m_fPsnr, GetSsim()); }
  // After unreachable: the nearest value the search could reach, in the goal's unit.
  double GetNearest() const { return m_fNearest; }
  // Encodings estimated and deflated, for the benchmark and the tests.
  int GetEstimates() const { return m_nEstimates; }
  int GetPacks() const { return m_nPacks; }

  // The settings the search starts from for an image: Daubechies 8, blocks of 512 (or the
  // image's side rounded up to a power of two when smaller), one stream per subband and
  // channel, and chroma at full resolution unless the file is to have fewer than
  // SUBSAMPLED_BPP bits per pixel (fBpp; 0 when not known), where 2 x 2 subsampled chroma wins;
  // the knobs in nFixed as given.
  static CWavImg MakeBase(const CWavImg& start, unsigned nFixed, double fBpp);
  static constexpr double SUBSAMPLED_BPP = 0.6;

 private:
  struct STATE;
  // Finds the knob that meets a size on estimates; false when cancelled or failed (m_result).
  bool SettleSize(STATE& st);
  // Finds the smallest knob whose PSNR or SSIM reaches the goal, on estimates.
  bool SettleQuality(STATE& st);
  // Encodes at knob q into st.stream, deflated or estimated; with bLearn the byte costs learn
  // from the result.
  bool Encode(STATE& st, double q, bool bPack, bool bLearn);
  // The options' CScoreBands choice at st.q, on measured reconstructions, then an encoding at
  // st.q with its factors.
  bool ChooseByScore(STATE& st);
  // Deflates st.stream's symbols (an unsampled estimate at st.q) in place of encoding st.q
  // again; FALSE when it holds none (nothing is changed then) or on failure (m_result says).
  bool PackSettled(STATE& st);
  // Runs code (an encoding or a packing of st.stream, told how to ask whether the search is
  // still wanted), counts it, and takes the size of st.stream: real when bPacked, else
  // estimated and calibrated by the last real one. FALSE when code failed (m_result says why).
  bool Code(STATE& st, bool bPacked, const std::function<bool(const std::function<bool()>&)>& code);
  // Narrows the grids of subbands a little past 63 steps to 63, where few values lie past them.
  void NarrowSparse(const STATE& st, std::vector<ZEROGRID>& grids) const;
  // The PSNR and luma SSIM of st.stream (its symbols), reconstructed.
  bool Measure(STATE& st, double& fPsnr, double& fSsim);
  // Meets the goal exactly with real streams and decodes the file.
  ondrel_status Finish(STATE& st);
  ondrel_status FinishSize(STATE& st);
  ondrel_status FinishQuality(STATE& st);
  // The compressor and reconstruction of the file of st.stream, as the decoder reads it.
  bool Decode(STATE& st, const SCANSTREAM& stream);
  bool Progress(double fDone);
  // The chroma channels' weight: the options' or the tuning's.
  double ChromaWeight() const;

  const CDib* m_pOriginal;
  CWavImg m_start;
  unsigned m_nFixed;
  int m_nGoal;
  double m_fTarget;
  TUNING m_tuning;
  PERCEPT_OPTIONS m_options;
  ProgressFn m_progress;
  double m_fDone = 0.0;  // the share of the work told last
  ondrel_status m_result = ONDREL_OK;
  std::vector<float> m_lumaPlane;  // the original's luma (CSsim::GetLuma)

  std::unique_ptr<CWvtComp> m_pComp;
  std::unique_ptr<CDib> m_pRecon;
  double m_fPsnr = 0.0;
  double m_fSsim = -1.0;  // negative: not measured yet
  double m_fNearest = 0.0;
  int m_nEstimates = 0;
  int m_nPacks = 0;
};
