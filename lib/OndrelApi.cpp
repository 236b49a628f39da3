// lib/OndrelApi.cpp: the C interface's entry points: arguments checked, every exception stopped
// here and turned into a status, memory handed out with malloc so that ondrel_free is free.
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "lib/CLibDecoder.h"
#include "lib/CLibEncoder.h"
#include "lib/CPixelCopy.h"
#include "ondrel/ondrel.h"
#include "platform/MessageBox.h"

#ifndef ONDREL_VERSION_STRING
#define ONDREL_VERSION_STRING "0.0.0"
#endif

namespace {

// The codec may report a failure through its message channel as well as by its result. The
// library's callers learn of it from the status alone, so the channel says nothing here: the
// library's copy of the codec is its own, and so is this channel.
void SilenceMessages() {
  static std::once_flag once;
  std::call_once(once, [] {
    (void)SetMessageHandler([](const std::string&, UINT nType) { return UnattendedAnswer(nType); });
  });
}

// Runs body, which returns a status; whatever it throws ends as a status too.
template <typename Body>
int Guard(Body body) {
  try {
    SilenceMessages();
    return body();
  } catch (const std::bad_alloc&) {
    return ONDREL_ERR_OUT_OF_MEMORY;
  } catch (...) {
    return ONDREL_ERR_DAMAGED;
  }
}

ondrel_decode_options DecodeOptions(const ondrel_decode_options* pOptions) {
  if (pOptions) return *pOptions;
  ondrel_decode_options options;
  ondrel_decode_options_init(&options);
  return options;
}

}  // namespace

extern "C" {

const char* ondrel_version(void) { return ONDREL_VERSION_STRING; }

void ondrel_free(void* p) { std::free(p); }

int ondrel_scale_for_size(int width, int height, int min_width, int min_height) {
  if (width <= 0 || height <= 0) return 1;
  int nScale = 1;
  // ceil(side / n) >= wanted  <=>  side > (wanted - 1) x n
  auto covers = [](long long nSide, long long nWanted, long long n) {
    return nWanted <= 0 || nSide > (nWanted - 1) * n;
  };
  while (nScale < 32 && covers(width, min_width, nScale * 2) &&
         covers(height, min_height, nScale * 2))
    nScale *= 2;
  return nScale;
}

int ondrel_get_info(const uint8_t* data, size_t size, ondrel_info* info) {
  if ((data == nullptr && size != 0) || info == nullptr) return ONDREL_ERR_INVALID_ARGUMENT;
  return Guard([&]() -> int {
    CLetFH header;
    const int nStatus = CLibDecoder::ReadHeader(data, size, &header);
    if (nStatus != ONDREL_OK) return nStatus;
    info->width = header.m_wWidth;
    info->height = header.m_wHeight;
    info->channels = header.m_byColorMode == CM_COLOR ? 3 : 1;
    return ONDREL_OK;
  });
}

void ondrel_decode_options_init(ondrel_decode_options* options) {
  if (options == nullptr) return;
  std::memset(options, 0, sizeof(*options));
  options->scale_denom = 1;
  options->layout = ONDREL_LAYOUT_AS_FILE;
}

int ondrel_get_output_info(const uint8_t* data, size_t size, const ondrel_decode_options* options,
                           ondrel_info* info) {
  if ((data == nullptr && size != 0) || info == nullptr) return ONDREL_ERR_INVALID_ARGUMENT;
  return Guard([&]() -> int {
    CLibDecoder decoder(data, size, DecodeOptions(options));
    const int nStatus = decoder.Probe();
    if (nStatus == ONDREL_OK) *info = decoder.GetInfo();
    return nStatus;
  });
}

int ondrel_decode_into(const uint8_t* data, size_t size, const ondrel_decode_options* options,
                       uint8_t* pixels, size_t stride, size_t buffer_size, ondrel_info* info) {
  if ((data == nullptr && size != 0) || pixels == nullptr) return ONDREL_ERR_INVALID_ARGUMENT;
  return Guard([&]() -> int {
    CLibDecoder decoder(data, size, DecodeOptions(options));
    int nStatus = decoder.Probe();
    if (nStatus != ONDREL_OK) return nStatus;
    if (info) *info = decoder.GetInfo();
    nStatus = decoder.Open();
    if (nStatus != ONDREL_OK) return nStatus;
    return decoder.Decode(pixels, stride, buffer_size);
  });
}

int ondrel_decode(const uint8_t* data, size_t size, int scale_denom, uint8_t** pixels,
                  ondrel_info* info) {
  if (pixels == nullptr) return ONDREL_ERR_INVALID_ARGUMENT;
  *pixels = nullptr;
  // No data at all is an empty file, the shortest truncated one.
  if ((data == nullptr && size != 0) || info == nullptr) return ONDREL_ERR_INVALID_ARGUMENT;
  return Guard([&]() -> int {
    ondrel_decode_options options = DecodeOptions(nullptr);
    options.scale_denom = scale_denom;
    CLibDecoder decoder(data, size, options);
    // The whole file is checked before the image's memory is asked for.
    int nStatus = decoder.Open();
    if (nStatus != ONDREL_OK) return nStatus;
    const ondrel_info& out = decoder.GetInfo();
    // At most 65535 x 65535 x 3 bytes: no overflow in a 64-bit size.
    const std::size_t nStride = static_cast<std::size_t>(out.width) * out.channels;
    const std::size_t nBytes = nStride * static_cast<std::size_t>(out.height);
    std::unique_ptr<uint8_t, void (*)(void*)> pOut(static_cast<uint8_t*>(std::malloc(nBytes)),
                                                   std::free);
    if (!pOut) return ONDREL_ERR_OUT_OF_MEMORY;
    nStatus = decoder.Decode(pOut.get(), nStride, nBytes);
    if (nStatus != ONDREL_OK) return nStatus;
    *pixels = pOut.release();
    *info = out;
    return ONDREL_OK;
  });
}

void ondrel_encode_options_init(ondrel_encode_options* options) {
  if (options == nullptr) return;
  std::memset(options, 0, sizeof(*options));
  options->sample_mode = ONDREL_DEFAULT;
  options->block_size = ONDREL_DEFAULT;
  options->wavelet = ONDREL_DEFAULT;
  options->schema = ONDREL_DEFAULT;
}

int ondrel_encode(const uint8_t* pixels, int width, int height, int channels, size_t stride,
                  const ondrel_encode_options* options, uint8_t** out, size_t* out_size,
                  ondrel_encode_report* report) {
  if (out == nullptr || out_size == nullptr) return ONDREL_ERR_INVALID_ARGUMENT;
  *out = nullptr;
  *out_size = 0;
  if (report) {
    std::memset(report, 0, sizeof(*report));
  }
  if (pixels == nullptr || (channels != 1 && channels != 3)) return ONDREL_ERR_INVALID_ARGUMENT;
  // The .let header holds width and height in 16 bits.
  if (width < 1 || height < 1) return ONDREL_ERR_INVALID_ARGUMENT;
  if (width > 0xFFFF || height > 0xFFFF) return ONDREL_ERR_TOO_LARGE;
  if (stride < static_cast<size_t>(width) * static_cast<size_t>(channels))
    return ONDREL_ERR_INVALID_ARGUMENT;
  ondrel_encode_options defaults;
  ondrel_encode_options_init(&defaults);
  const ondrel_encode_options& o = options ? *options : defaults;
  return Guard([&]() -> int {
    int nStatus = CLibEncoder::CheckOptions(o);
    if (nStatus != ONDREL_OK) return nStatus;
    CDib image;
    if (!CPixelCopy::FromBuffer(pixels, width, height, channels, stride, image))
      return ONDREL_ERR_OUT_OF_MEMORY;
    std::vector<BYTE> file;
    nStatus = CLibEncoder::Encode(image, o, file, report);
    if (nStatus != ONDREL_OK) return nStatus;
    auto* pOut = static_cast<uint8_t*>(std::malloc(file.size()));
    if (pOut == nullptr) return ONDREL_ERR_OUT_OF_MEMORY;
    std::memcpy(pOut, file.data(), file.size());
    *out = pOut;
    *out_size = file.size();
    return ONDREL_OK;
  });
}

}  // extern "C"
