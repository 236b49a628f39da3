// platform/qt/DibDraw.h: drawing a CDib with Qt. The image's rows are bottom-up and its pixels
// in bitmap order (24-bit blue, green, red; 8, 4 and 1 bit through the colour table), so every
// drawing goes through DibToImage, which turns them into a top-down QImage.
#pragma once

#include <QImage>

#include "image/CDib.h"
#include "platform/Geometry.h"

class QPainter;

// A top-down copy of the image. Handles 1, 4, 8 (colour table), 16 (5-5-5), 24 and 32 bits
// per pixel; gives a null image for an empty image, another depth, a compressed bitmap or a
// pixel array too short for the header's size.
QImage DibToImage(const CDib& dib);

// Stretches the whole image into the rectangle at ptOrigin with extent size, smoothing when the
// size differs from the image's own. FALSE (nothing drawn) when DibToImage gives no image.
BOOL DrawDib(QPainter& painter, const CDib& dib, CPoint ptOrigin, CSize size);

// Draws the image at its natural size centred in rect: origin = centre - half the image's size,
// each division truncating toward zero (a 5 x 5 image in (0, 0, 10, 10) lands at (3, 3)).
BOOL DrawDibCentered(QPainter& painter, const CDib& dib, const CRect& rect);

// The origin DrawDibCentered uses.
CPoint CenteredOrigin(const CDib& dib, const CRect& rect);

// The whole image stretched to size (each direction on its own), made quickly even from a
// photograph of tens of megapixels: each pixel is the mean of at most 4 x 4 source pixels
// spread over the area it covers (image/CReducer), so the cost follows the output's size.
// Images of at most a megapixel, and depths the reducer does not read, are converted whole and
// scaled smoothly, which also interpolates where the picture is larger than the image. A null
// image when the image has no pixels or size is empty.
QImage StretchDib(const CDib& dib, QSize size);
