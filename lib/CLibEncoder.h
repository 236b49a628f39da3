// lib/CLibEncoder.h: the writing half of the C interface: the caller's options checked and laid
// over the program's defaults, then the codec's encoder, which the command-line tool and the
// desktop program run too.
#pragma once

#include <cstddef>
#include <vector>

#include "codec/CWavImg.h"
#include "codec/enc/CEncoder.h"
#include "image/CDib.h"
#include "ondrel/ondrel.h"

class CLibEncoder {
 public:
  // ONDREL_OK when every option is in its range and the options ask for one target at most.
  static int CheckOptions(const ondrel_encode_options& options);
  // The settings for an image: the program's defaults, the image's colour mode and size, then
  // every option given (a grey image always takes H1V1, as the options dialog does).
  static void ApplyOptions(const ondrel_encode_options& options, const CDib& image,
                           CWavImg& settings);
  // What the encoder is asked for: the target, optimize, and every knob given kept fixed.
  static ENCODE_GOAL GetGoal(const ondrel_encode_options& options);
  // Compresses image (checked options) into the bytes of a .let file: an ondrel_status.
  static int Encode(const CDib& image, const ondrel_encode_options& options,
                    std::vector<BYTE>& file, ondrel_encode_report* pReport);
};
