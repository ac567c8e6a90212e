// Turning a rectangle dragged over the zoomable photo into image pixels.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>

#include "page/component/viewport/zoomable_viewport_transform.h"

namespace zv {

// The rectangle spanned by two viewport points; none when either is missing.
std::optional<QRectF> selectionInViewport(const std::optional<QPointF>& start, const std::optional<QPointF>& current);

// [transform] when its content size matches the image and its viewport size
// the overlay's (each within 1 pixel); else the fitted view of the image.
ZoomableViewportTransform addFaceEffectiveTransform(int imageWidth, int imageHeight,
                                                    const std::optional<ZoomableViewportTransform>& transform,
                                                    QSizeF overlaySize);

// The image rectangle (left, top, right, bottom) of a drag, clamped to the
// image; none when the scale is not positive or a side is below [minBoxPx].
std::optional<QRectF> viewportDragToImageRect(QPointF start, QPointF end, int imageWidth, int imageHeight,
                                              const ZoomableViewportTransform& transform, double minBoxPx = 48);

}  // namespace zv
