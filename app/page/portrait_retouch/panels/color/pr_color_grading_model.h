// The colour-grading section's model: the four wheels' fields and the
// mapping of a pointer on a wheel to hue and saturation. Pure functions.
#pragma once

#include <QPointF>
#include <QString>

#include "data/portrait_retouch/pr_adjust_state.h"

namespace zv {

// Wheels: 1 shadows, 2 midtones, 3 highlights, 4 global.
QString prCgWheelName(int wheel);
// The wheel's value; 0 for a wheel outside 1..4.
double prCgHue(const PrAdjustState& s, int wheel);
double prCgSat(const PrAdjustState& s, int wheel);
double prCgLum(const PrAdjustState& s, int wheel);
// Copies with the wheel's values replaced; `s` itself for a wheel outside 1..4.
PrAdjustState prCopyWithCgWheel(const PrAdjustState& s, int wheel, double hue, double saturation);
PrAdjustState prCopyWithCgLum(const PrAdjustState& s, int wheel, double luminance);
PrAdjustState prCopyWithResetCgWheel(const PrAdjustState& s, int wheel);

struct PrCgHueSat {
  double hue;         // degrees, 0 up to 360, 0 straight up, clockwise
  double saturation;  // 0..1, full at 85 % of the half side
};
// A pointer at `pos` within a wheel square of side `side`.
PrCgHueSat prCgWheelHueSat(QPointF pos, double side);
// "阴影  H: 30°  S: 46%": the large wheel's readout.
QString prCgReadout(const PrAdjustState& s, int wheel);

}  // namespace zv
