// fuzz/let_read.cpp: any bytes as a .let file: read, then decompress what is accepted; the
// stream check agrees with the decoder on every stream.
#include <cstddef>
#include <cstdint>

#include "codec/CWvtComp.h"
#include "codec/format/CStreamCheck.h"
#include "image/CDib.h"
#include "platform/CMemFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
  CMemFile file(pData, nSize);
  CWvtComp comp;
  if (!comp.Read(&file)) return 0;
  // Large claims are the reader's business to refuse. What it accepts may still be a legitimate
  // large decode (a tiny image in 4096-sample blocks is 16 million coefficients a channel); such
  // runs are kept out only so that each one stays fast under the sanitizers.
  if (static_cast<long long>(comp.m_nWidth) * comp.m_nHeight > 256 * 256) return 0;
  if (comp.IsRunnable() && comp.GetTotalLength() > (1 << 22)) return 0;
  CDib image(CSize(comp.m_nWidth, comp.m_nHeight), comp.m_nColorMode);
  const bool bDecoded = comp.Decompress(&image) != 0;
  // 'info --check' must refuse exactly what the decoder refuses.
  if (comp.IsRunnable() && image.GetImageSize() == CSize(comp.m_nWidth, comp.m_nHeight) &&
      (CStreamCheck::Check(comp, comp.GetData(), comp.GetDataSize()) != FALSE) != bDecoded) {
    __builtin_trap();
  }
  return 0;
}
