/*
 * Evaluates four easing curves on clamped progress, two through QEasingCurve splines built once on
 * first use and two by formula.
 */
#include "page/optimal_group_photo/ogp_easing.h"

#include <QEasingCurve>
#include <QPointF>

#include <algorithm>
#include <cmath>

namespace zv::ogp {

namespace {

QEasingCurve ogpBezierEasing(double x1, double y1, double x2, double y2) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  // The segment starts implicitly at (0, 0); the end point must be (1, 1).
  curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
  return curve;
}

double ogpEasingClamp(double t) { return std::clamp(t, 0.0, 1.0); }

}  // namespace

double ogpEaseOut(double t) {
  static const QEasingCurve curve = ogpBezierEasing(0, 0, 0.58, 1);
  return curve.valueForProgress(ogpEasingClamp(t));
}

double ogpEaseInOutCubic(double t) {
  static const QEasingCurve curve = ogpBezierEasing(0.645, 0.045, 0.355, 1);
  return curve.valueForProgress(ogpEasingClamp(t));
}

double ogpEaseOutCubic(double t) { return 1 - std::pow(1 - ogpEasingClamp(t), 3); }

double ogpEaseOutBack(double t) {
  constexpr double c1 = 1.70158;
  constexpr double c3 = c1 + 1;
  const double u = ogpEasingClamp(t) - 1;
  // u runs from -1 to 0: t = 0 gives 1 - 2.70158 + 1.70158 = 0, t = 0.5 about 1.088, t = 1 exactly
  // 1.
  return 1 + c3 * u * u * u + c1 * u * u;
}

}  // namespace zv::ogp
