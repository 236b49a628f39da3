// codec/format/Hilbert.h: the scan order of a block: a Hilbert walk from the top-left corner in
// which subband s occupies scan positions 4^(s-1) .. 4^s - 1.
#pragma once

#include <vector>

// For a block of side 2^nLog2 (nLog2 0..12), entry p is the row-major index of scan position p.
// A one-sample block has the one-element scan {0}; an nLog2 outside 0..12 gives an empty table.
std::vector<int> HilbertScan(int nLog2);

// Scan position of the first coefficient of subband s: 0, then 4^(s-1).
inline int SubbandStart(int s) { return s == 0 ? 0 : 1 << (2 * s - 2); }
