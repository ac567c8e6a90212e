// The view transform a ZoomableViewport reports: content point p is shown at
// offset + p x scale.
#pragma once

#include <QMetaType>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace zv {

struct ZoomableViewportTransform {
  double scale = 1.0;
  QPointF offset;
  double fitScale = 1.0;
  QSizeF viewportSize;
  QSizeF contentSize;

  QRectF contentRectInViewport() const { return QRectF(offset, contentSize * scale); }
  QPointF toViewport(QPointF content) const { return offset + content * scale; }
  QPointF toContent(QPointF viewport) const { return (viewport - offset) / scale; }
};

// Same within 1e-4 in scale, half a unit in offset and 1e-5 in fit scale,
// with equal viewport and content sizes; false when either is missing.
bool nearEquals(const ZoomableViewportTransform* a, const ZoomableViewportTransform* b);

}  // namespace zv

Q_DECLARE_METATYPE(zv::ZoomableViewportTransform)
