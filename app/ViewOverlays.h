// app/ViewOverlays.h: what the view draws over or instead of a picture: the comparison's divider
// with a label on each side, and the hint in the empty window.
#pragma once

#include <QRect>
#include <QString>

class QPainter;

// The divider line at x in rcClient with strLeft left of it and strRight right of it, over what
// has been drawn.
void DrawDivider(QPainter& painter, const QRect& rcClient, int x, const QString& strLeft,
                 const QString& strRight);
// The empty window's hint: how to start.
void DrawStartHint(QPainter& painter, const QRect& rcClient);
// The hint's text.
QString StartHintText();
