// dialogs/QualityChart.h: a small chart of quality against file size for the current image and
// settings, with the keep percentage swept over its range: every point is a whole compression
// of the image. Clicking a point chooses its keep.
#pragma once

#include <QDialog>
#include <QPointF>
#include <QRectF>
#include <vector>

#include "app/CQualitySweep.h"

class CQualityChart : public QDialog {
  Q_OBJECT

 public:
  // nPixels: the image's pixel count, for bits per pixel; nCurrentKeep is marked.
  CQualityChart(std::vector<CHART_POINT> points, int nCurrentKeep, long long nPixels,
                QWidget* pParent = nullptr);

  const std::vector<CHART_POINT>& GetPoints() const { return m_points; }
  // The keep of the point clicked (the dialog then closes with Accepted); -1 before.
  int GetChosenKeep() const { return m_nChosenKeep; }
  // Where point i is drawn, in widget pixels; a null point when it is not drawn (PSNR -1.0).
  QPointF PointPosition(std::size_t i) const;
  // What hovering over a point shows: its keep, file size, bits per pixel and PSNR.
  QString PointText(const CHART_POINT& p) const;
  // Moves the chart where it covers none of the dialog's buttons (beside it when the screen has
  // room).
  void PlaceClearOf(const QWidget& dialog);

 protected:
  void paintEvent(QPaintEvent* pEvent) override;
  void mousePressEvent(QMouseEvent* pEvent) override;
  void mouseMoveEvent(QMouseEvent* pEvent) override;

 private:
  QRectF PlotArea() const;
  double BitsPerPixel(const CHART_POINT& p) const;
  int PointAt(QPointF pos) const;  // index of the point within reach, or -1

  std::vector<CHART_POINT> m_points;
  int m_nCurrentKeep;
  long long m_nPixels;
  int m_nChosenKeep = -1;
  double m_fMinX = 0.0, m_fMaxX = 1.0, m_fMinY = 0.0, m_fMaxY = 1.0;
};
