/*
 * Draws the crop overlay and the rotate cursor with plain painter calls, keeping no state between
 * them. The overlay maps the crop to one screen rectangle and derives the dark surround, frame,
 * grid and marks from it, in that order, so the white lines lie on top. The cursor is an arc
 * stroked twice with a filled head at each end. Both save the painter's state and restore it at
 * the end.
 */
#include "page/portrait_retouch/view/painters/pr_crop_painters.h"

#include <QPainterPath>

#include <cmath>

#include "controller/portrait_retouch/pr_crop_overlay_pointer.h"

namespace zv {

namespace {

QPen whitePen(double width, int alpha = 255) {
  QPen pen(QColor(255, 255, 255, alpha), width);
  // Flat caps end a line exactly at its end points, so the marks keep their stated lengths; a
  // square cap would add half the pen width at each end.
  pen.setCapStyle(Qt::FlatCap);
  return pen;
}

QPointF onCircle(QPointF c, double radius, double angle) {
  // Screen y grows downwards, so a growing angle moves clockwise: 0 is to the right and pi/2 is
  // below the centre.
  return c + QPointF(std::cos(angle), std::sin(angle)) * radius;
}

// Fills a triangle from the tip along two sides 4.5 long, in the directions phi and psi. These
// point back from the tip, so the head points the opposite way.
void arrowHead(QPainter& painter, QPointF tip, double phi, double psi) {
  QPainterPath path;
  path.moveTo(tip);
  path.lineTo(onCircle(tip, 4.5, phi));
  path.lineTo(onCircle(tip, 4.5, psi));
  path.closeSubpath();
  painter.fillPath(path, Qt::white);
}

}  // namespace

void paintCropOverlay(QPainter& painter, const QSizeF& canvas, const QRectF& image, const PrCropTransform& crop) {
  const QRectF r = cropScreenRect(image, crop);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The surround darkened, the crop left clear: the same pixels as a dark
  // layer with the crop cut out of it.
  QPainterPath surround;
  surround.addRect(QRectF(QPointF(0, 0), canvas));
  QPainterPath hole;
  hole.addRect(r);
  // Alpha 0xAA is 170 of 255, so a grey of 200 in the surround drops to about 67.
  painter.fillPath(surround.subtracted(hole), QColor(0, 0, 0, 0xAA));

  painter.setBrush(Qt::NoBrush);
  painter.setPen(whitePen(1.5));
  painter.drawRect(r);

  painter.setPen(whitePen(0.5, qRound(255 * 0.4)));
  // For a crop from x 120 to 280, the vertical lines fall at about 173.3 and 226.7.
  for (double f : {1.0 / 3.0, 2.0 / 3.0}) {
    const double x = r.left() + r.width() * f;
    const double y = r.top() + r.height() * f;
    painter.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
    painter.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
  }

  painter.setPen(whitePen(3));
  constexpr double kCorner = 20;
  // The signs point each mark inwards along the frame: the top right corner uses -1 and 1, so its
  // lines run left and down.
  const struct {
    QPointF at;
    double sx, sy;
  } corners[] = {{r.topLeft(), 1, 1}, {r.topRight(), -1, 1}, {r.bottomLeft(), 1, -1}, {r.bottomRight(), -1, -1}};
  for (const auto& c : corners) {
    painter.drawLine(c.at, c.at + QPointF(c.sx * kCorner, 0));
    painter.drawLine(c.at, c.at + QPointF(0, c.sy * kCorner));
  }
  constexpr double kHalfTick = 8;
  const QPointF mid = r.center();
  painter.drawLine(QPointF(mid.x() - kHalfTick, r.top()), QPointF(mid.x() + kHalfTick, r.top()));
  painter.drawLine(QPointF(mid.x() - kHalfTick, r.bottom()), QPointF(mid.x() + kHalfTick, r.bottom()));
  painter.drawLine(QPointF(r.left(), mid.y() - kHalfTick), QPointF(r.left(), mid.y() + kHalfTick));
  painter.drawLine(QPointF(r.right(), mid.y() - kHalfTick), QPointF(r.right(), mid.y() + kHalfTick));
  painter.restore();
}

void paintRotateCursor(QPainter& painter, const QRectF& box) {
  const QPointF c = box.center();
  const double a = 0.38 * box.width();
  // Angles are in radians, clockwise on screen, and the arc ends at 1.0. For arcTo they are
  // negated and converted: a start of about 103.1 degrees and a sweep of about -160.4.
  constexpr double kStart = -1.8;
  constexpr double kSweep = 2.8;
  constexpr double kEnd = kStart + kSweep;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  QPainterPath arc;
  // Starting the path on the arc's first point keeps arcTo from adding a line that leads to it.
  arc.moveTo(onCircle(c, a, kStart));
  // QPainterPath angles are in degrees, anticlockwise on screen.
  arc.arcTo(QRectF(c.x() - a, c.y() - a, 2 * a, 2 * a), -kStart * 180 / M_PI, -kSweep * 180 / M_PI);
  // The dark stroke goes first and is wider: 3 against 1.6 leaves a rim of about 0.7 on each side,
  // which keeps the cursor visible on bright photos.
  QPen shadow(QColor(0, 0, 0, 0x66), 3);
  shadow.setCapStyle(Qt::RoundCap);
  painter.setPen(shadow);
  painter.drawPath(arc);
  QPen line(Qt::white, 1.6);
  line.setCapStyle(Qt::RoundCap);
  painter.setPen(line);
  painter.drawPath(arc);

  // The sides run back along the arc, 0.5 radians either side of its tangent. At the start the arc
  // lies towards growing angles, hence plus pi/2; at the end it lies behind, hence minus pi/2.
  // Both heads therefore point away from the arc.
  arrowHead(painter, onCircle(c, a, kStart), kStart + M_PI / 2 - 0.5, kStart + M_PI / 2 + 0.5);
  arrowHead(painter, onCircle(c, a, kEnd), kEnd - M_PI / 2 - 0.5, kEnd - M_PI / 2 + 0.5);
  painter.restore();
}

}  // namespace zv
