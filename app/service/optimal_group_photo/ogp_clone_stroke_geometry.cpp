/*
 * Reads a stroke's flat number list as points and walks the resulting polyline to place evenly
 * spaced dabs.
 */
#include "service/optimal_group_photo/ogp_clone_stroke_geometry.h"

#include <cmath>

namespace zv::ogp {

QList<QPointF> cloneStrokePoints(const OgpCloneStampStroke& stroke) {
  QList<QPointF> out;
  out.reserve(stroke.points.size() / 2);
  for (qsizetype i = 0; i + 1 < stroke.points.size(); i += 2) out << QPointF(stroke.points[i], stroke.points[i + 1]);
  return out;
}

QList<QPointF> cloneStrokeDabCenters(const QList<QPointF>& points, double radius) {
  if (points.isEmpty()) return {};
  const double spacing = radius * 0.5;
  // Written as a negation so that a NaN radius also returns the points.
  if (!(spacing > 1e-6)) return points;
  QList<QPointF> dabs{points.first()};
  double carried = 0;
  for (qsizetype i = 1; i < points.size(); ++i) {
    const QPointF a = points[i - 1];
    const QPointF b = points[i];
    const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
    if (length <= 1e-6) continue;
    // With radius 4 the spacing is 2: over two segments of length 3, dabs fall at 2 on the first
    // and at 1 and 3 on the second.
    double at = spacing - carried;
    double last = -1;
    for (; at <= length; at += spacing) {
      const double t = at / length;
      dabs << QPointF(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t);
      last = at;
    }
    carried = last >= 0 ? length - last : carried + length;
  }
  return dabs;
}

}  // namespace zv::ogp
