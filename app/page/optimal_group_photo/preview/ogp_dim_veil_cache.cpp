#include "page/optimal_group_photo/preview/ogp_dim_veil_cache.h"

#include "utils/ogp_face_geometry.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zv::ogp {

namespace {

bool dimVeilWholeNumber(double v) { return std::abs(v - std::round(v)) < 1e-6; }

}  // namespace

std::optional<QPoint> OgpDimVeilCache::reusableShift(const OgpClosedEyeDimOverlayPainter& dim, const QTransform& toDevice,
                                                     QRect view, double dpr) const {
  if (builds_ == 0 || veil_.isNull() || built_.shouldRepaint(dim) || dpr_ != dpr) return std::nullopt;
  if (toDevice.m11() != transform_.m11() || toDevice.m12() != transform_.m12() || toDevice.m21() != transform_.m21() ||
      toDevice.m22() != transform_.m22() || toDevice.type() > QTransform::TxScale)
    return std::nullopt;
  // Moved by whole device pixels, the picture is the same picture moved.
  const double dx = toDevice.dx() - transform_.dx();
  const double dy = toDevice.dy() - transform_.dy();
  if (!dimVeilWholeNumber(dx) || !dimVeilWholeNumber(dy) || !dimVeilWholeNumber(dx * dpr) || !dimVeilWholeNumber(dy * dpr))
    return std::nullopt;
  const QPoint shift(int(std::round(dx)), int(std::round(dy)));
  if (!area_.contains(view.translated(-shift))) return std::nullopt;
  return shift;
}

void OgpDimVeilCache::paint(QPainter& painter, const OgpClosedEyeDimOverlayPainter& dim, QSizeF size) {
  const double p = std::clamp(dim.dimProgress, 0.0, 1.0);
  if (!dim.highlightActive || p <= 0) {
    // Off: nothing to keep while the highlight is not shown.
    if (!dim.highlightActive) veil_ = QImage();
    return;
  }
  const QTransform toDevice = painter.worldTransform();
  const QRect image = toDevice.mapRect(ogpCalculateImageRect(dim.logicalSize, dim.previewSize)).toAlignedRect();
  QRect view = image;
  if (painter.hasClipping()) view &= toDevice.mapRect(painter.clipBoundingRect()).toAlignedRect();
  if (view.isEmpty()) return;
  const double dpr = painter.device() ? painter.device()->devicePixelRatio() : 1;
  OgpClosedEyeDimOverlayPainter full = dim;
  full.dimProgress = 1;
  std::optional<QPoint> shift = reusableShift(full, toDevice, view, dpr);
  if (!shift) {
    // Zoomed in, a margin around the view lets a pan reuse the picture.
    QRect area = image;
    if (painter.hasClipping()) {
      const int margin = std::max(128, std::max(view.width(), view.height()) / 4);
      area &= view.adjusted(-margin, -margin, margin, margin);
    }
    const QSize pixels = (QSizeF(area.size()) * dpr).toSize();
    if (veil_.size() != pixels) veil_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    veil_.setDevicePixelRatio(dpr);
    veil_.fill(Qt::transparent);
    QPainter into(&veil_);
    // Clipped as a frame of that area would be, so the same holes are left out.
    if (painter.hasClipping()) into.setClipRect(QRect(QPoint(0, 0), area.size()));
    into.setTransform(toDevice * QTransform::fromTranslate(-area.left(), -area.top()));
    full.paint(into, size);
    into.end();
    built_ = full;
    transform_ = toDevice;
    area_ = area;
    dpr_ = dpr;
    ++builds_;
    shift = QPoint(0, 0);
  }
  const QRect from = view.translated(-*shift).translated(-area_.topLeft());
  painter.save();
  painter.resetTransform();
  // Pixel for pixel: the plain blend, not the smoothing fetch.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.setOpacity(painter.opacity() * p);
  painter.drawImage(QPointF(view.topLeft()), veil_, QRectF(QPointF(from.topLeft()) * dpr, QSizeF(from.size()) * dpr));
  painter.restore();
}

}  // namespace zv::ogp
