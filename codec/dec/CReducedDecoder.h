// codec/dec/CReducedDecoder.h: a small picture of a .let file, 1/2 to 1/32 of its size, made from
// its low subbands alone. In every block the subbands up to k form the top-left 2^k square, the
// transform of the block's low-pass image at 1/2^(L-k) of its side: only those symbols are read
// (streams of higher subbands are not even inflated where the schema keeps them apart, and a
// single stream is inflated only as far as they reach), the inverse transform stops at that
// side, and what the transform cannot reduce further (a scale beyond its levels, chroma planes
// at half size) is averaged over areas. The picture is close to the full decode reduced by area
// averaging, not equal to it.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "codec/CWavImg.h"
#include "image/CDib.h"

class CReducedDecoder {
 public:
  // The settings of a file (ranges given, scan flag clear, runnable) and its encoded stream of
  // nLength bytes; none owned, all must outlive this object.
  CReducedDecoder(const CWavImg& settings, const BYTE* pStream, DWORD nLength);
  CReducedDecoder(const CReducedDecoder&) = delete;
  CReducedDecoder& operator=(const CReducedDecoder&) = delete;

  // The settings and the stream of a whole .let file held in memory (nSize bytes at pFile), read
  // as CWvtComp::Read reads them but without walking the stream: a reduced picture reads only
  // part of it, and checks that part as it goes. FALSE for a short file, a field outside the
  // format, ranges that are not finite or a stream longer than the file.
  static BOOL ReadFile(const BYTE* pFile, std::size_t nSize, CWavImg& settings,
                       const BYTE** ppStream, DWORD* pLength);
  // TRUE for the scales offered: 2, 4, 8, 16, 32.
  static bool IsReducedScale(int nScale);
  // ceil(width / nScale) x ceil(height / nScale).
  static CSize GetReducedSize(const CWavImg& settings, int nScale);

  // Told the share of the picture's work done (0 to 1: reading first, then decoding) on the
  // calling thread, between pieces of the inflated stream and groups of block rows; a false
  // answer stops Read or Decode there, which then return FALSE with IsCancelled() set (pDib
  // untouched). Without a hook (the default) they run as always.
  void SetProgressHook(std::function<bool(double fDone)> hook) { m_progressHook = std::move(hook); }
  // Whether the last Read or Decode ended because the progress hook asked it to.
  bool IsCancelled() const { return m_bCancelled; }

  // Reads and checks the symbols the picture at 1/nScale needs: FALSE for a damaged stream (as
  // far as it is read: the symbols used must all be there and within their steps). Memory grows
  // only as far as the stream's data reaches, so a caller can read before it allocates the
  // picture. Decode reads by itself when this has not run for its scale.
  [[nodiscard]] BOOL Read(int nScale);
  // Decodes the picture at 1/nScale into pDib, which must be an image of GetReducedSize and the
  // settings' depth. FALSE for a damaged stream (as far as it is read: the symbols used must all
  // be there and within their steps), arguments that do not fit or a cancel; pDib is then
  // untouched. Raises std::bad_alloc when memory runs out.
  [[nodiscard]] BOOL Decode(int nScale, CDib* pDib);

 private:
  // How one channel is decoded: blocks reduced to nSide x nSide (subbands 0 .. nSubbands-1),
  // then nBoxX x nBoxY of those samples averaged into one output sample.
  struct CHANNEL {
    int nSide;
    int nSubbands;
    int nBoxX;
    int nBoxY;
    int nValidX;  // reduced samples across that hold image pixels
    int nValidY;
  };
  std::vector<CHANNEL> PlanChannels(int nScale) const;
  // The symbols of every (subband, channel) the plan uses, in the buffer order of CEntropy
  // (subband-major, then channel, then block); unused places stay 0. FALSE for damage or a
  // cancel (m_bCancelled).
  BOOL ReadSymbols(const std::vector<CHANNEL>& plan, std::vector<BYTE>& symbols);
  // The reduced blocks of channel ch laid out as one plane, nAcross x nDown blocks of
  // nSide x nSide samples, into plane. The progress hook is told fBase to fBase + fSpan of the
  // work; FALSE when it asked to stop.
  bool ReducedPlane(int ch, const CHANNEL& c, const std::vector<BYTE>& symbols,
                    const std::vector<std::vector<float>>& points, double fBase, double fSpan,
                    std::vector<float>& plane);
  // The progress hook told fDone; false (and m_bCancelled) when it asked to stop.
  bool Proceed(double fDone);

  const CWavImg& m_settings;
  const BYTE* m_pStream;
  DWORD m_nLength;
  // What Read found, for m_nReadScale (0: nothing read).
  int m_nReadScale = 0;
  std::vector<CHANNEL> m_plan;
  std::vector<BYTE> m_symbols;
  std::function<bool(double)> m_progressHook;
  bool m_bCancelled = false;
};
