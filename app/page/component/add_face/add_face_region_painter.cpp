/*
 * Cuts the selection out of the dimmed area as one path, so the pixels inside the rectangle keep
 * what was painted before.
 */
#include "page/component/add_face/add_face_region_painter.h"

#include <QPainterPath>

#include "constants/theme.h"

namespace zv {

void paintAddFaceRegion(QPainter& p, const QRectF& area, const std::optional<QRectF>& selection, bool dimWhenEmpty) {
  // 0.55 * 255 = 140.25, which rounds to alpha 140.
  const QColor dim(0, 0, 0, qRound(0.55 * 255));
  if (!selection) {
    if (dimWhenEmpty) p.fillRect(area, dim);
    return;
  }
  QPainterPath outside;
  outside.addRect(area);
  QPainterPath hole;
  hole.addRect(*selection);
  p.fillPath(outside.subtracted(hole), dim);
  p.setPen(QPen(theme::kAccentGreen, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(*selection);
}

}  // namespace zv
