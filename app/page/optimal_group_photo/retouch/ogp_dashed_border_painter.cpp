/*
 * Draws a dashed rounded border by cutting the outline into short polylines itself and stroking
 * each with a solid pen, rather than using a dashed pen.
 */
#include "page/optimal_group_photo/retouch/ogp_dashed_border_painter.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace zv::ogp {
namespace {

constexpr double kOgpDashLength = 4;
constexpr double kOgpDashPeriod = 7;
constexpr double kOgpDashCornerRadius = 4;

QPointF ogpDashPointAtLength(const QPainterPath& path, double length) {
  // The clamp keeps rounding from asking for a point past either end of the path.
  return path.pointAtPercent(path.percentAtLength(std::clamp(length, 0.0, path.length())));
}

}  // namespace

QList<QPolygonF> ogpDashedOutline(const QRectF& box, double cornerRadius) {
  QPainterPath outline;
  outline.addRoundedRect(box, cornerRadius, cornerRadius);
  QList<QPolygonF> dashes;
  // One contour per closed subpath; a rounded rectangle has one.
  for (const QPolygonF& contour : outline.toSubpathPolygons()) {
    QPainterPath path;
    path.addPolygon(contour);
    const double total = path.length();
    // A contour of length 24 gives dashes 0-4, 7-11, 14-18 and 21-24, the last one cut short.
    for (double at = 0; at < total; at += kOgpDashPeriod) {
      const double end = std::min(at + kOgpDashLength, total);
      QPolygonF dash;
      // One point per unit of length lets a dash bend around a corner; its exact end is added
      // separately.
      for (double t = at; t < end; t += 1) dash << ogpDashPointAtLength(path, t);
      dash << ogpDashPointAtLength(path, end);
      dashes << dash;
    }
  }
  return dashes;
}

OgpDashedBorderPainter::OgpDashedBorderPainter(QColor colour, QWidget* parent) : QWidget(parent), colour_(colour) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OgpDashedBorderPainter::setColour(QColor colour) {
  if (colour == colour_) return;
  colour_ = colour;
  update();
}

void OgpDashedBorderPainter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  // Flat caps add nothing to the ends, so a dash keeps its length of 4 and the gap its 3.
  p.setPen(QPen(colour_, 1, Qt::SolidLine, Qt::FlatCap));
  // Half a pixel in, so the 1-wide strokes stay inside the widget.
  for (const QPolygonF& dash : ogpDashedOutline(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kOgpDashCornerRadius))
    p.drawPolyline(dash);
}

}  // namespace zv::ogp

#include "moc_ogp_dashed_border_painter.cpp"
