// fuzz/lib_decode.cpp: any bytes through the library's reading calls: the header, then decodes
// into new arrays (full and reduced sizes) and one into a caller's buffer at a stride.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/CLetFH.h"
#include "ondrel/ondrel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
  ondrel_info info{};
  if (ondrel_get_info(pData, nSize, &info) != ONDREL_OK) {
    // Refusals of the header must agree: the decoder refuses the same bytes.
    std::uint8_t* pPixels = nullptr;
    if (ondrel_decode(pData, nSize, 1, &pPixels, &info) == ONDREL_OK) __builtin_trap();
    return 0;
  }
  // Legitimate large decodes are kept out only so that each run stays fast under the
  // sanitizers (a tiny image in 4096-sample blocks is 16 million coefficients a channel).
  CLetFH header;
  (void)header.LoadFixed(pData);
  const long long nBlock = 1LL << header.m_byBlockLog2;
  const long long nPadded = (header.m_wWidth + nBlock - 1) / nBlock * nBlock *
                            ((header.m_wHeight + nBlock - 1) / nBlock * nBlock);
  if (nPadded > (1 << 22)) return 0;

  // Full size, and the reduced sizes, which read the streams their own way.
  for (int nScale : {1, 4, 32}) {
    std::uint8_t* pPixels = nullptr;
    if (ondrel_decode(pData, nSize, nScale, &pPixels, &info) == ONDREL_OK) {
      if (pPixels == nullptr) __builtin_trap();
      ondrel_free(pPixels);
    }
  }
  ondrel_decode_options options;
  ondrel_decode_options_init(&options);
  options.layout = ONDREL_LAYOUT_RGBA;
  if (ondrel_get_output_info(pData, nSize, &options, &info) != ONDREL_OK) return 0;
  const std::size_t nStride = static_cast<std::size_t>(info.width) * 4 + 3;
  std::vector<std::uint8_t> buffer(nStride * static_cast<std::size_t>(info.height));
  (void)ondrel_decode_into(pData, nSize, &options, buffer.data(), nStride, buffer.size(), &info);
  return 0;
}
