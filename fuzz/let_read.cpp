// fuzz/let_read.cpp: any bytes as a .let file: read, then decompress what is accepted.
#include <cstddef>
#include <cstdint>

#include "codec/CWvtComp.h"
#include "image/CDib.h"
#include "platform/CMemFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
  CMemFile file(pData, nSize);
  CWvtComp comp;
  if (!comp.Read(&file)) return 0;
  // Large claimed sizes are the reader's business to refuse; the blank image is kept small here
  // only so that each run stays fast.
  if (static_cast<long long>(comp.m_nWidth) * comp.m_nHeight > 256 * 256) return 0;
  CDib image(CSize(comp.m_nWidth, comp.m_nHeight), comp.m_nColorMode);
  (void)comp.Decompress(&image);
  return 0;
}
