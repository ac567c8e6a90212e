// The colour editor's hue wheel as a control: the square of the available
// width (at most 180) painted by PrColorEditorWheelPainter, and its drags.
#pragma once

#include <QWidget>

#include <functional>

#include "page/portrait_retouch/panels/color/pr_pan_tracker.h"

namespace zv {

// Hue angle of a point in a square of side `side`: 0 straight above the
// centre, 90 to the right; the distance from the centre plays no part.
double prColorEditorHueAt(QPointF position, double side);

class PrColorEditorWheel : public QWidget {
  Q_OBJECT
 public:
  explicit PrColorEditorWheel(QWidget* parent = nullptr);
  void setBand(double hueCenter, double hueRange, double smoothness);
  // Drag start and every drag step get the position within the square and
  // its side; the drag's end calls onPanEnd. Empty callbacks: inert.
  void setGestures(std::function<void(QPointF, double)> onPan, std::function<void()> onPanEnd);
  bool isInert() const { return !on_pan_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  double side() const;
  QPointF squareOrigin() const;

  double centre_ = 0, range_ = 30, smoothness_ = 0.5;
  std::function<void(QPointF, double)> on_pan_;
  std::function<void()> on_pan_end_;
  PrPanTracker pan_;
};

}  // namespace zv
