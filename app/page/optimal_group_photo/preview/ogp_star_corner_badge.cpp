/*
 * Measures and paints the rating badge; painting takes its box from the size function, so both
 * agree on clamping and padding, and a rating below 1 paints nothing.
 */
#include "page/optimal_group_photo/preview/ogp_star_corner_badge.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zv::ogp {

namespace {
constexpr double kStarBadgePad = 3;
}

QSizeF ogpStarCornerBadgeSize(int rating, double iconSize) {
  const int n = std::clamp(rating, 0, 5);
  if (n < 1) return {};
  // Rating 3 at icon size 9 gives 27 + 2 + 6 = 35 wide and 9 + 6 = 15 high.
  return QSizeF(n * iconSize + (n - 1) + 2 * kStarBadgePad, iconSize + 2 * kStarBadgePad);
}

void ogpPaintStarCornerBadge(QPainter& painter, QPointF topLeft, int rating, double iconSize) {
  const QSizeF size = ogpStarCornerBadgeSize(rating, iconSize);
  if (size.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 140));
  painter.drawRoundedRect(QRectF(topLeft, size), 4, 4);
  painter.setBrush(QColor(0xFF, 0xC1, 0x07));
  for (int i = 0; i < std::clamp(rating, 0, 5); ++i) {
    const QPointF c = topLeft + QPointF(kStarBadgePad + i * (iconSize + 1) + iconSize / 2, kStarBadgePad + iconSize / 2);
    QPainterPath star;
    // Ten corners 36 degrees apart, starting at the top, alternate between the tips at 0.5 and the
    // notches at 0.22 of the icon size.
    for (int k = 0; k < 10; ++k) {
      const double r = (k % 2 == 0 ? 0.5 : 0.22) * iconSize;
      const double a = -M_PI / 2 + k * M_PI / 5;
      const QPointF pt = c + QPointF(std::cos(a) * r, std::sin(a) * r);
      if (k == 0) star.moveTo(pt); else star.lineTo(pt);
    }
    star.closeSubpath();
    painter.drawPath(star);
  }
  painter.restore();
}

}  // namespace zv::ogp
