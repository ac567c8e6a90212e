/*
 * Fits an image into a container and maps face boxes from image pixels to squares on the display,
 * using plain arithmetic without state.
 */
#include "utils/ogp_face_geometry.h"

#include <algorithm>

namespace zv {

namespace {
// Image pixels a face square reaches beyond its box on every side.
constexpr double kFaceMargin = 15;
}  // namespace

QRectF ogpCalculateImageRect(QSizeF image, QSizeF container) {
  if (image.width() <= 0 || image.height() <= 0 || container.width() <= 0 || container.height() <= 0) return {};
  // The smaller ratio makes both sides fit: 200x100 in 400x400 gives min(2, 4) = 2, hence 400x200.
  const double s = std::min(container.width() / image.width(), container.height() / image.height());
  const double w = image.width() * s;
  const double h = image.height() * s;
  return QRectF((container.width() - w) / 2, (container.height() - h) / 2, w, h);
}

QRectF ogpCalculateFaceRectFromBox(const QRectF& display, QSizeF image, double x, double y, double width,
                                   double height) {
  if (image.width() <= 0) return {};
  const double e = display.width() / image.width();
  const double sw = (width + 2 * kFaceMargin) * e;
  const double sh = (height + 2 * kFaceMargin) * e;
  const double side = std::max(sw, sh);
  // Adding half the grown width and taking off half the side keeps the centre while the shorter
  // direction widens.
  const double left = display.left() + (x - kFaceMargin) * e + sw / 2 - side / 2;
  const double top = display.top() + (y - kFaceMargin) * e + sh / 2 - side / 2;
  return QRectF(left, top, side, side);
}

}  // namespace zv
