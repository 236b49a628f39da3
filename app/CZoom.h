// app/CZoom.h: the view's magnification and the arithmetic of zooming and scrolling: the fixed
// steps from 1/32 to 32 x, fitting an image into the client area, the scrolled content's size,
// which image pixel a client point shows, and where to scroll so that a point stays put while
// the factor changes. No Qt. Every length here is in device pixels (the screen's own pixels),
// so a factor of 1 shows one image pixel on one device pixel whatever the display's scaling.
#pragma once

#include "platform/Geometry.h"

class CZoom {
 public:
  // How the factor is chosen: set by the user (a step, or where Ctrl+wheel left it), fitted to
  // the client area on every resize, or fitted only while the image is larger than the client
  // area and 1 otherwise (how an image opens, until the user zooms or the view settles it at 1).
  enum Mode { ZOOM_FIXED = 0, ZOOM_FIT = 1, ZOOM_AUTO = 2 };

  static constexpr double kMinZoom = 1.0 / 32.0;
  static constexpr double kMaxZoom = 32.0;

  double GetZoom() const { return m_dZoom; }
  Mode GetMode() const { return m_nMode; }

  // A fixed factor, limited to kMinZoom … kMaxZoom.
  void SetZoom(double dZoom);
  void SetMode(Mode nMode) { m_nMode = nMode; }
  // In ZOOM_FIT and ZOOM_AUTO: the factor for an image of sizeImage in a client area of
  // sizeClient. TRUE when the factor changed.
  bool Refit(CSize sizeImage, CSize sizeClient);

  // The next step above (below) dZoom; dZoom itself at the limit. A factor between steps (a
  // fitted one) moves to the nearest step in that direction.
  static double StepUp(double dZoom);
  static double StepDown(double dZoom);
  // The largest factor at which the whole image shows in the client area, within the limits.
  static double FitZoom(CSize sizeImage, CSize sizeClient);

  // The scrolled content of an image at this factor: each side rounded down, at least 1 pixel
  // for a non-empty image, so a fitted image never needs a scroll bar.
  CSize ContentSize(CSize sizeImage) const;

  // The image pixel shown at client point pt when the content is scrolled by ptScroll (the
  // content's point at the client's top left); (-1, -1) outside an image of sizeImage.
  CPoint ClientToImage(CPoint pt, CPoint ptScroll, CSize sizeImage) const;
  // The client point the zoom keys keep in place: the centre of the part of the content that
  // shows (the client's centre while the content fills it, else the middle of the picture).
  static CPoint KeyAnchor(CSize sizeContent, CSize sizeClient, CPoint ptScroll);
  // Sets the fixed factor dZoom and returns the scroll position at which the image point that
  // showed at client point ptAnchor (with the content scrolled by ptScroll) shows there again.
  // The caller limits the result to its scroll range.
  CPoint ZoomAbout(double dZoom, CPoint ptAnchor, CPoint ptScroll);

  // Panning with the left button: the view's drag direction (DRAG_NONE 0, DRAG_UP 1, DRAG_DOWN
  // 2, DRAG_LEFT 3, DRAG_RIGHT 4) after the pointer moved to pt, the button having gone down at
  // ptDown, and how far to scroll: the whole distance from the press point along the one axis
  // the first movement chose (horizontal when both changed at once), the other axis 0; within
  // the axis the direction follows the sign.
  struct PAN_STEP {
    int nDragDir;
    int dx;
    int dy;
  };
  static PAN_STEP Pan(int nDragDir, CPoint ptDown, CPoint pt);

 private:
  double m_dZoom = 1.0;
  Mode m_nMode = ZOOM_AUTO;
};
