// Shapes drawn through a zoomed painter as the same shapes in device
// pixels. Qt strokes and fills antialiased curves under a scaling
// transform several times slower than the mapped shapes under none; the
// pixels differ only by how finely the curves are flattened.
#pragma once

#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace zv {

// Draws [path] (in the painter's user units) with its pen and brush.
// Under a transform other than a move and a scale alike in both
// directions it is drawn as given.
void drawPathInDevicePixels(QPainter& painter, const QPainterPath& path);
// Draws the rounded rectangle [rect] with corner [radius] (user units,
// absolute) as drawPathInDevicePixels does.
void drawRoundedRectInDevicePixels(QPainter& painter, const QRectF& rect, double radius);

}  // namespace zv
