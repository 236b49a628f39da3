// codec/enc/CRdCoder.h: the rate-distortion coding of one transform (CScanPlanes): the symbols of
// every (channel, subband) chosen by CRunTrellis at the prices of its own byte costs, which learn
// from each choice, and either the streams deflated or their size estimated from the bytes they
// would hold. The estimate, a fraction of a deflate's time, is what a search walks on; a sample
// of the slices of the large subbands makes it cheaper still.
#pragma once

#include <functional>
#include <vector>

#include "codec/enc/CByteCosts.h"
#include "codec/enc/CScanPlanes.h"

// What the symbols are chosen for.
struct RDPARAMS {
  double fLambda = 0.0;  // weighed pixel-domain squared error one bit is worth
  double fChannelWeight[3] = {1.0, 1.0, 1.0};  // each channel's share of the error that counts
  bool bPerceptual = false;  // luma errors weighed by the weights given to SetWeights
  // The symbols by the trellis over zero runs, or (false) by the nearest point with lone +-1
  // dropped below these bars (CRdQuantizer), which prices no bytes and weighs no error.
  bool bTrellis = true;
  float fIsolated = 0.5f;
  float fHalfIsolated = 0.5f;
};

class CRdCoder {
 public:
  // The transform is referenced, not copied, and must outlive the coder.
  explicit CRdCoder(const CScanPlanes& planes);

  // The weight codes of the luma coefficients (CPerceptWeights::Make for the planes' settings).
  void SetWeights(std::vector<std::vector<BYTE>> weights) { m_weights = std::move(weights); }
  // The same for both chroma channels (weighed with bPerceptual too); none: weight 1.
  void SetChromaWeights(std::vector<std::vector<BYTE>> weights) {
    m_chromaWeights = std::move(weights);
  }
  // The byte costs of every (channel, subband), channel-major; a coder of the same subbands may
  // start from another's.
  const std::vector<CByteCosts>& GetCosts() const { return m_costs; }
  void SetCosts(const std::vector<CByteCosts>& costs);

  // Chooses the symbols with the grids (pThresholds: one keep threshold per channel, or null)
  // and, with bLearn, lets every (channel, subband)'s costs learn the bytes it now holds. With
  // bPack the streams are deflated into out (data, sizes, file size) as the file holds them;
  // without, out holds the symbols and the size the byte counts predict (estimates), and with
  // nSampling above 1 only every nSampling-th slice of a subband that has that many is chosen
  // and counted for the whole (out then holds no symbols). The same grids and costs give the
  // same symbols every way. FALSE when deflate fails or stillWanted said no.
  bool Encode(const std::vector<ZEROGRID>& grids, const float* pThresholds, const RDPARAMS& rd,
              bool bLearn, bool bPack, int nSampling, SCANSTREAM& out,
              const std::function<bool()>& stillWanted = {});
  // Deflates the symbols an unsampled estimate left in stream (Encode without bPack and
  // nSampling 1) on their grids, as Encode with bPack would have packed them. FALSE when the
  // stream holds no symbols, deflate fails or stillWanted said no.
  bool Pack(SCANSTREAM& stream, const std::function<bool()>& stillWanted = {});

 private:
  const CScanPlanes& m_planes;
  std::vector<CByteCosts> m_costs;
  std::vector<std::vector<BYTE>> m_weights;  // per subband, luma weight codes
  std::vector<std::vector<BYTE>> m_chromaWeights;
  std::vector<BYTE> m_symbols;  // the working symbols, kept from call to call
};
