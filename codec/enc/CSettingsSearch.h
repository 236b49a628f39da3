// codec/enc/CSettingsSearch.h: the optimising encoder's search. For one image it tries sample
// modes, block sizes and wavelets (those the user did not fix), and for each one finds by
// CRateSearch the quantizer step (or, with the precisions fixed, the keep share) that meets the
// goal, with zero grids and the weighed symbol choice of CRdQuantizer; it keeps the candidate with
// the best PSNR for a size goal, the smallest file for a PSNR goal. Every candidate it compares has
// been read back and decoded by the unchanged reader and decoder. A large image is searched on
// a mosaic of a few of its tiles, and only its step on the whole image (SetSampling).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "codec/CWavImg.h"
#include "codec/CWvtComp.h"
#include "image/CDib.h"
#include "ondrel/ondrel_status.h"

class CSettingsSearch {
 public:
  // Told the share of the search done (0 to 1); returns false to cancel.
  using ProgressFn = std::function<bool(double fDone)>;

  // The tuning of the symbol choice and of the chroma steps; fixed, so results are reproducible.
  static constexpr float ISOLATED_BAR = 0.85f;      // lone +-1 kept from this many steps
  static constexpr float HALF_ISOLATED_BAR = 0.7f;  // +-1 beside one zero kept from this many
  // Chroma step / luma step without subsampling; divided by the square root of the pixels a
  // subsampled chroma sample stands for.
  static constexpr double CHROMA_RATIO = 1.2;
  // The finest subband's step / the others': its many small coefficients pay less per byte.
  static constexpr double FINEST_RATIO = 1.15;

  // pOriginal: not owned, outlives Run. settings: where to start, with colour mode and size of
  // the image; nFixed: FIX_* knobs taken as given. bSize: the target is a file size in bytes
  // (else a PSNR in dB).
  CSettingsSearch(const CDib* pOriginal, const CWavImg& settings, unsigned nFixed, bool bSize,
                  double fTarget);

  // ONDREL_OK, ONDREL_ERR_UNREACHABLE (GetNearest() tells how near), ONDREL_ERR_CANCELLED, or
  // why it failed: ONDREL_ERR_INVALID_ARGUMENT (the settings cannot run on the image),
  // ONDREL_ERR_OUT_OF_MEMORY (an encoding failed) or ONDREL_ERR_DAMAGED (a candidate's file did
  // not read back and decode, a fault of this encoder).
  [[nodiscard]] ondrel_status Run(const ProgressFn& progress);

  // An image holding at least twice nTiles square tiles of nTile pixels chooses its settings on
  // a mosaic of nTiles of them, spread over the image, and then searches only the target on the
  // whole image with those settings. nTile should be at least the largest block the search
  // tries, so that no block of the mosaic straddles a seam. 0 tiles: always the whole image.
  void SetSampling(int nTile, int nTiles);
  static constexpr int SAMPLE_TILE = 1024;
  static constexpr int SAMPLE_TILES = 4;

  // After ONDREL_OK: the chosen file as a compressor (no image attached), its decoded image and
  // PSNR.
  std::unique_ptr<CWvtComp> TakeCompressor() { return std::move(m_pComp); }
  std::unique_ptr<CDib> TakeReconstruction() { return std::move(m_pRecon); }
  double GetPsnr() const { return m_fPsnr; }
  // After ONDREL_ERR_UNREACHABLE: the nearest value the search could reach (bytes or dB).
  double GetNearest() const { return m_fNearest; }
  // Candidates encoded, for the benchmark and the tests.
  int GetEncodings() const { return m_nEncodings; }
  // After ok: the pixel step (or, with the precisions fixed, the keep share) of the chosen file.
  double GetKnob() const { return m_fKnob; }
  // After ok: whether the settings were chosen on a mosaic of tiles rather than the whole image.
  bool WasSampled() const { return m_bSampled; }

 private:
  struct CANDIDATE;
  // Searches the knob for one combination of sample mode, block size and wavelet; false when
  // cancelled or failed (m_result says which).
  bool TryCandidate(const CWavImg& settings, CANDIDATE& out);
  // The settings every search starts from (the knobs not fixed at their usual winners).
  CWavImg MakeBase() const;
  // The mosaic the settings are chosen on, or null when the image is too small to need one.
  std::unique_ptr<CDib> MakeSample() const;
  // Settings on the sample, the target on the whole image.
  ondrel_status RunSampled(const CDib& sample);
  // Takes the winner into the results.
  ondrel_status Finish(CANDIDATE& best);

  const CDib* m_pOriginal;
  CWavImg m_start;
  unsigned m_nFixed;
  bool m_bSize;
  double m_fTarget;
  ProgressFn m_progress;
  double m_fProgressBase = 0.0;
  double m_fProgressSpan = 1.0;
  double m_fGuessStep = 0.0;  // pixel step (or keep) the last candidate settled on
  ondrel_status m_result = ONDREL_OK;

  std::unique_ptr<CWvtComp> m_pComp;
  std::unique_ptr<CDib> m_pRecon;
  double m_fPsnr = 0.0;
  double m_fNearest = 0.0;
  int m_nEncodings = 0;
  double m_fKnob = 0.0;
  int m_nLaterEvals;  // evaluations a candidate starting from an earlier one's step may spend
  int m_nSampleTile = SAMPLE_TILE;
  int m_nSampleTiles = SAMPLE_TILES;
  bool m_bSampled = false;
};
