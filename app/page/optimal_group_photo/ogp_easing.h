// The easing curves the group-photo screens animate with; t is clamped to 0..1.
#pragma once

namespace zv::ogp {

// Cubic Bézier (0, 0, 0.58, 1).
double ogpEaseOut(double t);
// Cubic Bézier (0.645, 0.045, 0.355, 1).
double ogpEaseInOutCubic(double t);
double ogpEaseOutCubic(double t);
// Overshoots a little before it settles.
double ogpEaseOutBack(double t);

}  // namespace zv::ogp
