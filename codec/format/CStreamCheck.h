// codec/format/CStreamCheck.h: the walk of a .let file's encoded stream that stores no symbol:
// every size of the table, every zlib stream (it must end, Adler-32 included, exactly where its
// size says), every zero-run code, the symbol count it stands for and every symbol's steps.
#pragma once

#include <functional>

#include "codec/CWavImg.h"
#include "platform/Types.h"

class CStreamCheck {
 public:
  // TRUE when the size table adds up to nLength and every stream inflates, within exactly its
  // bytes, to exactly its symbol count (run-decoded where it is run-coded), every symbol within
  // the steps of its (channel, subband): everything the decoder refuses, checked without it. Memory
  // stays a few kilobytes whatever the settings claim, so a reader can refuse a stream far too
  // small for its image before allocating anything for it. The settings must be runnable.
  // proceed (when given) is told the share of the stream walked, 0 to 1, after each window of
  // inflated bytes; a false answer stops the walk, and FALSE is returned.
  static BOOL Check(const CWavImg& settings, const BYTE* pIn, DWORD nLength,
                    const std::function<bool(double fDone)>& proceed = {});
};
