// image/CReducer.h: a picture of an image at another size, each target pixel the mean (or, for
// an error map, the largest value) of the source pixels its box covers. Serves the view's
// reduced zoom levels and the options dialog's small picture of the whole image. It works on
// bands of target rows, so the caller may spread the bands over threads; it starts none itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/CDib.h"
#include "image/CErrorMap.h"
#include "platform/Geometry.h"

class CReducer {
 public:
  // A reduction from sizeSource to sizeTarget, each side on its own (a side that grows repeats
  // source pixels). nMaxTaps 0 reads every source pixel of a box; n > 0 reads at most n per
  // direction, spread evenly over the box, so the cost follows the target's size rather than
  // the source's (a sampled mean).
  CReducer(CSize sizeSource, CSize sizeTarget, int nMaxTaps = 0);

  // Whether MeanRows can read the image: 24-bit, or 8-bit with a colour table, uncompressed and
  // with all its rows present.
  static bool CanRead(const CDib& dib);

  // Target rows nFirst … nLast - 1 of the image's box means, as 0xFFRRGGBB (the rounding is
  // half up), into pOut, whose rows are nStride pixels apart (pOut is row nFirst). The image
  // must be of sizeSource and readable (CanRead).
  void MeanRows(const CDib& dib, int nFirst, int nLast, std::uint32_t* pOut,
                std::size_t nStride) const;
  // The same for an error map of sizeSource: each box's largest value through lut.
  void MaxRows(const CErrorMap& map, int nFirst, int nLast, const std::uint32_t (&lut)[256],
               std::uint32_t* pOut, std::size_t nStride) const;

  CSize GetTargetSize() const { return m_sizeTarget; }

 private:
  // Source positions of every target column (row): taps[first[i]] … taps[first[i + 1] - 1].
  struct Taps {
    std::vector<int> first;
    std::vector<int> taps;
  };
  static Taps MakeTaps(int nSource, int nTarget, int nMaxTaps);

  CSize m_sizeSource;
  CSize m_sizeTarget;
  Taps m_columns;
  Taps m_rows;
};
