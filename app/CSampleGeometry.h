// app/CSampleGeometry.h: where the options dialog's 128 x 128 sample lies in the image and where
// its marker lies over the stretched picture of the whole image, and how dragging the marker
// moves both. No Qt: the dialog draws and copies what this says.
#pragma once

#include <vector>

#include "platform/Geometry.h"

class CSampleGeometry {
 public:
  // How the sample fits the image: the whole image, a band of rows, a band of columns, a block.
  enum { SAMPLE_WHOLE = 0, SAMPLE_ROWS = 1, SAMPLE_COLUMNS = 2, SAMPLE_BLOCK = 3 };
  static constexpr int kSampleSide = 128;

  // An image of sizeImage shown stretched into rcPreview (client pixels): the fit, the initial
  // region around the image's centre and the marker over it. An empty image gives an empty
  // region and marker.
  CSampleGeometry(CSize sizeImage, const CRect& rcPreview);

  int GetFit() const { return m_nFit; }
  // The sample's rectangle in image pixels. Its right and bottom stay inside the image, so a
  // side not longer than the sample gives a sample one pixel shorter than the image.
  const CRect& GetRegion() const { return m_rcRegion; }
  // The marker over the preview, in client pixels.
  const CRect& GetMarker() const { return m_rcMarker; }
  // Image pixels per preview pixel.
  double GetScaleX() const { return m_dScaleX; }
  double GetScaleY() const { return m_dScaleY; }

  // Whether a drag at pt may move the marker: a sample smaller than the image, pt inside the
  // preview and the marker inside it.
  bool CanDrag(CPoint pt) const;
  // Moves the marker by the pointer's motion from ptAnchor to pt (only along the band for rows
  // and columns); a step that would leave the preview is taken back. The region follows the
  // marker. FALSE when the motion is nothing along the marker's axes (nothing changed).
  bool Drag(CPoint ptAnchor, CPoint pt);

  // The pixels the marker is drawn on, as non-empty rectangles (client pixels, right and bottom
  // exclusive) that never share a pixel: the outline of the marker's corners inclusive and its
  // four guide lines out to the preview's edges. The marker is drawn by inverting them, so a
  // pixel listed twice would cancel itself out.
  std::vector<CRect> MarkerSegments() const;

  // TRUE when no edge of rcInner lies outside rcOuter (edges may coincide).
  static bool IsInside(const CRect& rcInner, const CRect& rcOuter);

 private:
  CSize m_sizeImage;
  CRect m_rcPreview;
  int m_nFit = SAMPLE_WHOLE;
  CRect m_rcRegion;
  CRect m_rcMarker;
  double m_dScaleX = 1.0;
  double m_dScaleY = 1.0;
};
