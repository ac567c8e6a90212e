// The brush tip preview of the brush presets and options bar: the brush's
// profile centred in the widget, sized by a fraction of its half side.
#pragma once

#include <QWidget>

namespace zv::ogp {

// Radius of the tip in a box: half its shorter side × the fraction kept in 0.1..1.
double ogpBrushTipRadius(QSizeF box, double sizeFraction);

class OgpBrushTipPainter : public QWidget {
  Q_OBJECT
 public:
  OgpBrushTipPainter(double hardness, double sizeFraction, QWidget* parent = nullptr);
  void setHardness(double hardness);
  void setSizeFraction(double sizeFraction);
  double hardness() const { return hardness_; }
  double sizeFraction() const { return size_fraction_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double hardness_;
  double size_fraction_;
};

}  // namespace zv::ogp
