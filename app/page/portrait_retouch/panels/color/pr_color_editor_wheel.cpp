#include "page/portrait_retouch/panels/color/pr_color_editor_wheel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

#include "page/portrait_retouch/panels/color/pr_color_slider_binding.h"

namespace zv {

namespace {
constexpr double kRing = 16;
constexpr double kPanSlop = 2;  // a mouse press becomes a drag past this
constexpr int kSegments = 360;

double wrap360(double h) {
  double w = std::fmod(h, 360.0);
  return w < 0 ? w + 360.0 : w;
}
}  // namespace

double prColorEditorHueAt(QPointF position, double side) {
  const double deg = std::atan2(position.y() - side / 2, position.x() - side / 2) * 180.0 / std::numbers::pi;
  const double h = wrap360(deg + 90.0);
  return h >= 360.0 ? 0.0 : h;
}

double prColorEditorRingOpacity(double hue, double centre, double range, double smoothness) {
  double d = std::abs(wrap360(hue - centre));
  if (d > 180) d = 360 - d;
  const double inner = range * 0.5;
  const double outer = range * (1 + smoothness);
  if (d <= inner) return 1.0;
  if (d >= outer) return 0.25;
  const double t = (d - inner) / (outer - inner);
  return 0.25 + 0.75 * 0.5 * (1 + std::cos(t * std::numbers::pi));
}

PrColorEditorWheel::PrColorEditorWheel(QWidget* parent) : QWidget(parent) { setMinimumHeight(180); }

void PrColorEditorWheel::setBand(double hueCenter, double hueRange, double smoothness) {
  if (hueCenter == centre_ && hueRange == range_ && smoothness == smoothness_) return;
  centre_ = hueCenter;
  range_ = hueRange;
  smoothness_ = smoothness;
  update();
}

void PrColorEditorWheel::setGestures(std::function<void(QPointF, double)> onPan, std::function<void()> onPanEnd) {
  on_pan_ = std::move(onPan);
  on_pan_end_ = std::move(onPanEnd);
  setCursor(on_pan_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

double PrColorEditorWheel::side() const { return std::clamp(double(width()), 0.0, 180.0); }

QPointF PrColorEditorWheel::inSquare(QPointF p) const {
  const double s = side();
  return p - QPointF((width() - s) / 2, (height() - s) / 2);
}

void PrColorEditorWheel::paintEvent(QPaintEvent*) {
  const double s = side();
  if (s <= 2 * kRing) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c(width() / 2.0, height() / 2.0);
  const double outer = s / 2 - 1;
  // The ring: a conical gradient starting at the top; its positions run
  // counter-clockwise, the hues clockwise.
  QConicalGradient ring(c, 90);
  for (int i = 0; i <= kSegments; ++i) {
    const double t = double(i) / kSegments;
    const double h = std::fmod(360.0 * (1.0 - t), 360.0);
    QColor col = prHueToColor(h);
    col.setAlphaF(float(prColorEditorRingOpacity(h, centre_, range_, smoothness_)));
    ring.setColorAt(t, col);
  }
  QPainterPath band;
  band.addEllipse(c, outer, outer);
  band.addEllipse(c, outer - kRing, outer - kRing);
  p.setPen(Qt::NoPen);
  p.setBrush(ring);
  p.drawPath(band);
  const double disc = outer - kRing;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1E, 0x1E, 0x20));
  p.drawEllipse(c, disc, disc);
  p.setBrush(prHueToColor(centre_));
  p.drawEllipse(c, 12, 12);
  auto tick = [&](double hue, QColor colour, double width) {
    const double a = (hue - 90.0) * std::numbers::pi / 180.0;
    const QPointF dir(std::cos(a), std::sin(a));
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + dir * (outer - kRing - 2), c + dir * (outer + 0.5));
  };
  tick(centre_ - range_, QColor(255, 255, 255, 128), 1.5);
  tick(centre_ + range_, QColor(255, 255, 255, 128), 1.5);
  tick(centre_, Qt::white, 2.5);
}

void PrColorEditorWheel::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !on_pan_) return;
  press_ = event->position();
  panning_ = false;
}

void PrColorEditorWheel::mouseMoveEvent(QMouseEvent* event) {
  if (!press_ || !on_pan_) return;
  if (!panning_) {
    const QPointF d = event->position() - *press_;
    if (std::hypot(d.x(), d.y()) <= kPanSlop) return;
    panning_ = true;
  }
  auto pan = on_pan_;
  pan(inSquare(event->position()), side());
}

void PrColorEditorWheel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !press_) return;
  press_.reset();
  if (!panning_) return;  // a click without movement changes nothing
  panning_ = false;
  if (auto end = on_pan_end_) end();
}

}  // namespace zv
