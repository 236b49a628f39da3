// app/CHeatMap.h: the error map's picture: a CErrorMap coloured from black (no difference)
// through violet, red and orange to pale yellow (the largest difference in the image), and the
// legend that tells the scale.
#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>
#include <QString>

class CErrorMap;
class QPainter;

class CHeatMap {
 public:
  // The colour of value nValue on a scale whose top is nMax (nMax 0 counts as 1).
  static QRgb Colour(int nValue, int nMax);
  // The map as an image of its size; null for an empty map.
  static QImage MakeImage(const CErrorMap& map);
  // Draws the legend (a colour bar from 0 to nMax with its numbers and a caption) in the bottom
  // left corner of rcClient. strOf names whose difference it is, after the caption; "" names none.
  static void DrawLegend(QPainter& painter, const QRect& rcClient, int nMax,
                         const QString& strOf = QString());
  // Where DrawLegend puts the legend for rcClient.
  static QRect LegendRect(QPainter& painter, const QRect& rcClient,
                          const QString& strOf = QString());
};
