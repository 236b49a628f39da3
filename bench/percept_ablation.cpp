// bench/percept_ablation.cpp: percept_ablation [--variants a,b,...] [--points FILE] IMAGE...:
// what each piece of the perceptual search is worth. Every variant (the balanced search with one
// piece off or back to its simpler form, and the other tunings beside it) compresses each image
// to 0.25, 0.5, 1 and 2 bits per pixel, as `--optimize --target-size` does, and prints one point
// line each: bytes, the RGB PSNR and the luma SSIM of the reconstruction, the encoding's CPU
// time; then a seam line: the mean |jump| of the luma error across the blocks' edges and
// inside them. bench/percept_ablation_table.py makes the table of them. --points FILE: the point
// lines of an earlier run (its output), taken as they are instead of compressing again, so that
// runs on parts of a set of images make one table. A measurement for bench/percept-ablation.sh,
// never a test.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BenchImages.h"
#include "codec/CWvtComp.h"
#include "codec/enc/CEncoder.h"
#include "codec/enc/CPerceptSearch.h"
#include "codec/enc/CScoreBands.h"
#include "image/CImageFile.h"
#include "image/CSsim.h"

namespace {

// Each image is compressed once per rate here; main turns a rate into a byte budget of
// floor(pixels × bpp / 8), so 768 x 512 at 0.25 bits per pixel gives 393216 × 0.25 / 8 = 12288
// bytes.
constexpr double BPPS[] = {0.25, 0.5, 1.0, 2.0};

// One line of the table: pName is printed in every point and seam line and is what --variants
// matches, pWhat is printed once on its variant line, and change is applied to default
// PERCEPT_OPTIONS before the perceptual search runs.
struct VARIANT {
  const char* pName;
  const char* pWhat;
  // Compress never calls change for TUNE_PSNR; every other tune goes to CPerceptSearch with the
  // changed options.
  int nTune;  // TUNE_PSNR runs the settings search through CEncoder
  std::function<void(PERCEPT_OPTIONS&)> change;  // from the defaults
};

// Built once on the first call as a function-local static and never changed afterwards, so the
// VARIANT pointers main keeps stay valid for the whole run; this order is the order of the variant
// lines and of the compressions.
const std::vector<VARIANT>& Variants() {
  using O = PERCEPT_OPTIONS;
  static const std::vector<VARIANT> variants = {
      {"full", "balanced search, every piece on (the reference)", TUNE_BALANCED, [](O&) {}},
      {"no-weights", "visibility weights off: plain squared error on luma", TUNE_BALANCED,
       [](O& o) { o.bWeights = false; }},
      {"chroma-weight-1", "chroma errors weighed as RGB PSNR weighs them (1, not 0.5)",
       TUNE_BALANCED, [](O& o) { o.fChromaWeight = 1.0; }},
      {"flat-costs", "rate model off: every byte priced at 8 bits in the symbol choice",
       TUNE_BALANCED, [](O& o) { o.bLearnCosts = false; }},
      {"deflate-every", "size estimates off: every step deflated", TUNE_BALANCED,
       [](O& o) { o.bEstimates = false; }},
      {"no-sampling", "estimates on every slice, not a quarter of the large subbands",
       TUNE_BALANCED, [](O& o) { o.bSampledEstimates = false; }},
      {"sample-from-4", "estimates on a quarter of the slices of subbands of 4 slices or more",
       TUNE_BALANCED, [](O& o) { o.nSampledSlices = 4; }},
      {"no-pack-settled", "the settled estimate's symbols chosen again before deflating",
       TUNE_BALANCED, [](O& o) { o.bPackSettled = false; }},
      {"estimate-close-0.01", "the step settled on estimates within 1 % of the size, not 3 %",
       TUNE_BALANCED, [](O& o) { o.fEstimateClose = 0.01; }},
      {"no-trellis", "trellis off: nearest point, lone +-1 dropped (PSNR search's rule)",
       TUNE_BALANCED, [](O& o) { o.bTrellis = false; }},
      {"chroma-full", "chroma always at full resolution", TUNE_BALANCED,
       [](O& o) { o.nChroma = O::CHROMA_FULL; }},
      {"chroma-2x2", "chroma always subsampled 2 x 2", TUNE_BALANCED,
       [](O& o) { o.nChroma = O::CHROMA_2X2; }},
      {"no-narrow", "no narrowing to 63 steps (and so no jump retry)", TUNE_BALANCED,
       [](O& o) {
         // Turning narrowing off turns the jump retry off with it, as its description says.
         o.bNarrow = false;
         o.bJumpRetry = false;
       }},
      {"no-jump-retry", "narrowing on 0.001, no retry past a jump in size", TUNE_BALANCED,
       [](O& o) { o.bJumpRetry = false; }},
      {"narrow-0.01", "narrowing bound 0.01 (tried during development)", TUNE_BALANCED,
       [](O& o) { o.fNarrowShare = 0.01; }},
      {"narrow-0.0001", "narrowing bound 0.0001 (tried during development)", TUNE_BALANCED,
       [](O& o) { o.fNarrowShare = 0.0001; }},
      {"seam-2", "luma coefficients reaching a shared block edge weigh 2x (finest level)",
       TUNE_BALANCED, [](O& o) { o.fSeamWeight = 2.0; }},
      {"seam-4", "luma coefficients reaching a shared block edge weigh 4x (finest level)",
       TUNE_BALANCED, [](O& o) { o.fSeamWeight = 4.0; }},
      {"block-256", "blocks of 256 (no padding on 768 x 512, more seams)", TUNE_BALANCED,
       [](O& o) { o.nBlockSize = 256; }},
      {"block-1024", "blocks of 1024 (or the image's side rounded up when smaller)", TUNE_BALANCED,
       [](O& o) { o.nBlockSize = 1024; }},
      {"block-2048", "blocks of 2048 (or the image's side rounded up when smaller)", TUNE_BALANCED,
       [](O& o) { o.nBlockSize = 2048; }},
      {"chroma-pad-free", "chroma errors in the padding weigh nothing (as the luma's)",
       TUNE_BALANCED, [](O& o) { o.bChromaPadding = true; }},
      {"chroma-pad-free-seam-2", "chroma-pad-free, luma and chroma seams weigh 2x", TUNE_BALANCED,
       [](O& o) {
         // Two changes at once, so this point shows the seam weight on top of chroma-pad-free
         // rather than on top of the reference.
         o.bChromaPadding = true;
         o.fSeamWeight = 2.0;
       }},
      {"chroma-step-0.84", "chroma steps 2^(-1/4) times as coarse", TUNE_BALANCED,
       [](O& o) { o.fChromaStep = 0.8408964152537145; }},
      {"chroma-step-0.92", "chroma steps 2^(-1/8) times as coarse", TUNE_BALANCED,
       [](O& o) { o.fChromaStep = 0.9170040432046712; }},
      {"score-bands", "finest luma, next luma and chroma steps x 2^(+-1/4) chosen on the score",
       TUNE_BALANCED, [](O& o) { o.bScoreBands = true; }},
      {"score-chroma", "score-bands on the chroma's steps alone", TUNE_BALANCED,
       [](O& o) {
         // nScoreGroups is a bit mask of CScoreBands groups; score-luma below joins two groups
         // with |.
         o.bScoreBands = true;
         o.nScoreGroups = CScoreBands::GROUP_CHROMA;
       }},
      {"score-luma", "score-bands on the finest and next finest luma steps alone", TUNE_BALANCED,
       [](O& o) {
         o.bScoreBands = true;
         o.nScoreGroups = CScoreBands::GROUP_FINEST | CScoreBands::GROUP_NEXT;
       }},
      {"score-finest", "score-bands on the finest luma step alone", TUNE_BALANCED,
       [](O& o) {
         o.bScoreBands = true;
         o.nScoreGroups = CScoreBands::GROUP_FINEST;
       }},
      {"finest-1.0", "finest subband's step as the others' (not 1.15 times)", TUNE_BALANCED,
       [](O& o) { o.fFinestRatio = 1.0; }},
      {"finest-1.3", "finest subband's step 1.3 times the others'", TUNE_BALANCED,
       [](O& o) { o.fFinestRatio = 1.3; }},
      {"tune-ssim", "--tune ssim, for comparison", TUNE_SSIM, [](O&) {}},
      {"tune-psnr", "--tune psnr: the older pure-PSNR settings search", TUNE_PSNR, [](O&) {}},
  };
  return variants;
}

// One measurement, either made by Compress or read back from an earlier run's point and seam
// lines.
struct POINT {
  double fBytes = 0.0;
  double fPsnr = 0.0;
  double fSsim = 0.0;
  double fSeconds = 0.0;
  // The mean |jump| of the luma error between neighbouring pixels across block edges, and
  // inside the blocks (negative: not known).
  double fEdgeJump = -1.0;
  double fInsideJump = -1.0;
};

// Processor time as std::clock counts it, not wall time, so the cpu_s column is not affected by
// other programs waiting on the machine.
double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// How much more the error steps at the blocks' edges than between any two neighbours inside
// them: seams show where each block's error is its own.
void MeasureSeams(const CDib& original, const CDib& recon, int nBlock, POINT& point) {
  // Both images go to luma first; if either conversion fails the point keeps -1 in both jump
  // fields and main prints no seam line for it.
  std::vector<float> a, b;
  if (!CSsim::GetLuma(original, &a) || !CSsim::GetLuma(recon, &b)) return;
  const CSize size = original.GetImageSize();
  const int W = size.cx;
  const int H = size.cy;
  double fEdge = 0.0, fInside = 0.0;
  long long nEdge = 0, nInside = 0;
  // The error at a pixel is reconstruction minus original; the jump is how much that error changes
  // from pixel j to pixel i, and it goes into the edge sums or the inside sums.
  auto add = [&](std::size_t i, std::size_t j, bool bEdge) {
    const double f = std::fabs((b[i] - a[i]) - (b[j] - a[j]));
    (bEdge ? fEdge : fInside) += f;
    ++(bEdge ? nEdge : nInside);
  };
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * W + x;
      // x % nBlock == 0 puts x in the first column of a block and x - 1 in the last column of the
      // block before, so this pair straddles a vertical edge; with blocks of 512, x = 512 pairs
      // columns 511 and 512.
      if (x > 0) add(i, i - 1, x % nBlock == 0);
      // The vertical neighbour is one row of W pixels back; rows that are multiples of nBlock
      // straddle a horizontal edge.
      if (y > 0) add(i, i - W, y % nBlock == 0);
    }
  // An image no wider and no taller than one block has no edge pairs (x = 0 and y = 0 are never
  // paired), so it gets no seam figures rather than a division by zero.
  if (nEdge > 0 && nInside > 0) {
    point.fEdgeJump = fEdge / static_cast<double>(nEdge);
    point.fInsideJump = fInside / static_cast<double>(nInside);
  }
}

// Fills point and returns true, or returns false when the encode fails; the CPU time covers the
// search up to its result, while the seam measurement after it is not timed.
bool Compress(const CDib& dib, const VARIANT& v, double fBudget, POINT& point) {
  const CWavImg settings = DefaultSettings(dib);
  const double fStart = CpuSeconds();
  std::unique_ptr<CDib> pRecon;
  // The PSNR tune goes through CEncoder with a size goal and optimizing on, the same route as
  // --optimize --target-size with --tune psnr.
  if (v.nTune == TUNE_PSNR) {
    ENCODE_GOAL goal;
    goal.nKind = GOAL_SIZE;
    goal.fTarget = fBudget;
    goal.bOptimize = true;
    goal.nTune = TUNE_PSNR;
    CEncoder encoder(&dib, settings, goal);
    if (encoder.Run() != ONDREL_OK) return false;
    point.fBytes = encoder.GetCompressor()->GetFileSize();
    point.fPsnr = encoder.GetPsnr();
    point.fSsim = encoder.GetSsim();
    point.fSeconds = CpuSeconds() - fStart;
    // The block size is read from the compressor before the reconstruction is taken, so the seams
    // are measured on the grid this encode actually used.
    const int nBlock = encoder.GetCompressor()->m_nBlockSize;
    if (const std::unique_ptr<CDib> pDone = encoder.TakeReconstruction())
      MeasureSeams(dib, *pDone, nBlock, point);
  } else {
    CPerceptSearch search(&dib, settings, 0, GOAL_SIZE, fBudget, v.nTune);
    PERCEPT_OPTIONS options;
    // Every variant starts from freshly defaulted options, so one variant's change never carries
    // into the next.
    v.change(options);
    search.SetOptions(options);
    if (search.Run({}) != ONDREL_OK) return false;
    // The compressor is taken out of the search; its file size is the bytes column, and its block
    // size gives the seam grid.
    const std::unique_ptr<CWvtComp> pComp = search.TakeCompressor();
    point.fBytes = pComp->GetFileSize();
    point.fPsnr = search.GetPsnr();
    point.fSsim = search.GetSsim();
    point.fSeconds = CpuSeconds() - fStart;
    if (const std::unique_ptr<CDib> pDone = search.TakeReconstruction())
      MeasureSeams(dib, *pDone, pComp->m_nBlockSize, point);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<const VARIANT*> variants;
  std::vector<std::string> paths;
  std::string strOnly;
  // Earlier points by "image variant bpp".
  std::map<std::string, POINT> earlier;
  // An argument that is neither option with a value after it becomes an image path, so a trailing
  // --variants or --points with nothing after it is read as a file name.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--variants" && i + 1 < argc) {
      // The list is wrapped in commas so that a name only matches whole: ",seam-2," is not found
      // inside ",seam-4," and "no-narrow" does not pick up a longer name that starts with it.
      strOnly = "," + std::string(argv[++i]) + ",";
    } else if (arg == "--points" && i + 1 < argc) {
      std::ifstream in(argv[++i]);
      std::string strLine;
      while (std::getline(in, strLine)) {
        std::istringstream line(strLine);
        std::string strWord, strImage, strVariant, strBpp;
        POINT p;
        double fBudget = 0.0;
        // Every line starts with four words; a seam line then gives two numbers, and if they
        // cannot be read both jumps stay -1. The header and variant lines fail both branches or
        // their number reads, so they never become points.
        if (line >> strWord >> strImage >> strVariant >> strBpp && strWord == "seam") {
          POINT& q = earlier[strImage + " " + strVariant + " " + strBpp];
          if (!(line >> q.fEdgeJump >> q.fInsideJump)) q.fEdgeJump = q.fInsideJump = -1.0;
        } else if (strWord == "point" &&
                   line >> p.fBytes >> fBudget >> p.fPsnr >> p.fSsim >> p.fSeconds) {
          // The point's own seam figures are kept, so a seam line counts whether it comes before
          // or after its point line; this run prints the point first.
          POINT& q = earlier[strImage + " " + strVariant + " " + strBpp];
          p.fEdgeJump = q.fEdgeJump;
          p.fInsideJump = q.fInsideJump;
          q = p;
        }
      }
    } else {
      paths.push_back(arg);
    }
  }
  // "full" is always kept, because it is the reference every other variant is compared with; with
  // no --variants every variant runs.
  for (const VARIANT& v : Variants())
    if (strOnly.empty() || std::string(v.pName) == "full" ||
        strOnly.find("," + std::string(v.pName) + ",") != std::string::npos)
      variants.push_back(&v);
  // Without an image there is nothing to measure, so only the usage and the variant names are
  // printed.
  if (paths.empty()) {
    std::fprintf(stderr, "usage: percept_ablation [--variants a,b,...] IMAGE...\nvariants:");
    for (const VARIANT& v : Variants()) std::fprintf(stderr, " %s", v.pName);
    std::fprintf(stderr, "\n");
    return 2;
  }
  // What each variant is, then its points, for bench/percept_ablation_table.py.
  for (const VARIANT* v : variants) std::printf("variant %s %s\n", v->pName, v->pWhat);
  // Column headers, in the same shape as the lines below them, for the table script.
  std::printf("point image variant bpp bytes budget rgb_psnr luma_ssim cpu_s\n");
  std::printf("seam image variant bpp edge_jump inside_jump\n");
  for (const std::string& strPath : paths) {
    CDib dib;
    CImageFile reader;
    if (!reader.Read(strPath, &dib)) {
      std::fprintf(stderr, "percept_ablation: %s: %s\n", strPath.c_str(),
                   reader.GetErrorText().c_str());
      return 1;
    }
    // With no '/' in the path, find_last_of gives npos and npos + 1 wraps to 0, so the whole path
    // is the name.
    const std::string strName = strPath.substr(strPath.find_last_of('/') + 1);
    const CSize size = dib.GetImageSize();
    const double fPixels = static_cast<double>(size.cx) * size.cy;
    for (const VARIANT* v : variants) {
      for (double fBpp : BPPS) {
        const double fBudget = std::floor(fPixels * fBpp / 8.0);
        char key[64];
        // The key has the same shape as the --points keys, "image variant bpp", with bpp to two
        // decimals as it is printed, for example "kleiber.bmp full 0.25".
        std::snprintf(key, sizeof key, " %s %.2f", v->pName, fBpp);
        const auto found = earlier.find(strName + key);
        POINT point;
        // A point read back is printed again instead of compressed, so this run's output holds
        // every point and can be fed back in as it is.
        if (found != earlier.end()) {
          point = found->second;
        } else if (!Compress(dib, *v, fBudget, point)) {
          std::fprintf(stderr, "percept_ablation: %s %s %.2f bpp failed\n", strName.c_str(),
                       v->pName, fBpp);
          // A failed encode prints no point and the run goes on with the next rate.
          continue;
        }
        std::printf("point %s %s %.2f %.0f %.0f %.4f %.6f %.3f\n", strName.c_str(), v->pName, fBpp,
                    point.fBytes, fBudget, point.fPsnr, point.fSsim, point.fSeconds);
        // The seam line appears only when both jump figures were measured or read back.
        if (point.fEdgeJump >= 0.0)
          std::printf("seam %s %s %.2f %.4f %.4f\n", strName.c_str(), v->pName, fBpp,
                      point.fEdgeJump, point.fInsideJump);
        // Flushing after each point means a run stopped partway still leaves whole lines that
        // --points can take.
        std::fflush(stdout);
      }
    }
  }
  return 0;
}
