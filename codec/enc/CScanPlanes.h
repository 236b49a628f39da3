// codec/enc/CScanPlanes.h: one forward transform of an image, kept in the entropy coder's symbol
// order, from which the optimising encoder makes as many candidate streams as its search needs
// (each with its own zero grids, thresholds and symbol choice) without transforming again, and
// the .let file of the one it keeps.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "codec/CWavImg.h"
#include "codec/CWvtComp.h"
#include "codec/enc/CZeroGrid.h"
#include "codec/format/CStreamLayout.h"
#include "image/CDib.h"

// One candidate stream: the grids it was made with, its bytes and what it costs.
struct SCANSTREAM {
  std::vector<ZEROGRID> grids;    // per (channel, subband), channel-major like the range tables
  std::vector<BYTE> data;         // the encoded stream (size table and deflate streams)
  DWORD nFileSize = 0;            // the whole .let file (estimated when data is empty)
  double fSse = 0.0;              // squared error in the RGB (or grey) pixel domain, estimated
  double fDistortion = 0.0;       // the same, weighed as the rate-distortion choice weighed it
  std::vector<double> estimates;  // per deflate stream: the bytes its byte counts predict
  std::vector<DWORD> sizes;       // per deflate stream: its real bytes, when data holds them
  std::vector<BYTE> symbols;      // the symbols in buffer order, when the streams are not packed
};

class CScanPlanes {
 public:
  // Colour mode, size, sample mode, block size, wavelet and schema are taken from settings.
  explicit CScanPlanes(const CWavImg& settings);

  // Loads and transforms the image; with pKeep, thresholds every channel below 100 percent the
  // way the default encoder does. FALSE when the settings cannot run on the image. Raises
  // std::bad_alloc when the planes do not fit in memory.
  bool Load(const CDib& image, const float* pKeep);

  const CWavImg& GetSettings() const { return m_settings; }
  int GetChannels() const { return m_settings.GetChannels(); }
  // Largest coefficient magnitude of all channels.
  float GetMaxMagnitude() const { return m_fMaxMagnitude; }

  // Grids of one pixel-domain step for every subband (a coefficient step of fPixelStep / B, the
  // transform being orthonormal with a 1/B scale), the chroma channels fChromaRatio times
  // coarser; at most nMaxSteps steps per (channel, subband).
  // fFinest: the finest subband's step is that many times coarser; pScales: a factor on each
  // (channel, subband)'s step, channel-major, or null for none.
  std::vector<ZEROGRID> MakeStepGrids(double fPixelStep, double fChromaRatio, double fFinest,
                                      int nMaxSteps,
                                      const std::vector<double>* pScales = nullptr) const;
  // Grids of the step counts of the settings' precisions, each as fine as its range allows.
  std::vector<ZEROGRID> MakePrecisionGrids(const CWavImg& precisions) const;
  // The default encoder's threshold of channel ch for a keep share (percent); negative (nothing
  // cleared) for 100 or more.
  float KeepThreshold(int ch, float fKeep) const;
  // The squared error of clamping the coefficients of channel ch, subband s to the magnitude
  // fMagnitude: the sum of (|v| - fMagnitude)^2 over those above it, when they are at most a
  // 256th of the subband; infinite when there are more.
  double ClampError(int ch, int s, float fMagnitude) const;

  // Quantizes with the grids (pThresholds: one per channel, or null), drops lone +-1 symbols
  // below fIsolated steps and those beside one zero below fHalfIsolated (CRdQuantizer), and
  // encodes. Returns FALSE when deflate fails or stillWanted said no: it is asked from the
  // calling thread every few tenths of a second while a large image encodes.
  bool Encode(const std::vector<ZEROGRID>& grids, const float* pThresholds, float fIsolated,
              float fHalfIsolated, SCANSTREAM& out,
              const std::function<bool()>& stillWanted = {}) const;

  // The coefficients of channel ch, subband s, in the order the entropy coder sees them, and how
  // many (the settings' GetSubbandLength).
  const float* GetValues(int ch, int s) const { return m_values.get() + SegmentStart(ch, s); }
  std::size_t GetLength(int ch, int s) const {
    return static_cast<std::size_t>(m_settings.GetSubbandLength(ch, s));
  }
  // Where channel ch, subband s starts in the symbol buffer, and the symbols of all.
  std::size_t SegmentStart(int ch, int s) const {
    return m_offsets[static_cast<std::size_t>(s * GetChannels() + ch)];
  }
  std::size_t GetValueCount() const { return m_nValues; }
  // The squared error of the RGB (or grey) bytes that a unit squared error of a coefficient of
  // channel ch makes, over all the pixels it reaches.
  double GetPixelWeight(int ch) const { return m_fPixelWeight[ch]; }

  // The deflate streams of the schema for these grids, as every .let stream is cut.
  std::vector<LETSTREAM> MakeParts(const std::vector<ZEROGRID>& grids) const;
  // Run-codes (in place) and deflates the symbols (GetValueCount() of them, in buffer order)
  // into out's data, sizes and file size: as CCompr does (level 9, filtered), or with
  // bRunLength by zlib's run-length strategy, smaller and faster on these streams. FALSE when
  // deflate fails or proceed said no.
  bool Pack(std::vector<BYTE>& symbols, const std::vector<LETSTREAM>& parts, bool bRunLength,
            const std::function<bool()>& proceed, SCANSTREAM& out) const;

  // What the decoder makes of a stream's symbols (CRdCoder's, unpacked) without the entropy
  // coder: the symbols dequantized, transformed back and stored into recon (made the image's
  // size and depth when it is not), by the decoder's own stages: MakeCompressor's pixels.
  void Reconstruct(const SCANSTREAM& stream, CDib& recon) const;

  // The .let file of a stream, read back by the unchanged reader into a compressor (settings,
  // ranges and stream, no image attached), and what the unchanged decoder makes of it in recon.
  // Null when the reader or the decoder refuse it, which would be a fault of this encoder.
  std::unique_ptr<CWvtComp> MakeCompressor(const SCANSTREAM& stream, CDib& recon) const;
  // The bytes of the .let file of a stream; empty when the header cannot hold its settings.
  std::vector<BYTE> MakeFile(const SCANSTREAM& stream) const;

  // Frees the coefficients: only MakeCompressor, MakeFile and MakeSettings may follow.
  void Release();

  // The settings a stream's file carries: these settings with its precisions and ranges.
  CWavImg MakeSettings(const SCANSTREAM& stream) const;

 private:
  // These settings with the grids' steps as precisions and their ranges.
  CWavImg GridSettings(const std::vector<ZEROGRID>& grids) const;

  CWavImg m_settings;
  // Every coefficient, in symbol-buffer order. Left unfilled when allocated, so that its pages
  // only take memory as each channel arrives and the transform's planes of that channel go.
  std::unique_ptr<float[]> m_values;
  std::size_t m_nValues = 0;
  std::vector<std::size_t> m_offsets;  // per (s, ch): s x C + ch, the symbol buffer's order
  std::vector<float> m_fBandMin;       // per (ch, s), channel-major
  std::vector<float> m_fBandMax;
  mutable std::vector<std::vector<float>>
      m_largest;  // per (ch, s): its largest magnitudes, on demand
  float m_fMaxMagnitude = 0.0f;
  double m_fPixelWeight[3] = {1.0, 1.0, 1.0};  // coefficient SSE -> pixel-domain SSE
};
