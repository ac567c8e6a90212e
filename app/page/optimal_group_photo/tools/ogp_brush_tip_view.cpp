/*
 * Paints a white brush tip centred in a fixed box, sized by a fraction set at construction and
 * with an edge that follows the current hardness.
 */
#include "page/optimal_group_photo/tools/ogp_brush_tip_view.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace zv::ogp {

namespace {

void drawPickerBrushTip(QPainter& p, QPointF centre, double radius, double hardness) {
  const double h = std::clamp(hardness, 0.0, 1.0);
  p.setPen(Qt::NoPen);
  // At hardness 1 both gradient stops would sit at position 1.0 and the transparent one would
  // replace the opaque one, so a hard tip is filled plainly.
  if (h >= 0.99) {
    p.setBrush(Qt::white);
  } else {
    QRadialGradient g(centre, radius);
    // Inside the first stop the colour stays opaque: hardness 0.5 with radius 10 is solid to 5 px,
    // then fades out.
    g.setColorAt(h, QColor(255, 255, 255, 255));
    g.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setBrush(g);
  }
  p.drawEllipse(centre, radius, radius);
}

}  // namespace

OgpBrushTipView::OgpBrushTipView(double hardness, double sizeFraction, QSize box, QWidget* parent)
    : QWidget(parent), hardness_(hardness), size_fraction_(sizeFraction) {
  setFixedSize(box);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OgpBrushTipView::setHardness(double hardness) {
  if (hardness_ == hardness) return;
  hardness_ = hardness;
  update();
}

void OgpBrushTipView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = rect();
  const double radius = std::min(box.width(), box.height()) / 2 * std::clamp(size_fraction_, 0.1, 1.0);
  drawPickerBrushTip(p, box.center(), radius, hardness_);
}

}  // namespace zv::ogp
