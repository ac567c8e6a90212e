// The issue highlight's dimming kept as one picture of the view: the veil
// with its holes is rasterised at full strength once and then laid over each
// frame with the animation's opacity, since its many small fills cost more
// to hand to the raster threads than one blend of the whole view.
#pragma once

#include <QImage>
#include <QRect>
#include <QTransform>

#include "page/optimal_group_photo/preview/ogp_closed_eye_dim_painter.h"

namespace zv::ogp {

class OgpDimVeilCache {
 public:
  // Draws `dim` as its own paint would, rebuilding the picture only when the
  // transform, the view, the device's pixel ratio or the holes changed.
  void paint(QPainter& painter, const OgpClosedEyeDimOverlayPainter& dim, QSizeF size);
  // How often the picture was rasterised (read by tests).
  int builds() const { return builds_; }

 private:
  bool matches(const OgpClosedEyeDimOverlayPainter& dim, const QTransform& toDevice, QRect area, double dpr) const;

  OgpClosedEyeDimOverlayPainter built_;
  QTransform transform_;
  QRect area_;
  double dpr_ = 1;
  QImage veil_;
  int builds_ = 0;
};

}  // namespace zv::ogp
