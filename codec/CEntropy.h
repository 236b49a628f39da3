// codec/CEntropy.h: quantized symbols to the encoded stream of a .let file, and back: symbols
// gathered subband by subband, cut into streams by the entropy schema, zero-run coded where
// every symbol fits in six bits, each stream deflated, a table of stream sizes in front.
#pragma once

#include <vector>

#include "codec/CQuant.h"
#include "codec/CWavImg.h"

class CEntropy {
 public:
  // Collects the symbols from the planes when m_bScanRange is set. Raises std::bad_alloc when
  // the symbol buffer cannot be allocated.
  CEntropy(CWavImg* pWavImg, CQuant* pQuant);
  ~CEntropy();
  CEntropy(const CEntropy&) = delete;
  CEntropy& operator=(const CEntropy&) = delete;

  // Upper bound of the encoded stream: the size table plus every stream's deflate bound.
  DWORD GetMaxSize() const;
  // Writes the encoded stream into pOut (nCapacity bytes, owned by the caller). Returns the bytes
  // written, or 0 after reporting the failure through the message channel. Called once.
  [[nodiscard]] DWORD Encode(BYTE* pOut, DWORD nCapacity);
  // Reads exactly nLength bytes of encoded stream and fills the planes with the symbols (scan
  // order). Returns GetTotalLength(), or 0 without a message for any damaged stream.
  [[nodiscard]] DWORD Decode(const BYTE* pIn, DWORD nLength);

  // The zero-run code; RunEncode may run in place (pDest == pSource).
  static DWORD RunEncode(const BYTE* pSource, DWORD nSource, BYTE* pDest, DWORD nCapacity);
  static DWORD RunDecode(const BYTE* pSource, DWORD nSource, BYTE* pDest, DWORD nCapacity);

  BOOL IsRunCoded(int ch, int s) const;
  BOOL IsSubbandRunCoded(int s) const;
  BOOL IsAllRunCoded() const;

  const std::vector<BYTE>& GetSymbols() const { return m_pSymbols; }

 private:
  void CollectSymbols();
  void DistributeSymbols();
  void FreeBuffer();

  float** m_pPlanes[MAX_CHANNELS] = {nullptr, nullptr, nullptr};
  std::vector<BYTE> m_pSymbols;
  BYTE m_bRunCode[MAX_CHANNELS][20] = {};
  CWavImg* m_pWavImg = nullptr;
};
