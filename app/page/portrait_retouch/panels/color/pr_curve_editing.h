// The curve section's model: which state fields each channel edits, the
// canvas geometry, and the point and zone edits of the pointer gestures.
// Pure functions of their inputs.
#pragma once

#include <QPointF>

#include <optional>
#include <vector>

#include "data/portrait_retouch/pr_adjust_state.h"

namespace zv {

// Channels: 0 parametric, 1 RGB, 2 luminance, 3 red, 4 green, 5 blue.
inline constexpr int kPrCurveChannelCount = 6;
// Distance of the plot from every edge of the canvas.
inline constexpr double kPrCurveInset = 4;
// A point is hit strictly closer than this, in logical pixels.
inline constexpr double kPrCurveHitRadius = 12;
// Least x distance a dragged point keeps from its neighbours.
inline constexpr double kPrCurvePointSpacing = 0.005;

// The channel's point list; the identity for channel 0 and unknown channels.
const std::vector<double>& prCurvePoints(const PrAdjustState& s, int channel);
// The state with the channel's list replaced; unchanged for other channels.
PrAdjustState prCurveWithPoints(const PrAdjustState& s, int channel, std::vector<double> points);
// Zones: 0 shadows, 1 darks, 2 lights, 3 highlights; 0 for other zones.
double prCurveZoneValue(const PrAdjustState& s, int zone);
// The state with one zone value replaced; unchanged for other zones.
PrAdjustState prCurveWithZone(const PrAdjustState& s, int zone, double value);
// The zone of a normalised x by fixed quarters (the splits do not move them).
int prCurveZoneAt(double x);
// Exactly the four numbers 0, 0, 1, 1.
bool prIsIdentityPts(const std::vector<double>& points);
// Channel 0: a zone value is not 0 (NaN counts); 1..5: not the identity list.
bool prIsCurveModified(const PrAdjustState& s, int channel);

// The square canvas of side S: the plot is inset on every side, y grows upwards.
struct PrCurveGeometry {
  double side = 0;
  double plot() const { return side - 2 * kPrCurveInset; }
  QPointF toScreen(double x, double y) const {
    return {kPrCurveInset + x * plot(), kPrCurveInset + (1 - y) * plot()};
  }
  // One screen coordinate to 0..1 (0 while the plot has no size).
  double posToNorm(double p) const;
  QPointF toNorm(QPointF pos) const { return {posToNorm(pos.x()), 1 - posToNorm(pos.y())}; }
};

// The point under the pointer: the nearest within the hit radius, the
// earlier one on a tie; interior points only when asked.
std::optional<int> prCurveHitTest(const std::vector<double>& points, QPointF pos, const PrCurveGeometry& g,
                                  bool interiorOnly = false);
// The list with (x, y) inserted after every point whose x is not greater;
// `index` receives the new point's index.
std::vector<double> prCurveInsertPoint(const std::vector<double>& points, double x, double y, int* index);
// The list with point `index` moved to (x, y), x kept kPrCurvePointSpacing
// from its neighbours and within 0..1.
std::vector<double> prCurveMovePoint(const std::vector<double>& points, int index, double x, double y);
// The list without point `index`.
std::vector<double> prCurveRemovePoint(const std::vector<double>& points, int index);
// What a double click on point `index` does: the first point goes to (0, 0),
// the last to (1, 1), an interior point is removed.
std::vector<double> prCurveDoubleClickPoint(const std::vector<double>& points, int index);

}  // namespace zv
