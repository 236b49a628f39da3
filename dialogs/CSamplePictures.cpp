// dialogs/CSamplePictures.cpp: painting the options dialog's preview, sample and reconstruction.
#include "dialogs/CSamplePictures.h"

#include <QFrame>
#include <QPainter>
#include <QWidget>

#include "image/CDib.h"
#include "platform/qt/DibDraw.h"

// The frames are returned in the order preview, sample, reconstruction, and OnInitDialog reads
// indexes 0, 1 and 2 in that order. Unlike dlu::Place, the geometry here is already in pixels.
std::vector<QFrame*> CSamplePictures::MakeFrames(QWidget* pDialog) const {
  const struct {
    const char* pszName;
    int nId;
    CRect rc;
  } frames[] = {{"IDC_FRAME_ORIGINAL", 1001, m_rcPreview},
                {"IDC_FRAME_SAMPLE", 1004, m_rcSample},
                {"IDC_FRAME_COMP_SAMPLE", 1000, m_rcCompSample}};
  std::vector<QFrame*> result;
  for (const auto& f : frames) {
    auto* pFrame = new QFrame(pDialog);
    pFrame->setObjectName(QString::fromLatin1(f.pszName));
    pFrame->setProperty("ctrlId", f.nId);
    pFrame->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    pFrame->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The border is 2 pixels outside each side, so it sits around the painted picture and not over
    // it.
    pFrame->setGeometry(ToQRect(f.rc).adjusted(-2, -2, 2, 2));
    // The frame is lowered under the other controls and passes mouse events through. Presses and
    // drags in the preview therefore reach the dialog's own mouse handlers.
    pFrame->lower();
    pFrame->show();
    result.push_back(pFrame);
  }
  return result;
}

void CSamplePictures::SetOriginal(const CDib& original) {
  m_imgPreview = StretchDib(original, QSize(m_rcPreview.Width(), m_rcPreview.Height()));
}

void CSamplePictures::Paint(QPainter& painter, const std::vector<CRect>& marker,
                            const CDib* pSample, const CDib* pCompSample, bool bStale,
                            const QColor& veil) const {
  // The image is drawn at its own size, which SetOriginal already stretched to the preview
  // rectangle.
  if (!m_imgPreview.isNull()) painter.drawImage(ToQRect(m_rcPreview).topLeft(), m_imgPreview);
  if (pSample) DrawDibCentered(painter, *pSample, m_rcSample);
  if (pCompSample) {
    DrawDibCentered(painter, *pCompSample, m_rcCompSample);
    // The veil is painted over the reconstruction, so its alpha decides how dim it looks.
    if (bStale) painter.fillRect(ToQRect(m_rcCompSample), veil);
  }
  if (marker.empty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  // White XOR the pixel inverts it; a second pass restores it.
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  // Filling each segment in white inverts the pixels under it, so the marker shows on any picture.
  for (const CRect& rc : marker) painter.fillRect(ToQRect(rc), Qt::white);
  painter.restore();
}

QRegion CSamplePictures::Region(const std::vector<CRect>& marker) {
  QRegion region;
  // This is the union of the segments' rectangles only, not their bounding box.
  for (const CRect& rc : marker) region += ToQRect(rc);
  return region;
}
