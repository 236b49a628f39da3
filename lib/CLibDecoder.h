// lib/CLibDecoder.h: the reading half of the C interface: a .let file held in memory, checked
// into a status at every step, decoded into the caller's buffer in the layout it asked for.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "codec/CLetFH.h"
#include "codec/CWvtComp.h"
#include "codec/dec/CReducedDecoder.h"
#include "ondrel/ondrel.h"

class CLibDecoder {
 public:
  // The fixed header of the nSize bytes at pData, into *pHeader: an ondrel_status.
  static int ReadHeader(const BYTE* pData, std::size_t nSize, CLetFH* pHeader);
  // TRUE for the scale denominators the interface offers: 1, 2, 4, 8, 16, 32.
  static bool IsValidScale(int nDenominator);

  // The options (checked by Open) and the file (not copied; it must outlive this object).
  CLibDecoder(const BYTE* pData, std::size_t nSize, const ondrel_decode_options& options);
  ~CLibDecoder();
  CLibDecoder(const CLibDecoder&) = delete;
  CLibDecoder& operator=(const CLibDecoder&) = delete;

  // The options and the header alone: an ondrel_status; then GetInfo is what Decode writes.
  int Probe();
  // Probe, then the whole file: tables and stream present, the stream able to hold the symbols
  // its image needs. Nothing the size of the image is allocated before this succeeds.
  int Open();
  const ondrel_info& GetInfo() const { return m_info; }
  // After a successful Open: decodes into pOut (row y at pOut + y * nStride, nBufferSize bytes
  // in all). An ondrel_status.
  int Decode(BYTE* pOut, std::size_t nStride, std::size_t nBufferSize);

 private:
  // The caller's progress function at a point of the work; false when it asked to stop.
  bool Proceed(double fDone) const;
  // A step of the codec's (its share done, 0 to 1) as fBase to fBase + fSpan of the caller's
  // share; the checks before and the copy into the caller's buffer after take the rest.
  std::function<bool(double)> CodecProgress(double fBase, double fSpan) const;

  const BYTE* m_pData;
  std::size_t m_nSize;
  ondrel_decode_options m_options;
  ondrel_info m_info{};
  // After Open: the file read whole (full size), or its settings and where its stream lies in
  // the caller's data (a reduced size, which reads only part of the stream).
  std::unique_ptr<CWvtComp> m_pComp;
  CWavImg m_settings;
  const BYTE* m_pStream = nullptr;
  DWORD m_nStreamLength = 0;
  std::unique_ptr<CReducedDecoder> m_pReduced;
};
