// dialogs/LastUsedOptions.h: the options of the last compression (every control of the options
// and advanced options dialogs, and the target), remembered across starts in the program's
// settings store beside the recent files.
#pragma once

#include "codec/CWavImg.h"
#include "codec/enc/EncodeGoal.h"

class CLastUsedOptions {
 public:
  // Remembers the dialogs' settings (sample mode, block size, wavelet, schema, precisions, keep
  // percentages; not the image's size or ranges) and the goal.
  static void Save(const CWavImg& settings, const ENCODE_GOAL& goal);
  // TRUE when options were remembered and all of them are valid; then they are written into
  // settings (colour mode, size and ranges untouched) and goal. FALSE changes nothing: nothing
  // stored yet, or a value out of its range (a settings file edited by hand).
  static bool Load(CWavImg& settings, ENCODE_GOAL& goal);
  static bool Exists();
};
