// compare/CJpegPeer.h: JPEG as a peer, through libjpeg(-turbo): baseline JPEG with libjpeg's
// defaults (4:2:0 chroma, the islow DCT) and optimised Huffman tables, as `cjpeg -optimize
// -quality Q` writes it; greyscale images as greyscale JPEG. The knob is the quality, 1 to 100.
#pragma once

#include "compare/CPeerCodec.h"

class CJpegPeer : public CPeerCodec {
 public:
  EPeerFormat GetFormat() const override { return EPeerFormat::jpeg; }
  const char* GetName() const override { return "JPEG"; }
  const char* GetKey() const override { return "jpeg"; }
  const char* GetExtension() const override { return ".jpg"; }
  const char* GetKnobName() const override { return "quality"; }
  int GetMinKnob() const override { return 1; }
  int GetMaxKnob() const override { return 100; }
  int GuessKnob(const CDib& image, double fBytes) const override;

  [[nodiscard]] BOOL Encode(const CDib& image, int nKnob, std::vector<BYTE>& out,
                            std::string* pstrError = nullptr) const override;
  [[nodiscard]] BOOL Decode(const BYTE* pData, std::size_t nSize, const CDib& like,
                            CDib& out) const override;
};
