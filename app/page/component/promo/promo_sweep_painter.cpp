/*
 * Draws a slanted light band whose place follows the progress value. The gradient spans the whole
 * box, not the band, so the light is strongest along the middle of the box and fades towards two
 * opposite corners.
 */
#include "page/component/promo/promo_sweep_painter.h"

#include <QLinearGradient>

#include "constants/theme.h"

namespace zv {

// At progress 0, a is -0.35 and the rightmost corner lies at -0.15 w. At 1, a is 1.35 and the
// leftmost lies at 1.11 w, so the sweep starts and ends outside the box.
QPolygonF PromoSweepPainter::band(double progress, QSizeF size) {
  const double w = size.width(), h = size.height();
  const double a = progress * 1.7 - 0.35;
  return QPolygonF({QPointF(w * (a - 0.24), 0), QPointF(w * (a - 0.02), 0), QPointF(w * (a + 0.2), h),
                    QPointF(w * (a - 0.02), h)});
}

void PromoSweepPainter::paint(QPainter& p, QSizeF size) const {
  if (size.width() <= 0 || size.height() <= 0) return;
  QLinearGradient g(QPointF(0, 0), QPointF(size.width(), size.height()));
  g.setColorAt(0, theme::white(0));
  g.setColorAt(0.5, theme::white(hovered ? 0.20 : 0.12));
  g.setColorAt(1, theme::white(0));
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawPolygon(band(progress, size));
  p.restore();
}

}  // namespace zv
