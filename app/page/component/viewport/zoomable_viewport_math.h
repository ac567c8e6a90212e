// The fit, limits and clamping of the zoomable viewport, for a viewport
// W x H and content cw x ch.
#pragma once

#include <QPointF>
#include <QSizeF>

namespace zv::viewport_math {

inline constexpr double kMaxScale = 10.0;

// The smaller of H / ch and W / cw; 1 when a content side is not positive.
double fitScale(QSizeF viewport, QSizeF content);
// min(fitScale, 0.05); 0.05 when fitScale is not positive.
double minScale(double fitScale);
QPointF centerOffset(QSizeF viewport, QSizeF content, double scale);
// Larger content always covers the viewport; smaller content stays inside it.
QPointF clampPanOffset(QPointF offset, QSizeF viewport, QSizeF content, double scale);

struct View {
  double scale;
  QPointF offset;
};
// After a resize from [previous] to [viewport] with the user's own zoom: the
// scale follows the width ratio and the centre point stays in the centre.
View resizeKeepingCentre(View view, QSizeF previous, QSizeF viewport, QSizeF content, double minScale);

}  // namespace zv::viewport_math
