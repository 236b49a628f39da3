// compare/CWebpPeer.h: lossy WebP as a peer, through libwebp with its default configuration
// (method 4, the default preset), as `cwebp -q Q` writes it. The knob is the quality, 0 to 100.
// WebP stores colour only: a grey image is encoded as colour and its luma taken back.
#pragma once

#include "compare/CPeerCodec.h"

class CWebpPeer : public CPeerCodec {
 public:
  EPeerFormat GetFormat() const override { return EPeerFormat::webp; }
  const char* GetName() const override { return "WebP"; }
  const char* GetKey() const override { return "webp"; }
  const char* GetExtension() const override { return ".webp"; }
  const char* GetKnobName() const override { return "quality"; }
  int GetMinKnob() const override { return 0; }
  int GetMaxKnob() const override { return 100; }
  int GuessKnob(const CDib& image, double fBytes) const override;

  [[nodiscard]] BOOL Encode(const CDib& image, int nKnob, std::vector<BYTE>& out,
                            std::string* pstrError = nullptr) const override;
  [[nodiscard]] BOOL Decode(const BYTE* pData, std::size_t nSize, const CDib& like,
                            CDib& out) const override;
};
