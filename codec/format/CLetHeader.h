// codec/format/CLetHeader.h: the one place where settings become a .let header and a header
// becomes settings. Every writer of .let files (the compressor, the optimising encoder) lays its
// header out here, and every reader takes its settings from here.
#pragma once

#include <vector>

#include "codec/CLetFH.h"
#include "codec/CWavImg.h"
#include "ondrel/ondrel_status.h"
#include "platform/Types.h"

class CLetHeader {
 public:
  // The header of a file of these settings with a stream of nDataSize bytes. FALSE when the
  // header cannot hold them: a side outside 1..65535, or a block larger than 4096.
  static BOOL FromSettings(const CWavImg& settings, DWORD nDataSize, CLetFH& fh);
  // The header laid out in file order: fh.GetSize() bytes.
  static std::vector<BYTE> Store(const CLetFH& fh);
  // What a reader can check of the tables beyond the fixed fields (which CLetFH::LoadFixed
  // checks): every precision has at least one step, every range is finite and its minimum is
  // not above its maximum. ONDREL_OK or ONDREL_ERR_BAD_HEADER.
  static ondrel_status CheckTables(const CLetFH& fh);
  // The settings a header describes (the scan flag clear, 4 levels, keep shares unchanged).
  static void ToSettings(const CLetFH& fh, CWavImg& settings);
};
