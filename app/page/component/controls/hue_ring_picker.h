// A colour picker of a ring of hues around a saturation and brightness
// square, with the hue (0..359), saturation and brightness (0..100) and hex
// fields beside it (horizontal) or under it (vertical, for narrow
// dialogs). The alpha of the colour it starts from is kept.
#pragma once

#include <QColor>
#include <QWidget>

class QLabel;
class QLineEdit;
class QSpinBox;

namespace zv {

// Where the parts of the ring sit in a square canvas of a side.
struct HueRingGeometry {
  QPointF centre;
  double outerRadius = 0;
  double innerRadius = 0;
  QRectF square;  // saturation across, brightness up

  static HueRingGeometry forSide(double side);
  // Hue in whole degrees 0..359 at a point: 0 to the right, growing
  // anticlockwise as on a colour wheel.
  int hueAt(QPointF p) const;
  bool onRing(QPointF p) const;
  // Saturation and brightness 0..100 at a point, clamped to the square.
  QPair<int, int> saturationValueAt(QPointF p) const;
  QPointF ringPoint(int hue) const;
  QPointF squarePoint(int saturation, int value) const;
};

class HueRingCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit HueRingCanvas(QWidget* parent = nullptr);
  void setHsv(int hue, int saturation, int value);
  HueRingGeometry geometryNow() const;
  QSize sizeHint() const override { return {260, 260}; }

 signals:
  void hsvPicked(int hue, int saturation, int value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  enum class Drag { none, ring, square };
  void pickAt(QPointF p);

  int hue_ = 0, saturation_ = 0, value_ = 100;
  Drag drag_ = Drag::none;
};

class HueRingPicker : public QWidget {
  Q_OBJECT
 public:
  explicit HueRingPicker(const QColor& start, Qt::Orientation orientation = Qt::Horizontal,
                         QWidget* parent = nullptr);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  HueRingCanvas* canvas() const { return canvas_; }
  QLineEdit* hexField() const { return hex_; }

 signals:
  void colorChanged(const QColor& color);

 private:
  void setHsv(int hue, int saturation, int value);
  void showColor();

  QColor color_;
  int hue_ = 0;  // kept while the colour is grey, where it has none
  HueRingCanvas* canvas_;
  QLabel* swatch_;
  QSpinBox* hueBox_;
  QSpinBox* saturationBox_;
  QSpinBox* valueBox_;
  QLineEdit* hex_;
  bool showing_ = false;
};

}  // namespace zv
