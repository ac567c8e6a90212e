/*
 * Shows a brush tip in a widget that lets mouse events through to what lies beneath; the setters
 * repaint only on a real change, and the fraction is stored as given and clamped when painting.
 */
#include "page/optimal_group_photo/retouch/ogp_brush_tip_painter.h"

#include <QPainter>

#include <algorithm>

#include "page/optimal_group_photo/retouch/ogp_clone_render.h"

namespace zv::ogp {

double ogpBrushTipRadius(QSizeF box, double sizeFraction) {
  // A 40 x 30 box at 0.5 gives 7.5; a fraction of 0.05 counts as 0.1 and gives 1.5.
  return std::min(box.width(), box.height()) / 2.0 * std::clamp(sizeFraction, 0.1, 1.0);
}

OgpBrushTipPainter::OgpBrushTipPainter(double hardness, double sizeFraction, QWidget* parent)
    : QWidget(parent), hardness_(hardness), size_fraction_(sizeFraction) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OgpBrushTipPainter::setHardness(double hardness) {
  if (hardness == hardness_) return;
  hardness_ = hardness;
  update();
}

void OgpBrushTipPainter::setSizeFraction(double sizeFraction) {
  if (sizeFraction == size_fraction_) return;
  size_fraction_ = sizeFraction;
  update();
}

void OgpBrushTipPainter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  ogpPaintBrushTip(p, QRectF(rect()).center(), ogpBrushTipRadius(size(), size_fraction_), hardness_);
}

}  // namespace zv::ogp

#include "moc_ogp_brush_tip_painter.cpp"
