#include "page/component/viewport/device_pixel_shapes.h"

#include <QPainter>

#include <cmath>

namespace zv {

namespace {

// The scale of a transform that only moves and scales alike in both
// directions (0 for any other and for none at all).
double devicePixelShapesUniformScale(const QTransform& t) {
  if (t.type() > QTransform::TxScale || t.isIdentity()) return 0;
  return t.m11() > 0 && t.m11() == t.m22() ? t.m11() : 0;
}

// Pen and brush as they look in device pixels under a transform of [scale].
void devicePixelShapesMapTools(QPainter& painter, const QTransform& t, double scale) {
  QPen pen = painter.pen();
  if (pen.style() != Qt::NoPen && !pen.isCosmetic()) {
    pen.setWidthF(pen.widthF() * scale);
    painter.setPen(pen);
  }
  QBrush brush = painter.brush();
  if (brush.style() != Qt::NoBrush && brush.style() != Qt::SolidPattern) {
    brush.setTransform(brush.transform() * t);
    painter.setBrush(brush);
  }
}

}  // namespace

void drawPathInDevicePixels(QPainter& painter, const QPainterPath& path) {
  const QTransform t = painter.combinedTransform();
  const double scale = devicePixelShapesUniformScale(t);
  if (scale <= 0) {
    painter.drawPath(path);
    return;
  }
  painter.save();
  devicePixelShapesMapTools(painter, t, scale);
  painter.resetTransform();
  painter.drawPath(t.map(path));
  painter.restore();
}

void drawRoundedRectInDevicePixels(QPainter& painter, const QRectF& rect, double radius) {
  const QTransform t = painter.combinedTransform();
  const double scale = devicePixelShapesUniformScale(t);
  if (scale <= 0) {
    painter.drawRoundedRect(rect, radius, radius);
    return;
  }
  painter.save();
  devicePixelShapesMapTools(painter, t, scale);
  painter.resetTransform();
  painter.drawRoundedRect(t.mapRect(rect), radius * scale, radius * scale);
  painter.restore();
}

}  // namespace zv
