#include "page/component/face_cluster/person_glyph.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace zv {

void paintPersonGlyph(QPainter& p, const QRectF& area, QColor colour) {
  const double s = std::min(area.width(), area.height()) / 2;
  const QPointF c = area.center();
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(QPointF(c.x(), c.y() - s * 0.18), s * 0.22, s * 0.22);
  QPainterPath body;
  body.addRoundedRect(QRectF(c.x() - s * 0.36, c.y() + s * 0.1, s * 0.72, s * 0.36), s * 0.18, s * 0.18);
  p.drawPath(body);
  p.restore();
}

}  // namespace zv
