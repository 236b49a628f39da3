// dialogs/Thumbnail.h: a small picture of a whole image, made quickly even from a photograph of
// tens of megapixels: the options dialog shows one every time it opens.
#pragma once

#include <QImage>
#include <QSize>

#include "image/CDib.h"

// The image stretched to size (each direction on its own). Every output pixel averages a grid
// of at most 4 x 4 source pixels spread evenly over the area it covers, so the cost follows the
// output's size, not the image's. 24-bit and 8-bit images of more than a megapixel are read so;
// smaller ones and other depths are converted whole and scaled smoothly. A null image when the
// image has no pixels or size is empty.
QImage MakeThumbnail(const CDib& dib, QSize size);
