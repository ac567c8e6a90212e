/*
 * Strokes a fixed S-shaped path between two opposite corners, scaled to the given size.
 */
#include "page/portrait_retouch/panels/color/painters/pr_parametric_icon_painter.h"

#include <QPainterPath>
#include <QPen>

namespace zv {

void PrParametricIconPainter::paint(QPainter& p, QSizeF size) const {
  const double w = size.width(), h = size.height();
  QPainterPath path(QPointF(0, h));
  path.cubicTo(0.12 * w, 0.98 * h, 0.38 * w, 0.72 * h, 0.5 * w, 0.5 * h);
  // The control points on both sides of the midpoint lie on one line through it, so the halves
  // join without a kink.
  path.cubicTo(0.62 * w, 0.28 * h, 0.88 * w, 0.02 * h, w, 0);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x88, 0x88, 0x88), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  p.restore();
}

}  // namespace zv
