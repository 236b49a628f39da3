// codec/coef/CPlaneWriter.cpp: the planes into an image's pixels, rows in parallel, with the
// chroma restoration rules of the sample modes.
#include "codec/coef/CPlaneWriter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "codec/dsp/PixelRows.h"
#include "codec/util/CWorkers.h"

namespace {

int Log2(int nPowerOfTwo) {
  int nLog = 0;
  while ((1 << nLog) < nPowerOfTwo) ++nLog;
  return nLog;
}

// The mean of two chroma samples, rounded to float.
float Average(float fA, float fB) {
  return static_cast<float>((static_cast<double>(fA) + static_cast<double>(fB)) / 2.0);
}

// Line buffers of one thread for storing rows, kept for the next image instead of being freed
// and faulted in again for every band.
std::vector<float>& ThreadLines(std::size_t nFloats) {
  thread_local std::vector<float> lines;
  if (lines.size() < nFloats) lines.resize(nFloats);
  return lines;
}

}  // namespace

std::size_t CPlaneWriter::RowStride(int nWidth, int nBytesPerPixel) {
  return (static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nBytesPerPixel) + 3) / 4 * 4;
}

CPlaneWriter::CPlaneWriter(const CWavImg& settings, float* const* const* pPlanes, int nHSample,
                           int nVSample)
    : m_settings(settings), m_pPlanes(pPlanes), m_nHSample(nHSample), m_nVSample(nVSample) {}

void CPlaneWriter::Write(CDib* pDib, bool bRelease,
                         const std::function<void(int ch, int nRows)>& releaseRows,
                         const std::function<bool(int)>* pPrepare) const {
  const CWavImg& s = m_settings;
  const bool bColor = s.m_nColorMode == CM_COLOR;
  const int nWidth = s.m_nWidth;
  const int nHeight = s.m_nHeight;
  const int nBytesPerPixel = bColor ? 3 : 1;
  const std::size_t nStride = RowStride(nWidth, nBytesPerPixel);
  const std::size_t nRowBytes = static_cast<std::size_t>(nWidth) * nBytesPerPixel;
  BYTE* pBits = pDib->GetBits();
  const int B = s.m_nBlockSize;
  const int nLog2 = Log2(B);

  // Plane row nRow of channel ch gathered from its blocks into one line of nLength samples.
  auto gather = [&](int ch, int nRow, int nLength, float* pLine) {
    const int nAcross = s.GetBlocksAcross(ch);
    float* const* pRowBlocks = m_pPlanes[ch] + static_cast<std::size_t>(nRow >> nLog2) * nAcross;
    const std::size_t nOffset = static_cast<std::size_t>(nRow & (B - 1)) * B;
    for (int bx = 0; bx < nAcross; ++bx) {
      const int nCount = std::min(B, nLength - bx * B);
      std::memcpy(pLine + static_cast<std::size_t>(bx) * B, pRowBlocks[bx] + nOffset,
                  sizeof(float) * static_cast<std::size_t>(nCount));
    }
  };

  const dsp::PixelRowKernels& rows = dsp::GetPixelRowKernels();

  // Every image row is written by one worker from the planes alone, so rows are stored in
  // parallel, a band of rows at a time with its own line buffers. Padding bytes are set to 0.
  constexpr int ROW_BAND = 32;
  const int nBands = (nHeight + ROW_BAND - 1) / ROW_BAND;
  // When releasing, the bands are stored a group at a time, top to bottom, and after each group
  // every block row that no later image row reads is given back. Image row y reads luma row y
  // and at most chroma rows up to (y + 1) / vs; so chroma row k is read by no row past
  // k * vs + 1.
  const int nChannels = bColor ? 3 : 1;
  const int nVs = bColor ? m_nVSample : 1;
  // A group is at least a block row of the planes with the fewest rows, and at least two bands
  // for every worker, so that none waits idle at the end of a group of small blocks.
  const int nGroupBands = std::max({1, B * nVs / ROW_BAND, 2 * CWorkers::GetCount()});
  auto runBands = [&](const std::function<void(int)>& band) {
    if (!bRelease) {
      CWorkers::ParallelFor(nBands, band);
      return;
    }
    for (int nFirst = 0; nFirst < nBands; nFirst += nGroupBands) {
      const int nCount = std::min(nGroupBands, nBands - nFirst);
      if (pPrepare && !(*pPrepare)(std::min(nHeight, (nFirst + nCount) * ROW_BAND))) return;
      CWorkers::ParallelFor(nCount, [&](int i) { band(nFirst + i); });
      // Planes made ready a band at a time live in memory their preparer hands from row to row.
      if (pPrepare) continue;
      const int nDone = std::min(nHeight, (nFirst + nCount) * ROW_BAND);  // rows written
      for (int ch = 0; ch < nChannels; ++ch) {
        const int nDown = s.GetBlocksDown(ch);
        int nFree = nDown;
        if (nDone < nHeight) {
          nFree = 0;
          if (ch == 0) {
            nFree = nDone / B;
          } else {
            while (nFree < nDown && ((nFree + 1) * B - 1) * nVs + 1 < nDone) ++nFree;
          }
        }
        releaseRows(ch, nFree);
      }
    }
  };
  if (!bColor) {
    runBands([&](int nBand) {
      std::vector<float>& luma = ThreadLines(static_cast<std::size_t>(s.GetBlocksAcross(0)) * B);
      for (int y = nBand * ROW_BAND; y < std::min(nHeight, (nBand + 1) * ROW_BAND); ++y) {
        BYTE* pRow = pBits + static_cast<std::size_t>(nHeight - 1 - y) * nStride;
        std::memset(pRow + nRowBytes, 0, nStride - nRowBytes);
        gather(0, y, nWidth, luma.data());
        rows.pStoreGray(luma.data(), pRow, nWidth);
      }
    });
    return;
  }

  const int hs = m_nHSample;
  const int vs = m_nVSample;
  const int nChromaWidth = s.GetPlaneWidth(1);
  // Each pixel takes its chroma by one of four rules, which never overlap:
  //  - the pixels a chroma sample was taken from (column a multiple of hs, row of vs): the sample;
  //  - odd columns of even rows (hs = 2): the mean of the columns left and right (the left one
  //    alone at the last column);
  //  - even columns of odd rows (vs = 2): the mean of the rows above and below (the upper one
  //    alone at the last row);
  //  - odd columns of odd rows: the mean of the rows above and below only.
  runBands([&](int nBand) {
    const std::size_t nLine = static_cast<std::size_t>(s.GetBlocksAcross(0)) * B;
    const std::size_t nChromaLine = static_cast<std::size_t>(s.GetBlocksAcross(1)) * B;
    std::vector<float>& lines = ThreadLines(3 * nLine + 6 * nChromaLine);
    float* pY = lines.data();
    float* pCb = pY + nLine;  // chroma of this row's own samples
    float* pCr = pCb + nChromaLine;
    float* pCbUp = pCr + nChromaLine;  // chroma of the rows above and below
    float* pCrUp = pCbUp + nChromaLine;
    float* pCbDown = pCrUp + nChromaLine;
    float* pCrDown = pCbDown + nChromaLine;
    float* pCbRow = pCrDown + nChromaLine;  // the chroma of each pixel of the row
    float* pCrRow = pCbRow + nLine;
    for (int y = nBand * ROW_BAND; y < std::min(nHeight, (nBand + 1) * ROW_BAND); ++y) {
      BYTE* pRow = pBits + static_cast<std::size_t>(nHeight - 1 - y) * nStride;
      std::memset(pRow + nRowBytes, 0, nStride - nRowBytes);
      gather(0, y, nWidth, pY);
      const bool bOddRow = y % 2 == 1;
      const bool bSampledRow = vs == 1 || !bOddRow;
      if (bSampledRow) {
        gather(1, y / vs, nChromaWidth, pCb);
        gather(2, y / vs, nChromaWidth, pCr);
      }
      if (bOddRow && (hs == 2 || vs == 2)) {
        const int yb = y == nHeight - 1 ? y - 1 : y + 1;
        gather(1, (y - 1) / vs, nChromaWidth, pCbUp);
        gather(2, (y - 1) / vs, nChromaWidth, pCrUp);
        gather(1, yb / vs, nChromaWidth, pCbDown);
        gather(2, yb / vs, nChromaWidth, pCrDown);
      }
      // The chroma of every pixel of the row first, then the pixels two at a time.
      const float* pCbLine = pCbRow;
      const float* pCrLine = pCrRow;
      if (hs == 1 && bSampledRow) {
        pCbLine = pCb;  // every pixel has its own sample
        pCrLine = pCr;
      } else if (bSampledRow && !bOddRow) {
        // Even columns: the sample; odd columns: the mean of the columns left and right.
        for (int c = 0; 2 * c < nWidth; ++c) {
          pCbRow[2 * c] = pCb[c];
          pCrRow[2 * c] = pCr[c];
          if (2 * c + 1 < nWidth) {
            const int cr = 2 * c + 1 == nWidth - 1 ? c : c + 1;
            pCbRow[2 * c + 1] = Average(pCb[c], pCb[cr]);
            pCrRow[2 * c + 1] = Average(pCr[c], pCr[cr]);
          }
        }
      } else if (bSampledRow) {
        // An odd row of h2v1: even columns take the sample, odd ones the mean of the rows above
        // and below.
        for (int c = 0; 2 * c < nWidth; ++c) {
          pCbRow[2 * c] = pCb[c];
          pCrRow[2 * c] = pCr[c];
          if (2 * c + 1 < nWidth) {
            pCbRow[2 * c + 1] = Average(pCbUp[c], pCbDown[c]);
            pCrRow[2 * c + 1] = Average(pCrUp[c], pCrDown[c]);
          }
        }
      } else {
        // An odd row of h2v2: every column takes the mean of the rows above and below.
        for (int c = 0; 2 * c < nWidth; ++c) {
          const float fCb = Average(pCbUp[c], pCbDown[c]);
          const float fCr = Average(pCrUp[c], pCrDown[c]);
          pCbRow[2 * c] = fCb;
          pCrRow[2 * c] = fCr;
          if (2 * c + 1 < nWidth) {
            pCbRow[2 * c + 1] = fCb;
            pCrRow[2 * c + 1] = fCr;
          }
        }
      }
      rows.pStoreColor(pY, pCbLine, pCrLine, pRow, nWidth);
    }
  });
}
