/*
 * Converts a drag between viewport coordinates and image pixels, using plain functions without
 * state. A caller first gets a usable transform from addFaceEffectiveTransform() and passes it to
 * viewportDragToImageRect(), while selectionInViewport() gives the rectangle to draw during the
 * drag.
 */
#include "page/component/add_face/add_face_geometry.h"

#include <algorithm>
#include <cmath>

namespace zv {

// Works for any drag direction: from (200, 50) to (120, 90) gives left 120, top 50, width 80 and
// height 40.
std::optional<QRectF> selectionInViewport(const std::optional<QPointF>& start, const std::optional<QPointF>& current) {
  if (!start || !current) return std::nullopt;
  return QRectF(QPointF(std::min(start->x(), current->x()), std::min(start->y(), current->y())),
                QPointF(std::max(start->x(), current->x()), std::max(start->y(), current->y())));
}

ZoomableViewportTransform addFaceEffectiveTransform(int imageWidth, int imageHeight,
                                                    const std::optional<ZoomableViewportTransform>& transform,
                                                    QSizeF overlaySize) {
  if (transform && std::abs(transform->contentSize.width() - imageWidth) < 1 &&
      std::abs(transform->contentSize.height() - imageHeight) < 1 &&
      std::abs(transform->viewportSize.width() - overlaySize.width()) < 1 &&
      std::abs(transform->viewportSize.height() - overlaySize.height()) < 1) {
    return *transform;
  }
  const double w = overlaySize.width(), h = overlaySize.height();
  double s = 1;
  // An image without a size keeps scale 1, which avoids a division by zero.
  if (imageWidth > 0 && imageHeight > 0) {
    // Fits the height first, then the width if that overflows. A 4000x3000 image in 600x600 starts
    // at 0.2, is 800 wide, and so drops to 0.15; the offset becomes (0, 75).
    s = h / imageHeight;
    if (imageWidth * s > w) s = w / imageWidth;
  }
  return ZoomableViewportTransform{s, QPointF((w - imageWidth * s) / 2, (h - imageHeight * s) / 2), s, overlaySize,
                                   QSizeF(imageWidth, imageHeight)};
}

std::optional<QRectF> viewportDragToImageRect(QPointF start, QPointF end, int imageWidth, int imageHeight,
                                              const ZoomableViewportTransform& t, double minBoxPx) {
  // Also rejects NaN, and the scale of 0 that an overlay without height or width produces.
  if (!(t.scale > 0)) return std::nullopt;
  // Undoes viewport = image x scale + offset. With scale 0.2 and offset (100, 0), the viewport
  // point (300, 200) is image pixel (1000, 1000).
  const QPointF a = (start - t.offset) / t.scale, b = (end - t.offset) / t.scale;
  const double left = std::clamp(std::min(a.x(), b.x()), 0.0, double(imageWidth));
  const double right = std::clamp(std::max(a.x(), b.x()), 0.0, double(imageWidth));
  const double top = std::clamp(std::min(a.y(), b.y()), 0.0, double(imageHeight));
  const double bottom = std::clamp(std::max(a.y(), b.y()), 0.0, double(imageHeight));
  // Measured in image pixels after clamping, so a drag wholly beside the image collapses to
  // nothing and is refused. At scale 0.2, a minimum of 48 means 9.6 viewport pixels.
  if (right - left >= minBoxPx && bottom - top >= minBoxPx) return QRectF(QPointF(left, top), QPointF(right, bottom));
  return std::nullopt;
}

}  // namespace zv
