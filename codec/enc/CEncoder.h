// codec/enc/CEncoder.h: one compression toward what the user asked for: the settings as given, the
// best file not larger than a size, or the smallest file reaching a PSNR; optionally with the
// settings searched per image. Every file it makes is read by the unchanged decoder. GUI-free,
// used by the command-line tool and the desktop program; it may run on any thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "codec/CWavImg.h"
#include "codec/CWvtComp.h"
#include "codec/enc/EncodeGoal.h"
#include "image/CDib.h"
#include "ondrel/ondrel_status.h"

class CEncoder {
 public:
  // Told the share done, 0.0 to 1.0, from the encoding thread; returns false to cancel. Called
  // often enough (at least between stages and search steps) that a cancel is seen promptly.
  using ProgressFn = std::function<bool(double fDone)>;

  // The original (not owned, must outlive Run; never modified) and the settings to start from:
  // colour mode and size set from the image, scan flag set.
  CEncoder(const CDib* pOriginal, const CWavImg& settings, const ENCODE_GOAL& goal);
  ~CEncoder();
  CEncoder(const CEncoder&) = delete;
  CEncoder& operator=(const CEncoder&) = delete;

  // Runs the compression. ONDREL_OK: GetCompressor/TakeCompressor hold the chosen settings and
  // stream, TakeReconstruction what the decoder makes of it. ONDREL_ERR_UNREACHABLE: the target
  // cannot be met; GetNearest() is the nearest reachable value (bytes, dB or SSIM) and
  // GetMessage() says so. ONDREL_ERR_CANCELLED: the progress function asked to stop. Any other
  // status is a failure and GetMessage() says why. With GOAL_SETTINGS and no bOptimize the
  // stream is exactly what CWvtComp::Compress writes, and a failure is its status and words.
  [[nodiscard]] ondrel_status Run(const ProgressFn& progress = {});

  // After ok: the compressor (settings chosen, ranges, stream), with no image attached.
  const CWvtComp* GetCompressor() const { return m_pComp.get(); }
  std::unique_ptr<CWvtComp> TakeCompressor() { return std::move(m_pComp); }
  // After ok: the reconstruction, of the original's size and depth.
  std::unique_ptr<CDib> TakeReconstruction() { return std::move(m_pRecon); }
  // After ok: PSNR of the reconstruction against the original (GetPsnr's convention).
  double GetPsnr() const { return m_fPsnr; }
  // After ok and before TakeReconstruction: SSIM of the reconstruction's luma against the
  // original's (CSsim), measured at the first call when the search did not measure it.
  double GetSsim();
  // After ONDREL_ERR_UNREACHABLE: the nearest reachable value, in the target's unit.
  double GetNearest() const { return m_fNearest; }
  // After a status other than ONDREL_OK or ONDREL_ERR_CANCELLED: a sentence for the user.
  const std::string& GetMessage() const { return m_strMessage; }

  // A file size in bytes as bits per pixel of an image (what a size target means on a sample of
  // another size); 0 for an empty image.
  static double GetBitsPerPixel(double fBytes, int nWidth, int nHeight);

 private:
  // The default encoder with the settings as given; progress told from fBase to fBase + fSpan.
  // A failure is the compressor's own status and words.
  ondrel_status CompressAsGiven(const ProgressFn& progress, double fBase, double fSpan);
  // Without a target a search must beat the file the settings make: that file, its
  // reconstruction and PSNR, and the size the search then keeps.
  struct GIVEN {
    std::unique_ptr<CWvtComp> pComp;
    std::unique_ptr<CDib> pRecon;
    double fPsnr = 0.0;
  };
  static constexpr double GIVEN_SHARE = 0.1;  // of the progress, for the given file
  ondrel_status CompressGiven(const ProgressFn& progress, GIVEN* pGiven);
  // Makes the given file the answer.
  void TakeGiven(GIVEN* pGiven);
  // A target met by the keep shares alone.
  ondrel_status RunKeepSearch(const ProgressFn& progress);
  // The settings searched for the PSNR (TUNE_PSNR), with or without a target.
  ondrel_status RunSettingsSearch(const ProgressFn& progress);
  // The settings searched for the other tunings or an SSIM target, with or without a target.
  ondrel_status RunPerceptSearch(const ProgressFn& progress);
  // Takes a search's outcome into the members.
  ondrel_status TakeResult(ondrel_status nResult, std::unique_ptr<CWvtComp> pComp,
                           std::unique_ptr<CDib> pRecon, double fPsnr, double fNearest);

  const CDib* m_pOriginal = nullptr;
  CWavImg m_settings;
  ENCODE_GOAL m_goal;
  std::unique_ptr<CWvtComp> m_pComp;
  std::unique_ptr<CDib> m_pRecon;
  double m_fPsnr = 0.0;
  double m_fSsim = -1.0;  // negative: not measured yet
  double m_fNearest = 0.0;
  std::string m_strMessage;
};
