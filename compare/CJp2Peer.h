// compare/CJp2Peer.h: JPEG 2000 as a peer, through OpenJPEG: a .jp2 file with OpenJPEG's
// defaults for a lossy file (the irreversible 9/7 wavelet, the colour transform for colour
// images, six resolutions where the image is large enough, one quality layer) at a rate asked of
// its rate allocation. The knob is that rate in thousandths of a bit per pixel (1 to 24000).
#pragma once

#include "compare/CPeerCodec.h"

class CJp2Peer : public CPeerCodec {
 public:
  EPeerFormat GetFormat() const override { return EPeerFormat::jp2; }
  const char* GetName() const override { return "JPEG 2000"; }
  const char* GetKey() const override { return "jp2"; }
  const char* GetExtension() const override { return ".jp2"; }
  const char* GetKnobName() const override { return "milli-bits per pixel"; }
  int GetMinKnob() const override { return 1; }
  int GetMaxKnob() const override { return 24000; }
  // The rate of fBytes over the image's pixels.
  int GuessKnob(const CDib& image, double fBytes) const override;

  // The threads OpenJPEG's encoder and decoder use (its code blocks are coded independently, so
  // the file is the same for every count); 0, the default, takes the codec's worker count.
  void SetThreads(int nThreads) { m_nThreads = nThreads; }

  [[nodiscard]] BOOL Encode(const CDib& image, int nKnob, std::vector<BYTE>& out,
                            std::string* pstrError = nullptr) const override;
  [[nodiscard]] BOOL Decode(const BYTE* pData, std::size_t nSize, const CDib& like,
                            CDib& out) const override;

 private:
  int Threads() const;

  int m_nThreads = 0;
};
