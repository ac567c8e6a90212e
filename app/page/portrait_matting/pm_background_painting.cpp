/*
 * Paints a background preset into a box, trying transparency first, then the gradient, then the
 * plain colour. The checkerboard enlarges its squares for big boxes, which bounds the number of
 * fills for each repaint.
 */
#include "page/portrait_matting/pm_background_painting.h"

#include "service/portrait_matting/pm_background_presets.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace zv {

double pmCheckerSquare(const QRectF& box, double square) {
  const double s = square > 0 ? square : 8;
  return std::max(s, std::max(box.width(), box.height()) / 360.0);
}

void paintPmCheckerboard(QPainter& p, const QRectF& box, double square, QColor light, QColor dark) {
  if (box.width() <= 0 || box.height() <= 0) return;
  const double s = pmCheckerSquare(box, square);
  p.save();
  // Without antialiasing, squares with fractional edges meet without blended seams.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setClipRect(box, Qt::IntersectClip);
  p.fillRect(box, light);
  int r = 0;
  for (double y = 0; y < box.height(); y += s, ++r) {
    int c = 0;
    for (double x = 0; x < box.width(); x += s, ++c) {
      if ((r + c) % 2 == 1) {
        // The last square of a row or column is trimmed to what is left: squares of 6 in a width
        // of 20 end with one of 2.
        p.fillRect(QRectF(box.left() + x, box.top() + y, std::min(s, box.width() - x), std::min(s, box.height() - y)),
                   dark);
      }
    }
  }
  p.restore();
}

void paintPmBackground(QPainter& p, const QRectF& box, const PortraitMattingBackgroundPreset& preset,
                       double checkerSquare) {
  if (preset.isTransparent) {
    paintPmCheckerboard(p, box, checkerSquare);
    return;
  }
  if (preset.gradient) {
    const PmDisplayGradient& g = *preset.gradient;
    QGradientStops stops;
    // Stops are spread evenly, three at 0, 0.5 and 1; a single stop sits at 0, avoiding a division
    // by zero.
    for (int i = 0; i < g.stops.size(); ++i) stops << QGradientStop(g.stops.size() > 1 ? double(i) / (g.stops.size() - 1) : 0, g.stops[i]);
    if (g.kind == PmDisplayGradient::Kind::linear) {
      QLinearGradient lg(g.topToBottom ? box.topLeft() : box.topLeft(),
                         g.topToBottom ? box.bottomLeft() : box.topRight());
      lg.setStops(stops);
      p.fillRect(box, lg);
    } else {
      // The centre counts from the middle in half sides, so x = -1 is the left edge.
      const QPointF c(box.center().x() + g.center.x() * box.width() / 2, box.center().y() + g.center.y() * box.height() / 2);
      QRadialGradient rg(c, g.radius * std::min(box.width(), box.height()));
      rg.setStops(stops);
      p.fillRect(box, rg);
    }
    return;
  }
  p.fillRect(box, preset.color.value_or(QColor(0x38, 0x38, 0x38)));
}

}  // namespace zv
