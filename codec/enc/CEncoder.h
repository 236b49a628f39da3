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

enum class EEncodeResult { ok, unreachable, cancelled, failed };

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

  // Runs the compression. ok: GetCompressor/TakeCompressor hold the chosen settings and stream,
  // TakeReconstruction what the decoder makes of it. unreachable: the target cannot be met;
  // GetNearest() is the nearest reachable value (bytes or dB) and GetMessage() says so.
  // cancelled: the progress function asked to stop. failed: GetMessage() says why. With
  // GOAL_SETTINGS and no bOptimize the stream is exactly what CWvtComp::Compress writes.
  [[nodiscard]] EEncodeResult Run(const ProgressFn& progress = {});

  // After ok: the compressor (settings chosen, ranges, stream), with no image attached.
  const CWvtComp* GetCompressor() const { return m_pComp.get(); }
  std::unique_ptr<CWvtComp> TakeCompressor() { return std::move(m_pComp); }
  // After ok: the reconstruction, of the original's size and depth.
  std::unique_ptr<CDib> TakeReconstruction() { return std::move(m_pRecon); }
  // After ok: PSNR of the reconstruction against the original (GetPsnr's convention).
  double GetPsnr() const { return m_fPsnr; }
  // After unreachable: the nearest reachable value, in the target's unit.
  double GetNearest() const { return m_fNearest; }
  // After unreachable or failed: a sentence for the user.
  const std::string& GetMessage() const { return m_strMessage; }

  // A file size in bytes as bits per pixel of an image (what a size target means on a sample of
  // another size); 0 for an empty image.
  static double GetBitsPerPixel(double fBytes, int nWidth, int nHeight);

 private:
  // The default encoder with the settings as given; progress told from fBase to fBase + fSpan.
  EEncodeResult CompressAsGiven(const ProgressFn& progress, double fBase, double fSpan);
  // A target met by the keep shares alone.
  EEncodeResult RunKeepSearch(const ProgressFn& progress);
  // The settings searched, with or without a target.
  EEncodeResult RunSettingsSearch(const ProgressFn& progress);
  // Takes a search's outcome (an ondrel_status) into the members.
  EEncodeResult TakeResult(int nResult, std::unique_ptr<CWvtComp> pComp, std::unique_ptr<CDib> pRecon,
                           double fPsnr, double fNearest);

  const CDib* m_pOriginal = nullptr;
  CWavImg m_settings;
  ENCODE_GOAL m_goal;
  std::unique_ptr<CWvtComp> m_pComp;
  std::unique_ptr<CDib> m_pRecon;
  double m_fPsnr = 0.0;
  double m_fNearest = 0.0;
  std::string m_strMessage;
};
