// codec/enc/CKeepSearch.h: a target met with the default encoder: only the keep shares move (the
// chroma keeps at their ratio to the luma keep), and every candidate is exactly the file
// CWvtComp::Compress writes for its keep shares.
#pragma once

#include <functional>
#include <memory>

#include "codec/CWavImg.h"
#include "codec/CWvtComp.h"
#include "codec/enc/CSettingsSearch.h"
#include "image/CDib.h"
#include "ondrel/ondrel_status.h"

class CKeepSearch {
 public:
  using ProgressFn = std::function<bool(double fDone)>;

  // The smallest luma keep share the search tries, in percent.
  static constexpr double MIN_KEEP = 0.001;

  // pOriginal: not owned, outlives Run. bSize: fTarget is a file size in bytes, else a PSNR.
  CKeepSearch(const CDib* pOriginal, const CWavImg& settings, bool bSize, double fTarget);

  // ONDREL_OK, ONDREL_ERR_UNREACHABLE (GetNearest() tells how near), ONDREL_ERR_CANCELLED, or
  // the status of the compression that failed.
  [[nodiscard]] ondrel_status Run(const ProgressFn& progress);

  std::unique_ptr<CWvtComp> TakeCompressor() { return std::move(m_pComp); }
  std::unique_ptr<CDib> TakeReconstruction() { return std::move(m_pRecon); }
  double GetPsnr() const { return m_fPsnr; }
  double GetNearest() const { return m_fNearest; }

  // The settings with the luma keep share fKeep and the chroma shares at their ratio to it.
  static CWavImg WithKeep(const CWavImg& settings, double fKeep);

 private:
  // Compresses a copy of the original with the settings; false when the compressor failed
  // (m_nFailure says why) or the progress hook cancelled (bCancelled tells which).
  bool Compress(const CWavImg& settings, std::unique_ptr<CWvtComp>& pComp,
                std::unique_ptr<CDib>& pRecon, bool& bCancelled);

  const CDib* m_pOriginal;
  CWavImg m_settings;
  bool m_bSize;
  double m_fTarget;
  std::function<bool(double)> m_hook;
  std::unique_ptr<CWvtComp> m_pComp;
  std::unique_ptr<CDib> m_pRecon;
  double m_fPsnr = 0.0;
  double m_fNearest = 0.0;
  ondrel_status m_nFailure = ONDREL_OK;
};
