// The colour-grading wheel and the colour editor's hue ring. Hue 0 is at the
// top of a wheel and grows clockwise on screen.
#pragma once

#include <QPainter>
#include <QPointF>
#include <QSizeF>

namespace zv {

// The screen point at `radius` from `centre` in the direction of `hue` degrees.
QPointF prWheelPoint(QPointF centre, double hue, double radius);

class PrColorWheelPainter {
 public:
  PrColorWheelPainter(double hue, double saturation, bool compact)
      : hue_(hue), saturation_(saturation), compact_(compact) {}
  void paint(QPainter& p, QSizeF size) const;
  // Saturations at or below this (and NaN) show only a centre dot.
  static constexpr double kNeutralSaturation = 0.005;
  // The handle's centre on a canvas of width w, or none for the centre dot.
  static bool handleAt(double hue, double saturation, bool compact, QSizeF size, QPointF* at);

 private:
  double hue_;
  double saturation_;
  bool compact_;
};

class PrColorEditorWheelPainter {
 public:
  PrColorEditorWheelPainter(double hueCenter, double hueRange, double smoothness)
      : hueCenter_(hueCenter), hueRange_(hueRange), smoothness_(smoothness) {}
  void paint(QPainter& p, QSizeF size) const;
  // Opacity of the ring's degree i: 1 within half the range of the centre,
  // 0.25 beyond range x (1 + smoothness), a raised cosine between.
  static double ringOpacity(int i, double hueCenter, double hueRange, double smoothness);

 private:
  double hueCenter_;
  double hueRange_;
  double smoothness_;
};

}  // namespace zv
