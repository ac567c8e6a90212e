// A brush tip as the picker and the options bar show it: a white disc, solid
// from hardness 0.99, else opaque up to the hardness fraction of its radius
// and fading to nothing at its edge.
#pragma once

#include <QWidget>

namespace zv::ogp {

class OgpBrushTipView : public QWidget {
 public:
  // [sizeFraction] of half the shorter side is the tip's radius, clamped to 0.1..1.
  OgpBrushTipView(double hardness, double sizeFraction, QSize box, QWidget* parent = nullptr);
  void setHardness(double hardness);
  double hardness() const { return hardness_; }
  double sizeFraction() const { return size_fraction_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double hardness_;
  double size_fraction_;
};

}  // namespace zv::ogp
