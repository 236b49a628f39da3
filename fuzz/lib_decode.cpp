// fuzz/lib_decode.cpp: any bytes through the library's reading calls: the header, then decodes
// into new arrays (full and reduced sizes), one into a caller's buffer at a stride, and one
// stopped part-way by its progress function.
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

  // Stopped part-way by the progress function, at a call and a size the input chooses: whatever
  // the decode had set up by then is given back, and the stop is its status.
  struct Stop {
    int nCalls;
    int nStopAt;
  } stop{0, pData[nSize - 1] % 8 + 1};
  options.scale_denom = pData[nSize - 1] & 0x80 ? 2 : 1;
  options.progress = [](void* user, double) {
    auto* s = static_cast<Stop*>(user);
    return ++s->nCalls == s->nStopAt ? 0 : 1;
  };
  options.progress_user = &stop;
  if (ondrel_get_output_info(pData, nSize, &options, &info) != ONDREL_OK) return 0;
  const int nStatus =
      ondrel_decode_into(pData, nSize, &options, buffer.data(), nStride, buffer.size(), &info);
  if (stop.nCalls > stop.nStopAt) __builtin_trap();  // went on after the stop
  if (stop.nCalls == stop.nStopAt && nStatus != ONDREL_ERR_CANCELLED) __builtin_trap();
  return 0;
}
