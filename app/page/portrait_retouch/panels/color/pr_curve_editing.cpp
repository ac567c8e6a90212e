/*
 * Curves are handled as flat lists x0, y0, x1, y1 and so on, and each edit returns a changed copy
 * instead of writing to its input. Channel and zone numbers are first mapped to a state field; a
 * number without a field ends in the identity list, 0 or the unchanged state. An index from the
 * hit test or the insertion feeds the move, remove and double-click edits, and it only fits the
 * list it was computed from.
 */
#include "page/portrait_retouch/panels/color/pr_curve_editing.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

std::optional<PrList> listOf(int channel) {
  switch (channel) {
    case 1: return PrList::curveRgbPoints;
    case 2: return PrList::curveLumaPoints;
    case 3: return PrList::curveRedPoints;
    case 4: return PrList::curveGreenPoints;
    case 5: return PrList::curveBluePoints;
    default: return std::nullopt;
  }
}

std::optional<PrDouble> zoneField(int zone) {
  switch (zone) {
    case 0: return PrDouble::curveShadows;
    case 1: return PrDouble::curveDarks;
    case 2: return PrDouble::curveLights;
    case 3: return PrDouble::curveHighlights;
    default: return std::nullopt;
  }
}

// Integer division ignores an unpaired last number: five values count as two points.
int pointCount(const std::vector<double>& points) { return int(points.size() / 2); }

}  // namespace

const std::vector<double>& prCurvePoints(const PrAdjustState& s, int channel) {
  const std::optional<PrList> f = listOf(channel);
  // The identity stands in twice: for a channel without a field here, and for a field that holds
  // no list on the next line.
  const PrPointList& list = f ? s.listAt(*f) : prIdentityCurve();
  return list ? *list : *prIdentityCurve();
}

PrAdjustState prCurveWithPoints(const PrAdjustState& s, int channel, std::vector<double> points) {
  const std::optional<PrList> f = listOf(channel);
  if (!f) return s;
  return s.copyWith(PrAdjustEdit().setList(*f, std::move(points)));
}

double prCurveZoneValue(const PrAdjustState& s, int zone) {
  const std::optional<PrDouble> f = zoneField(zone);
  return f ? s.doubleAt(*f) : 0.0;
}

PrAdjustState prCurveWithZone(const PrAdjustState& s, int zone, double value) {
  const std::optional<PrDouble> f = zoneField(zone);
  if (!f) return s;
  return s.copyWith(PrAdjustEdit().setDouble(*f, value));
}

// Each quarter includes its lower bound, so 0.25 is already zone 1. Values below 0 fall in zone 0
// and values above 1 in zone 3.
int prCurveZoneAt(double x) {
  if (x < 0.25) return 0;
  if (x < 0.5) return 1;
  if (x < 0.75) return 2;
  return 3;
}

bool prIsIdentityPts(const std::vector<double>& points) {
  return points.size() == 4 && points[0] == 0 && points[1] == 0 && points[2] == 1 && points[3] == 1;
}

bool prIsCurveModified(const PrAdjustState& s, int channel) {
  if (channel == 0) {
    for (int zone = 0; zone < 4; ++zone)
      if (!(prCurveZoneValue(s, zone) == 0)) return true;
    return false;
  }
  if (!listOf(channel)) return false;
  return !prIsIdentityPts(prCurvePoints(s, channel));
}

double PrCurveGeometry::posToNorm(double p) const {
  // A side of 8 or less leaves no plot to divide by; toNorm then yields (0, 1).
  if (plot() <= 0) return 0;
  // With side 208 the plot is 200, so p = 104 gives 0.5, and p = 2, inside the inset, clamps to 0.
  return std::clamp((p - kPrCurveInset) / plot(), 0.0, 1.0);
}

std::optional<int> prCurveHitTest(const std::vector<double>& points, QPointF pos, const PrCurveGeometry& g,
                                  bool interiorOnly) {
  const int n = pointCount(points);
  std::optional<int> best;
  // Starting at the radius lets one strict comparison both reject points 12 or more away and keep
  // the earlier point on a tie.
  double bestDistance = kPrCurveHitRadius;
  for (int i = interiorOnly ? 1 : 0; i < (interiorOnly ? n - 1 : n); ++i) {
    const QPointF d = g.toScreen(points[2 * i], points[2 * i + 1]) - pos;
    const double distance = std::hypot(d.x(), d.y());
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

std::vector<double> prCurveInsertPoint(const std::vector<double>& points, double x, double y, int* index) {
  const int n = pointCount(points);
  int at = n;
  // Stopping at the first greater x relies on the list being in ascending x order.
  for (int i = 0; i < n; ++i)
    if (points[2 * i] > x) {
      at = i;
      break;
    }
  std::vector<double> out(points.begin(), points.begin() + 2 * n);
  out.insert(out.begin() + 2 * at, {x, y});
  if (index) *index = at;
  return out;
}

std::vector<double> prCurveMovePoint(const std::vector<double>& points, int index, double x, double y) {
  const int n = pointCount(points);
  if (index < 0 || index >= n) return points;
  if (index == 0) {
    // An empty range (a neighbour closer than the spacing to 0) keeps the
    // point at 0 rather than pushing it below the axis.
    x = n == 1 ? 0.0 : std::max(0.0, std::min(x, points[2] - kPrCurvePointSpacing));
  } else if (index == n - 1) {
    // The limit of 1 is applied last and beats the spacing: with a neighbour at 0.998 the point
    // lands on 1, not 1.003.
    x = std::min(1.0, std::max(x, points[2 * (index - 1)] + kPrCurvePointSpacing));
  } else {
    // The upper bound is applied second, so it wins when the gap is under two spacings: between
    // 0.5 and 0.506, x = 0.1 becomes 0.505 and then 0.501.
    x = std::max(x, points[2 * (index - 1)] + kPrCurvePointSpacing);
    x = std::min(x, points[2 * (index + 1)] - kPrCurvePointSpacing);
  }
  std::vector<double> out = points;
  out[2 * index] = x;
  out[2 * index + 1] = y;
  return out;
}

std::vector<double> prCurveRemovePoint(const std::vector<double>& points, int index) {
  if (index < 0 || index >= pointCount(points)) return points;
  std::vector<double> out = points;
  out.erase(out.begin() + 2 * index, out.begin() + 2 * index + 2);
  return out;
}

std::vector<double> prCurveDoubleClickPoint(const std::vector<double>& points, int index) {
  const int n = pointCount(points);
  if (index < 0 || index >= n) return points;
  std::vector<double> out = points;
  // Tested before the last index, so a single point goes to (0, 0).
  if (index == 0) {
    out[0] = 0;
    out[1] = 0;
  } else if (index == n - 1) {
    out[2 * index] = 1;
    out[2 * index + 1] = 1;
  } else {
    return prCurveRemovePoint(points, index);
  }
  return out;
}

}  // namespace zv
