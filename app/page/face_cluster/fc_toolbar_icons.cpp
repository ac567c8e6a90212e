/*
 * Draws small line icons into transparent pixmaps. The public function prepares a pixmap at device
 * resolution and hands a painter working in logical pixels to the icon routine, which places its
 * shapes as fractions of the edge length. One drawing thus serves different sizes, with a lower
 * limit on the stroke width.
 */
#include "page/face_cluster/fc_toolbar_icons.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zv::fc {

namespace {

// A head and the shoulders under it, in the square [box].
void personOutline(QPainter& p, const QRectF& box) {
  const double s = box.width();
  p.drawEllipse(QPointF(box.center().x(), box.top() + s * 0.3), s * 0.2, s * 0.2);
  QPainterPath shoulders;
  shoulders.moveTo(box.left() + s * 0.1, box.bottom());
  shoulders.cubicTo(box.left() + s * 0.1, box.top() + s * 0.6, box.right() - s * 0.1, box.top() + s * 0.6,
                    box.right() - s * 0.1, box.bottom());
  p.drawPath(shoulders);
}

void paintIcon(QPainter& p, FcToolbarIcon icon, double s, const QColor& colour) {
  // A tenth of the edge, but at least 1.1: 16 gives 1.6, 12 gives 1.2, and 10 is held at 1.1.
  const double stroke = std::max(1.1, s / 10.0);
  QPen pen(colour, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // Half the stroke plus a little air, so lines along the edge are not clipped; at 16 this is 0.8
  // + 0.3 = 1.1.
  const double m = stroke / 2 + 0.3;
  switch (icon) {
    case FcToolbarIcon::people:
      // One person in front, a second one behind on the right.
      personOutline(p, QRectF(m, s * 0.22, s * 0.66, s * 0.66 - m));
      // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. This
      // arc runs from -60 to 180 degrees and stays open at the lower left, where the front person
      // stands.
      p.drawArc(QRectF(s * 0.52, s * 0.12, s * 0.3, s * 0.3), -60 * 16, 240 * 16);
      p.drawLine(QPointF(s * 0.8, s * 0.55), QPointF(s - m, s * 0.88 - m));
      break;
    case FcToolbarIcon::addPerson:
      personOutline(p, QRectF(m, s * 0.18, s * 0.7, s * 0.7 - m));
      p.drawLine(QPointF(s * 0.78, s * 0.16), QPointF(s * 0.78, s * 0.5));
      p.drawLine(QPointF(s * 0.61, s * 0.33), QPointF(s * 0.95, s * 0.33));
      break;
    case FcToolbarIcon::play: {
      QPainterPath tri;
      tri.moveTo(s * 0.24, s * 0.14);
      tri.lineTo(s * 0.86, s * 0.5);
      tri.lineTo(s * 0.24, s * 0.86);
      tri.closeSubpath();
      p.setBrush(colour);
      p.drawPath(tri);
      break;
    }
    case FcToolbarIcon::refresh: {
      // Three quarters of a circle with an arrow head at its open end.
      const QRectF ring(m + s * 0.06, m + s * 0.06, s - 2 * m - s * 0.12, s - 2 * m - s * 0.12);
      // Runs counterclockwise from 60 to 340 degrees, which leaves 80 degrees open on the right.
      p.drawArc(ring, 60 * 16, 280 * 16);
      const double r = ring.width() / 2;
      const double a = 60 * M_PI / 180;
      // The sine is subtracted because y grows downwards. At 60 degrees the point lies half a
      // radius right of the centre and about 0.87 of a radius above it, where the arc begins.
      const QPointF end(ring.center().x() + r * std::cos(a), ring.center().y() - r * std::sin(a));
      QPainterPath head;
      head.moveTo(end + QPointF(-s * 0.3, -s * 0.04));
      head.lineTo(end);
      head.lineTo(end + QPointF(-s * 0.06, s * 0.28));
      p.drawPath(head);
      break;
    }
    case FcToolbarIcon::scenes: {
      // Two stacked frames: the scenes a split makes.
      p.drawRoundedRect(QRectF(m + s * 0.2, m, s * 0.78 - 2 * m, s * 0.62), s * 0.1, s * 0.1);
      QPainterPath front;
      front.addRoundedRect(QRectF(m, s * 0.3, s * 0.78 - m, s * 0.7 - m), s * 0.1, s * 0.1);
      p.setBrush(Qt::transparent);
      p.save();
      // Painting a transparent colour normally changes nothing; Clear mode erases the back frame's
      // lines under the front one. The restore must come before the outline is drawn, or the
      // outline would erase too.
      p.setCompositionMode(QPainter::CompositionMode_Clear);
      p.fillPath(front, Qt::transparent);
      p.restore();
      p.drawPath(front);
      break;
    }
    case FcToolbarIcon::naming: {
      // A pencil over a base line.
      QPainterPath pencil;
      pencil.moveTo(s * 0.16, s * 0.84);
      pencil.lineTo(s * 0.2, s * 0.64);
      pencil.lineTo(s * 0.68, s * 0.16);
      pencil.lineTo(s * 0.86, s * 0.34);
      pencil.lineTo(s * 0.38, s * 0.82);
      pencil.closeSubpath();
      p.drawPath(pencil);
      p.drawLine(QPointF(s * 0.56, s * 0.28), QPointF(s * 0.74, s * 0.46));
      break;
    }
  }
}

}  // namespace

QPixmap fcToolbarIconPixmap(FcToolbarIcon icon, int size, const QColor& colour, double devicePixelRatio) {
  QPixmap pixmap(qRound(size * devicePixelRatio), qRound(size * devicePixelRatio));
  // A new pixmap has undefined content, so it is cleared before anything is drawn.
  pixmap.fill(Qt::transparent);
  // Set before the painter is opened, so that drawing uses logical units: size 16 at ratio 2.0
  // fills 32 device pixels.
  pixmap.setDevicePixelRatio(devicePixelRatio);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  paintIcon(p, icon, size, colour);
  p.end();
  return pixmap;
}

}  // namespace zv::fc
