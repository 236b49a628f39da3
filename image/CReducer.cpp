// image/CReducer.cpp: box means and box maxima over precomputed source positions.
#include "image/CReducer.h"

#include <algorithm>

// The tap tables are built once here. MeanRows and MaxRows only read them and keep their working
// buffers local.
CReducer::CReducer(CSize sizeSource, CSize sizeTarget, int nMaxTaps)
    : m_sizeSource(sizeSource),
      m_sizeTarget(sizeTarget),
      m_columns(MakeTaps(sizeSource.cx, sizeTarget.cx, nMaxTaps)),
      m_rows(MakeTaps(sizeSource.cy, sizeTarget.cy, nMaxTaps)) {}

CReducer::Taps CReducer::MakeTaps(int nSource, int nTarget, int nMaxTaps) {
  Taps t;
  // A non-positive side yields a table with the single offset 0 and no taps.
  if (nSource <= 0 || nTarget <= 0) {
    t.first.assign(1, 0);
    return t;
  }
  t.first.reserve(static_cast<std::size_t>(nTarget) + 1);
  for (int i = 0; i < nTarget; ++i) {
    t.first.push_back(static_cast<int>(t.taps.size()));
    // Target i covers [nBegin, nEnd): never empty, also where the target is the larger side.
    const int nBegin = static_cast<int>(static_cast<std::int64_t>(i) * nSource / nTarget);
    const int nEnd = std::max(
        nBegin + 1, static_cast<int>(static_cast<std::int64_t>(i + 1) * nSource / nTarget));
    const int nSpan = nEnd - nBegin;
    if (nMaxTaps <= 0 || nSpan <= nMaxTaps) {
      for (int s = nBegin; s < nEnd; ++s) t.taps.push_back(s);
    } else {
      // The middle of each of nMaxTaps equal parts of the box.
      for (int k = 0; k < nMaxTaps; ++k)
        t.taps.push_back(nBegin + static_cast<int>((2LL * k + 1) * nSpan / (2LL * nMaxTaps)));
    }
  }
  // This closing entry lets first[i + 1] end the last box, so first holds nTarget + 1 offsets.
  t.first.push_back(static_cast<int>(t.taps.size()));
  return t;
}

bool CReducer::CanRead(const CDib& dib) {
  const CSize size = dib.GetImageSize();
  const WORD nBits = dib.GetBitCount();
  // Requiring stride times height to fit in the bit buffer keeps every row pointer in MeanRows
  // inside the image.
  return dib.GetBits() != nullptr && size.cx > 0 && size.cy > 0 &&
         (nBits == 24 || (nBits == 8 && dib.GetColorTable() != nullptr)) &&
         dib.GetInfoHeader()->biCompression == 0 &&
         static_cast<unsigned long long>(dib.GetStride()) * static_cast<unsigned>(size.cy) <=
             dib.GetBitsSize();
}

void CReducer::MeanRows(const CDib& dib, int nFirst, int nLast, std::uint32_t* pOut,
                        std::size_t nStride) const {
  const int nWidth = m_sizeTarget.cx;
  const bool bIndexed = dib.GetBitCount() == 8;
  std::uint32_t table[256];
  // The table maps a byte to 0xRRGGBB. Indices beyond the colour table, and every index for 24-bit
  // images, map to the grey i, i, i, though 24-bit images never read the table.
  for (int i = 0; i < 256; ++i) {
    std::uint32_t rgb = static_cast<std::uint32_t>(i) * 0x010101u;
    if (bIndexed && i < dib.GetColorTableEntries()) {
      const RGBQUAD& q = dib.GetColorTable()[i];
      rgb = (static_cast<std::uint32_t>(q.rgbRed) << 16) |
            (static_cast<std::uint32_t>(q.rgbGreen) << 8) | q.rgbBlue;
    }
    table[i] = rgb;
  }
  std::vector<std::uint32_t> sums(static_cast<std::size_t>(nWidth) * 3);
  for (int ty = nFirst; ty < nLast; ++ty, pOut += nStride) {
    // Each target row starts with fresh R, G, B sums per target column.
    std::fill(sums.begin(), sums.end(), 0u);
    const int nRowFirst = m_rows.first[ty], nRowLast = m_rows.first[ty + 1];
    for (int k = nRowFirst; k < nRowLast; ++k) {
      // Bitmap rows are stored bottom-up.
      const BYTE* pRow =
          dib.GetBits() +
          static_cast<std::size_t>(m_sizeSource.cy - 1 - m_rows.taps[k]) * dib.GetStride();
      std::uint32_t* pSum = sums.data();
      for (int tx = 0; tx < nWidth; ++tx, pSum += 3) {
        std::uint32_t r = 0, g = 0, b = 0;
        for (int j = m_columns.first[tx]; j < m_columns.first[tx + 1]; ++j) {
          const int sx = m_columns.taps[j];
          if (bIndexed) {
            const std::uint32_t rgb = table[pRow[sx]];
            r += rgb >> 16;
            g += (rgb >> 8) & 0xFF;
            b += rgb & 0xFF;
          } else {
            const BYTE* p = pRow + 3 * static_cast<std::size_t>(sx);
            b += p[0];
            g += p[1];
            r += p[2];
          }
        }
        pSum[0] += r;
        pSum[1] += g;
        pSum[2] += b;
      }
    }
    // The divisor is the box's row taps times its column taps.
    const std::uint32_t nRows = static_cast<std::uint32_t>(nRowLast - nRowFirst);
    for (int tx = 0; tx < nWidth; ++tx) {
      const std::uint32_t n =
          nRows * static_cast<std::uint32_t>(m_columns.first[tx + 1] - m_columns.first[tx]);
      const std::uint32_t* pSum = sums.data() + 3 * static_cast<std::size_t>(tx);
      // Adding n / 2 rounds half up: a sum of 5 over 2 samples gives 3. Alpha is always 0xFF.
      pOut[tx] = 0xFF000000u | (((pSum[0] + n / 2) / n) << 16) | (((pSum[1] + n / 2) / n) << 8) |
                 ((pSum[2] + n / 2) / n);
    }
  }
}

void CReducer::MaxRows(const CErrorMap& map, int nFirst, int nLast, const std::uint32_t (&lut)[256],
                       std::uint32_t* pOut, std::size_t nStride) const {
  const int nWidth = m_sizeTarget.cx;
  std::vector<BYTE> peaks(static_cast<std::size_t>(nWidth));
  for (int ty = nFirst; ty < nLast; ++ty, pOut += nStride) {
    std::fill(peaks.begin(), peaks.end(), BYTE(0));
    for (int k = m_rows.first[ty]; k < m_rows.first[ty + 1]; ++k) {
      // Map rows are read by their tap index as they are, without the bottom-up flip MeanRows
      // applies.
      const BYTE* pRow = map.GetRow(m_rows.taps[k]);
      for (int tx = 0; tx < nWidth; ++tx)
        for (int j = m_columns.first[tx]; j < m_columns.first[tx + 1]; ++j)
          peaks[tx] = std::max(peaks[tx], pRow[m_columns.taps[j]]);
    }
    // The largest value in each box selects the output colour through lut.
    for (int tx = 0; tx < nWidth; ++tx) pOut[tx] = lut[peaks[tx]];
  }
}
