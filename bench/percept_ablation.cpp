// bench/percept_ablation.cpp: percept_ablation [--variants a,b,...] [--points FILE] IMAGE...:
// what each piece of
// the perceptual search is worth. Every variant (the balanced search with one piece off or back
// to its simpler form, and the other tunings beside it) compresses each image to 0.25, 0.5, 1
// and 2 bits per pixel, as `--optimize --target-size` does; the RGB PSNR and the luma SSIM of
// the reconstruction and the encoding's CPU time are kept per point. After each image the table
// so far: per variant the Bjontegaard delta rate against the full balanced search on each
// measure (as bench/bdrate.py computes it, per image, then the mean) and the encoding time
// relative to it. --points FILE: the point lines of an earlier run (its output), taken as they
// are instead of compressing again, so that runs on parts of a set of images make one table.
// A measurement for bench/percept-ablation.sh, never a test.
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
#include "image/CImageFile.h"
#include "image/CSsim.h"

namespace {

constexpr double BPPS[] = {0.25, 0.5, 1.0, 2.0};

struct VARIANT {
  const char* pName;
  const char* pWhat;
  int nTune;  // TUNE_PSNR runs the settings search through CEncoder
  std::function<void(PERCEPT_OPTIONS&)> change;  // from the defaults
};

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
      {"no-trellis", "trellis off: nearest point, lone +-1 dropped (PSNR search's rule)",
       TUNE_BALANCED, [](O& o) { o.bTrellis = false; }},
      {"chroma-full", "chroma always at full resolution", TUNE_BALANCED,
       [](O& o) { o.nChroma = O::CHROMA_FULL; }},
      {"chroma-2x2", "chroma always subsampled 2 x 2", TUNE_BALANCED,
       [](O& o) { o.nChroma = O::CHROMA_2X2; }},
      {"no-narrow", "no narrowing to 63 steps (and so no jump retry)", TUNE_BALANCED,
       [](O& o) {
         o.bNarrow = false;
         o.bJumpRetry = false;
       }},
      {"no-jump-retry", "narrowing on 0.001, no retry past a jump in size", TUNE_BALANCED,
       [](O& o) { o.bJumpRetry = false; }},
      {"narrow-0.01", "narrowing bound 0.01 (tried during development)", TUNE_BALANCED,
       [](O& o) { o.fNarrowShare = 0.01; }},
      {"narrow-0.0001", "narrowing bound 0.0001 (tried during development)", TUNE_BALANCED,
       [](O& o) { o.fNarrowShare = 0.0001; }},
      {"tune-ssim", "--tune ssim, for comparison", TUNE_SSIM, [](O&) {}},
      {"tune-psnr", "--tune psnr: the older pure-PSNR settings search", TUNE_PSNR, [](O&) {}},
  };
  return variants;
}

struct POINT {
  double fBytes = 0.0;
  double fPsnr = 0.0;
  double fSsim = 0.0;
  double fSeconds = 0.0;
};

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

bool Compress(const CDib& dib, const VARIANT& v, double fBudget, POINT& point) {
  const CWavImg settings = DefaultSettings(dib);
  const double fStart = CpuSeconds();
  std::unique_ptr<CDib> pRecon;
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
  } else {
    CPerceptSearch search(&dib, settings, 0, GOAL_SIZE, fBudget, v.nTune);
    PERCEPT_OPTIONS options;
    v.change(options);
    search.SetOptions(options);
    if (search.Run({}) != ONDREL_OK) return false;
    point.fBytes = search.TakeCompressor()->GetFileSize();
    point.fPsnr = search.GetPsnr();
    point.fSsim = search.GetSsim();
  }
  point.fSeconds = CpuSeconds() - fStart;
  return true;
}

// Solves the square system a x = b by Gaussian elimination with partial pivoting.
std::vector<double> Solve(std::vector<std::vector<double>> a, std::vector<double> b) {
  const std::size_t n = b.size();
  for (std::size_t i = 0; i < n; ++i) a[i].push_back(b[i]);
  for (std::size_t col = 0; col < n; ++col) {
    std::size_t pivot = col;
    for (std::size_t r = col; r < n; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    std::swap(a[col], a[pivot]);
    for (std::size_t r = col + 1; r < n; ++r) {
      const double f = a[r][col] / a[col][col];
      for (std::size_t c = col; c <= n; ++c) a[r][c] -= f * a[col][c];
    }
  }
  std::vector<double> x(n, 0.0);
  for (std::size_t r = n; r-- > 0;) {
    double s = a[r][n];
    for (std::size_t c = r + 1; c < n; ++c) s -= a[r][c] * x[c];
    x[r] = s / a[r][r];
  }
  return x;
}

// A least-squares polynomial of log(rate) in the quality, the quality centred and scaled first,
// and its integral; bench/bdrate.py's Fit.
struct FIT {
  double fCentre = 0.0;
  double fScale = 1.0;
  std::vector<double> coeffs;

  FIT(const std::vector<double>& xs, const std::vector<double>& ys, int nDegree) {
    for (double x : xs) fCentre += x / static_cast<double>(xs.size());
    double fSpread = 0.0;
    for (double x : xs) fSpread = std::max(fSpread, std::fabs(x - fCentre));
    fScale = fSpread > 0.0 ? fSpread : 1.0;
    const std::size_t n = static_cast<std::size_t>(nDegree) + 1;
    std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
    std::vector<double> b(n, 0.0);
    for (std::size_t k = 0; k < xs.size(); ++k) {
      const double u = (xs[k] - fCentre) / fScale;
      for (std::size_t i = 0; i < n; ++i) {
        b[i] += ys[k] * std::pow(u, static_cast<double>(i));
        for (std::size_t j = 0; j < n; ++j) a[i][j] += std::pow(u, static_cast<double>(i + j));
      }
    }
    coeffs = Solve(a, b);
  }
  double Integral(double lo, double hi) const {
    auto primitive = [&](double x) {
      const double u = (x - fCentre) / fScale;
      double s = 0.0;
      for (std::size_t i = 0; i < coeffs.size(); ++i)
        s += coeffs[i] * std::pow(u, static_cast<double>(i + 1)) / static_cast<double>(i + 1);
      return fScale * s;
    };
    return primitive(hi) - primitive(lo);
  }
};

// Per cent more bytes the test curve needs than the reference at the same quality; NAN when the
// quality ranges do not overlap.
double BdRate(const std::vector<POINT>& ref, const std::vector<POINT>& test,
              double POINT::*quality) {
  if (ref.size() < 2 || test.size() < 2) return NAN;
  double lo = -HUGE_VAL;
  double hi = HUGE_VAL;
  std::vector<FIT> fits;
  for (const std::vector<POINT>* pCurve : {&ref, &test}) {
    std::vector<double> xs;
    std::vector<double> ys;
    double fMin = HUGE_VAL;
    double fMax = -HUGE_VAL;
    for (const POINT& p : *pCurve) {
      xs.push_back(p.*quality);
      ys.push_back(std::log(p.fBytes));
      fMin = std::min(fMin, p.*quality);
      fMax = std::max(fMax, p.*quality);
    }
    lo = std::max(lo, fMin);
    hi = std::min(hi, fMax);
    fits.emplace_back(xs, ys, std::min(3, static_cast<int>(xs.size()) - 1));
  }
  if (hi <= lo) return NAN;
  const double fMeanDiff = (fits[1].Integral(lo, hi) - fits[0].Integral(lo, hi)) / (hi - lo);
  return (std::exp(fMeanDiff) - 1.0) * 100.0;
}

// The table over the images done so far.
void Report(const std::vector<const VARIANT*>& variants, const std::vector<std::string>& images,
            std::map<std::string, std::map<std::string, std::vector<POINT>>>& curves) {
  std::printf("\nOver %zu image(s):\n", images.size());
  std::printf(
      "| variant | BD-rate on RGB PSNR | BD-rate on luma SSIM | encode CPU time / full's | "
      "what it is |\n|---|---:|---:|---:|---|\n");
  for (const VARIANT* v : variants) {
    double fPsnr = 0.0;
    double fSsim = 0.0;
    double fSeconds = 0.0;
    double fFullSeconds = 0.0;
    int nPsnr = 0;
    int nSsim = 0;
    for (const std::string& img : images) {
      const std::vector<POINT>& ref = curves[img]["full"];
      const std::vector<POINT>& test = curves[img][v->pName];
      const double p = BdRate(ref, test, &POINT::fPsnr);
      const double s = BdRate(ref, test, &POINT::fSsim);
      if (!std::isnan(p)) {
        fPsnr += p;
        ++nPsnr;
      }
      if (!std::isnan(s)) {
        fSsim += s;
        ++nSsim;
      }
      for (const POINT& pt : ref) fFullSeconds += pt.fSeconds;
      for (const POINT& pt : test) fSeconds += pt.fSeconds;
    }
    auto cell = [&](double fSum, int n) {
      char buf[32];
      if (n == 0) return std::string("n/a");
      std::snprintf(buf, sizeof buf, "%+.1f %%", fSum / n);
      std::string str = buf;
      if (n != static_cast<int>(images.size())) str += " (" + std::to_string(n) + ")";
      return str;
    };
    std::printf("| %s | %s | %s | %.2f | %s |\n", v->pName, cell(fPsnr, nPsnr).c_str(),
                cell(fSsim, nSsim).c_str(), fFullSeconds > 0.0 ? fSeconds / fFullSeconds : 0.0,
                v->pWhat);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<const VARIANT*> variants;
  std::vector<std::string> paths;
  std::string strOnly;
  // Earlier points by "image variant bpp".
  std::map<std::string, POINT> earlier;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--variants" && i + 1 < argc) {
      strOnly = "," + std::string(argv[++i]) + ",";
    } else if (arg == "--points" && i + 1 < argc) {
      std::ifstream in(argv[++i]);
      std::string strLine;
      while (std::getline(in, strLine)) {
        std::istringstream line(strLine);
        std::string strWord, strImage, strVariant, strBpp;
        POINT p;
        double fBudget = 0.0;
        if (line >> strWord >> strImage >> strVariant >> strBpp >> p.fBytes >> fBudget >> p.fPsnr >>
                p.fSsim >> p.fSeconds &&
            strWord == "point")
          earlier[strImage + " " + strVariant + " " + strBpp] = p;
      }
    } else {
      paths.push_back(arg);
    }
  }
  for (const VARIANT& v : Variants())
    if (strOnly.empty() || std::string(v.pName) == "full" ||
        strOnly.find("," + std::string(v.pName) + ",") != std::string::npos)
      variants.push_back(&v);
  if (paths.empty()) {
    std::fprintf(stderr, "usage: percept_ablation [--variants a,b,...] IMAGE...\nvariants:");
    for (const VARIANT& v : Variants()) std::fprintf(stderr, " %s", v.pName);
    std::fprintf(stderr, "\n");
    return 2;
  }
  std::map<std::string, std::map<std::string, std::vector<POINT>>> curves;
  std::vector<std::string> done;
  std::printf("point image variant bpp bytes budget rgb_psnr luma_ssim cpu_s\n");
  for (const std::string& strPath : paths) {
    CDib dib;
    CImageFile reader;
    if (!reader.Read(strPath, &dib)) {
      std::fprintf(stderr, "percept_ablation: %s: %s\n", strPath.c_str(),
                   reader.GetErrorText().c_str());
      return 1;
    }
    const std::string strName = strPath.substr(strPath.find_last_of('/') + 1);
    const CSize size = dib.GetImageSize();
    const double fPixels = static_cast<double>(size.cx) * size.cy;
    for (const VARIANT* v : variants) {
      for (double fBpp : BPPS) {
        const double fBudget = std::floor(fPixels * fBpp / 8.0);
        char key[64];
        std::snprintf(key, sizeof key, " %s %.2f", v->pName, fBpp);
        const auto found = earlier.find(strName + key);
        POINT point;
        if (found != earlier.end()) {
          point = found->second;
        } else if (!Compress(dib, *v, fBudget, point)) {
          std::fprintf(stderr, "percept_ablation: %s %s %.2f bpp failed\n", strName.c_str(),
                       v->pName, fBpp);
          continue;
        }
        curves[strName][v->pName].push_back(point);
        std::printf("point %s %s %.2f %.0f %.0f %.4f %.6f %.3f\n", strName.c_str(), v->pName, fBpp,
                    point.fBytes, fBudget, point.fPsnr, point.fSsim, point.fSeconds);
        std::fflush(stdout);
      }
    }
    done.push_back(strName);
    Report(variants, done, curves);
  }
  return 0;
}
