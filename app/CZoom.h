// app/CZoom.h: the view's magnification: the fixed steps from 1/32 to 32 x, fitting an image into
// the client area, and the mapping between image pixels and the scrolled content. No Qt: sizes
// and points in pixels, factors as doubles.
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

 private:
  double m_dZoom = 1.0;
  Mode m_nMode = ZOOM_AUTO;
};
