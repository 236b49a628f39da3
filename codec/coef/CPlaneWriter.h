// codec/coef/CPlaneWriter.h: the way out of CCoef: its planes written into an image's pixels,
// with the colour back-conversion, the chroma restoration of each sample mode, rounding and
// clamping; optionally giving the planes' pages back as the rows that read them are done.
#pragma once

#include <cstddef>
#include <functional>

#include "codec/CWavImg.h"
#include "image/CDib.h"

class CPlaneWriter {
 public:
  // Bytes from one pixel row of an image to the next: rows are padded to 4 bytes.
  static std::size_t RowStride(int nWidth, int nBytesPerPixel);

  // pPlanes: the block arrays of the settings' channels (pointers as CCoef::GetPlane gives
  // them); nHSample and nVSample: the chroma factors. None owned; all must outlive this.
  CPlaneWriter(const CWavImg& settings, float* const* const* pPlanes, int nHSample, int nVSample);

  // Writes every pixel (and zeroes the row padding) of pDib, which must match the settings.
  // With bRelease the rows are stored a group at a time, top to bottom: before each group
  // *pPrepare (when given) makes the plane rows it reads ready, or answers false to stop the
  // store there (the rows from that group on are left as they were); without a preparer,
  // releaseRows(ch, n) is then told that no later image row reads the first n block rows of ch.
  void Write(CDib* pDib, bool bRelease, const std::function<void(int ch, int nRows)>& releaseRows,
             const std::function<bool(int)>* pPrepare) const;

 private:
  const CWavImg& m_settings;
  float* const* const* m_pPlanes;
  int m_nHSample;
  int m_nVSample;
};
