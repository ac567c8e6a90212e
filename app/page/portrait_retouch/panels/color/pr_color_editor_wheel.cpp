/*
 * Paints a hue wheel centred in the widget and turns left-button drags into callbacks. Painting
 * and dragging both take the square from side() and squareOrigin(), so a position handed out fits
 * the wheel as drawn. setGestures() decides whether a press starts tracking at all; pan_ then
 * decides which moves count as steps.
 */
#include "page/portrait_retouch/panels/color/pr_color_editor_wheel.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <numbers>

#include "page/portrait_retouch/panels/color/painters/pr_color_wheel_painter.h"

namespace zv {

// With side 180, the point (180, 90) has angle 0 and gives 90, while (0, 0) has angle -135,
// becomes -45 and wraps to 315.
double prColorEditorHueAt(QPointF position, double side) {
  const double deg = std::atan2(position.y() - side / 2, position.x() - side / 2) * 180.0 / std::numbers::pi;
  double h = std::fmod(deg + 90.0, 360.0);
  if (h < 0) h += 360.0;
  // Adding 360 to a tiny negative value can round to exactly 360, which is folded to 0 to keep the
  // result below 360.
  return h >= 360.0 ? 0.0 : h;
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

// The cap equals the minimum height set in the constructor, so the square also fits vertically.
double PrColorEditorWheel::side() const { return std::clamp(double(width()), 0.0, 180.0); }

QPointF PrColorEditorWheel::squareOrigin() const { return QPointF((width() - side()) / 2, (height() - side()) / 2); }

void PrColorEditorWheel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.translate(squareOrigin());
  PrColorEditorWheelPainter(centre_, range_, smoothness_).paint(p, QSizeF(side(), side()));
}

void PrColorEditorWheel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && on_pan_) pan_.press(event->position());
}

void PrColorEditorWheel::mouseMoveEvent(QMouseEvent* event) {
  if (!on_pan_ || pan_.move(event->position()) == PrPanTracker::Step::None) return;
  auto pan = on_pan_;  // the step redraws the panel, which hands new callbacks
  pan(event->position() - squareOrigin(), side());
}

void PrColorEditorWheel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // A click without movement changes nothing.
  if (pan_.release()) {
    if (auto end = on_pan_end_) end();
  }
}

}  // namespace zv

#include "moc_pr_color_editor_wheel.cpp"
