// dialogs/CSamplePictures.h: the options dialog's three pictures: the whole original stretched
// into the preview with the sample's marker over it, the sample, and the sample's compressed
// reconstruction (veiled while it no longer matches the settings), each in a sunken frame.
#pragma once

#include <QImage>
#include <QRegion>
#include <vector>

#include "platform/Geometry.h"

class CDib;
class QFrame;
class QPainter;
class QWidget;

class CSamplePictures {
 public:
  // The three rectangles in client pixels of the dialog.
  CSamplePictures(const CRect& rcPreview, const CRect& rcSample, const CRect& rcCompSample)
      : m_rcPreview(rcPreview), m_rcSample(rcSample), m_rcCompSample(rcCompSample) {}

  // Sunken borders around the rectangles, drawn on pDialog; they draw nothing inside and let
  // the mouse through. Returns the frames of the preview, the sample and the reconstruction.
  std::vector<QFrame*> MakeFrames(QWidget* pDialog) const;
  // The original does not change while the dialog is open: it is stretched once, reading only
  // as many of a large photograph's pixels as the preview can show.
  void SetOriginal(const CDib& original);

  // Paints what there is: the preview, the marker (given as CSampleGeometry's segments, none
  // without an original), the sample and its reconstruction, veiled with veil when bStale.
  void Paint(QPainter& painter, const std::vector<CRect>& marker, const CDib* pSample,
             const CDib* pCompSample, bool bStale, const QColor& veil) const;
  // The pixels the marker's segments cover, to repaint only those when it moves.
  static QRegion Region(const std::vector<CRect>& marker);
  static QRect ToQRect(const CRect& rc) { return QRect(rc.left, rc.top, rc.Width(), rc.Height()); }

 private:
  CRect m_rcPreview, m_rcSample, m_rcCompSample;
  QImage m_imgPreview;
};
