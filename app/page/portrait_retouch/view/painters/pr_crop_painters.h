// The crop overlay's drawings: the darkened surround with the crop frame,
// thirds grid, corner and edge marks; and the rotate cursor.
#pragma once

#include <QPainter>
#include <QRectF>
#include <QSizeF>

#include "data/portrait_retouch/pr_retouch_events.h"

namespace zv {

// `canvas` is the overlay's size, `image` where the photo is shown in it and
// `crop` the crop's fractions of the photo (its angle is not drawn).
void paintCropOverlay(QPainter& painter, const QSizeF& canvas, const QRectF& image, const PrCropTransform& crop);

// The rotate cursor within `box` (20 x 20 where the overlay shows it).
void paintRotateCursor(QPainter& painter, const QRectF& box);

}  // namespace zv
