// Where a photo and its face boxes land on a display. Every screen and
// writer that draws or hit-tests a face uses this one square, so outlines,
// labels, row lines and click targets agree.
#pragma once

#include <QRectF>
#include <QSizeF>

namespace zv {

// The image fitted into the container, keeping its aspect ratio, centred.
// Sizes in any one unit; an empty image or container gives an empty rect.
QRectF ogpCalculateImageRect(QSizeF image, QSizeF container);

// The square of a face box on the display rectangle `display` that shows an
// image of `image` pixels: the box (x, y, width, height, image pixels) grown
// by 15 image pixels on every side and made square on its longer side around
// the grown box's centre. The horizontal scale display.width / image.width
// serves both axes, so `display` should keep the image's aspect ratio.
QRectF ogpCalculateFaceRectFromBox(const QRectF& display, QSizeF image, double x, double y, double width,
                                   double height);

// The same for any face record with x, y, width and height fields.
template <typename Face>
QRectF ogpCalculateFaceRect(const Face& face, const QRectF& display, QSizeF image) {
  return ogpCalculateFaceRectFromBox(display, image, face.x, face.y, face.width, face.height);
}

}  // namespace zv
