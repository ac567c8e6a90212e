// The colour editor's hue wheel: a hue ring (0 at the top, clockwise) lit
// inside the chosen band and dimmed outside it, a dark disc with the centre
// hue in its middle, and ticks at the centre and at both band edges.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

namespace zv {

// Hue angle of a point in a square of side `side`: 0 straight above the
// centre, 90 to the right; the distance from the centre plays no part.
double prColorEditorHueAt(QPointF position, double side);
// Opacity of the ring at `hue` for the band (centre, half width, softness):
// 1 within half the range of the centre, 0.25 beyond range x (1 + softness),
// a raised cosine between.
double prColorEditorRingOpacity(double hue, double centre, double range, double smoothness);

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
  QPointF inSquare(QPointF widgetPos) const;

  double centre_ = 0, range_ = 30, smoothness_ = 0.5;
  std::function<void(QPointF, double)> on_pan_;
  std::function<void()> on_pan_end_;
  std::optional<QPointF> press_;
  bool panning_ = false;
};

}  // namespace zv
