/*
 * Paints two hue wheels from plain numbers, holding no state beyond the constructor's values. Ring
 * segments go through strokeArc and handles and ticks through prWheelPoint, and both turn hue into
 * a screen angle by subtracting 90 degrees. That shared offset keeps marks on top of the ring
 * colour they stand for.
 */
#include "page/portrait_retouch/panels/color/painters/pr_color_wheel_painter.h"

#include <QPen>

#include <cmath>
#include <numbers>

#include "page/portrait_retouch/panels/color/painters/pr_hue_color.h"

namespace zv {

namespace {

const QColor kDisc(0x1A, 0x1A, 0x1A);

// An arc on the circle of `radius` from the screen angle `startDeg`
// (clockwise from the positive x axis, y down) sweeping `sweepRad` radians.
void strokeArc(QPainter& p, QPointF c, double radius, double startDeg, double sweepRad, const QPen& pen) {
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const QRectF box(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
  // Qt counts angles anticlockwise in 1/16 degrees.
  const double sweepDeg = sweepRad * 180 / std::numbers::pi;
  // Both signs flip to turn clockwise into Qt's anticlockwise. Hue 0 arrives as startDeg -90 and
  // becomes 1440, which is 90 degrees anticlockwise from three o'clock, the top; the negative span
  // then runs clockwise.
  p.drawArc(box, qRound(-startDeg * 16), qRound(-sweepDeg * 16));
}

}  // namespace

QPointF prWheelPoint(QPointF centre, double hue, double radius) {
  // Hue 0 gives -90 degrees, so the offset is (0, -radius), upwards since y grows down; hue 90
  // points right.
  const double a = (hue - 90) * std::numbers::pi / 180;
  return centre + QPointF(std::cos(a) * radius, std::sin(a) * radius);
}

bool PrColorWheelPainter::handleAt(double hue, double saturation, bool compact, QSizeF size, QPointF* at) {
  if (!(saturation > kNeutralSaturation)) return false;
  const double t = compact ? 6 : 10;
  const double inner = size.width() / 2 - 1 - t - 2;
  if (at) *at = prWheelPoint(QPointF(size.width() / 2, size.height() / 2), hue, saturation * inner * 0.85);
  return true;
}

void PrColorWheelPainter::paint(QPainter& p, QSizeF size) const {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const double w = size.width();
  const QPointF c(w / 2, size.height() / 2);
  // This thickness and r below repeat the numbers in handleAt; change them together, or the handle
  // no longer matches the disc.
  const double t = compact_ ? 6 : 10;
  QPen ring(Qt::black, t, Qt::SolidLine, Qt::FlatCap);
  for (int i = 0; i < 72; ++i) {
    // Each segment spans 5 degrees plus 0.02 radians, about 1.1 degrees, so that neighbours
    // overlap and antialiasing leaves no seams between the flat caps.
    ring.setColor(prHueToColor(i * 5));
    strokeArc(p, c, w / 2 - 1 - t / 2, i * 5 - 90, 5 * std::numbers::pi / 180 + 0.02, ring);
  }
  const double r = w / 2 - 1 - t - 2;
  p.setPen(Qt::NoPen);
  p.setBrush(kDisc);
  p.drawEllipse(c, r, r);
  p.setPen(QPen(whiteAt(0.08), 0.5));
  p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
  p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
  QPointF handle;
  if (!handleAt(hue_, saturation_, compact_, size, &handle)) {
    const double dot = compact_ ? 2 : 3;
    p.setPen(Qt::NoPen);
    p.setBrush(whiteAt(0.4));
    p.drawEllipse(c, dot, dot);
  } else {
    const double radius = compact_ ? 4 : 6;
    p.setPen(QPen(whiteAt(0.3), 1.0));
    p.drawLine(c, handle);
    p.setPen(Qt::NoPen);
    p.setBrush(prHueToColor(hue_));
    p.drawEllipse(handle, radius, radius);
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(handle, radius, radius);
  }
  p.restore();
}

// With range 60 and smoothness 0.5, half is 30 and outer 90; a distance of 60 lies midway, where
// the cosine is 0 and the opacity 0.625.
double PrColorEditorWheelPainter::ringOpacity(int i, double hueCenter, double hueRange, double smoothness) {
  double d = std::fabs(i - hueCenter);
  // Takes the shorter way round: degree 10 against a centre of 350 differs by 340, which becomes
  // 20.
  if (d > 180) d = 360 - d;
  const double half = hueRange * 0.5;
  const double outer = smoothness * hueRange + hueRange;
  if (d <= half) return 1;
  if (d >= outer) return 0.25;
  // The two returns above leave d strictly between half and outer, so the divisor is positive even
  // for a range of 0.
  return (std::cos((d - half) / (outer - half) * std::numbers::pi) + 1) * 0.375 + 0.25;
}

void PrColorEditorWheelPainter::paint(QPainter& p, QSizeF size) const {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const double w = size.width();
  const QPointF c(w / 2, size.height() / 2);
  const double r = w / 2 - 1;
  QPen ring(Qt::black, 16, Qt::SolidLine, Qt::FlatCap);
  // One segment per degree, since opacity as well as colour changes with each degree.
  for (int i = 0; i < 360; ++i) {
    QColor colour = prHueToColor(i);
    colour.setAlphaF(float(ringOpacity(i, hueCenter_, hueRange_, smoothness_)));
    ring.setColor(colour);
    strokeArc(p, c, r - 8, i - 90, std::numbers::pi / 180 + 0.01, ring);
  }
  // The 16 wide ring covers r - 16 to r, so this disc leaves a gap of 2. The ticks below run from
  // r - 17 to r + 1, one pixel past the ring on either side.
  const double q = r - 18;
  p.setPen(Qt::NoPen);
  p.setBrush(kDisc);
  p.drawEllipse(c, q, q);
  p.setBrush(prHueToColor(hueCenter_));
  p.drawEllipse(c, q * 0.5, q * 0.5);
  p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(prWheelPoint(c, hueCenter_, r - 17), prWheelPoint(c, hueCenter_, r + 1));
  p.setPen(QPen(whiteAt(0.5), 1.0, Qt::SolidLine, Qt::RoundCap));
  for (int k : {-1, 1}) {
    // The ticks stand at the full range, while full opacity ends at half of it. A hue outside 0 to
    // 360 needs no wrapping: centre 20 and range 60 give -40, the same point as 320.
    const double hue = k * hueRange_ + hueCenter_;
    p.drawLine(prWheelPoint(c, hue, r - 17), prWheelPoint(c, hue, r + 1));
  }
  p.restore();
}

}  // namespace zv
