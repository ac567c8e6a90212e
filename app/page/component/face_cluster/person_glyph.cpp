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

void paintPhotoGlyph(QPainter& p, const QPointF& centre, double size, QColor colour) {
  const double w = size, h = size * 0.8;
  const QRectF frame(centre.x() - w / 2, centre.y() - h / 2, w, h);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colour, std::max(1.0, size / 12)));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), size / 10, size / 10);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(QPointF(frame.left() + w * 0.7, frame.top() + h * 0.3), w * 0.09, w * 0.09);
  QPainterPath hill;
  hill.moveTo(frame.left() + w * 0.12, frame.bottom() - h * 0.15);
  hill.lineTo(frame.left() + w * 0.4, frame.top() + h * 0.42);
  hill.lineTo(frame.left() + w * 0.62, frame.bottom() - h * 0.32);
  hill.lineTo(frame.left() + w * 0.72, frame.bottom() - h * 0.42);
  hill.lineTo(frame.right() - w * 0.12, frame.bottom() - h * 0.15);
  hill.closeSubpath();
  p.drawPath(hill);
  p.restore();
}

}  // namespace zv
