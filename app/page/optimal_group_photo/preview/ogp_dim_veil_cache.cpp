/*
 * Lays the issue highlight's dimming over a frame from a stored picture. The paint call works out
 * the visible device rectangle, checks whether the stored picture still fits it and, if not, has
 * the dim painter fill it again at full strength. The values compared are stored right after each
 * fill, so they describe the picture in veil_.
 */
#include "page/optimal_group_photo/preview/ogp_dim_veil_cache.h"

#include "utils/ogp_face_geometry.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

namespace zv::ogp {

bool OgpDimVeilCache::matches(const OgpClosedEyeDimOverlayPainter& dim, const QTransform& toDevice, QRect area,
                              double dpr) const {
  return builds_ > 0 && !veil_.isNull() && !built_.shouldRepaint(dim) && transform_ == toDevice && area_ == area && dpr_ == dpr;
}

void OgpDimVeilCache::paint(QPainter& painter, const OgpClosedEyeDimOverlayPainter& dim, QSizeF size) {
  const double p = std::clamp(dim.dimProgress, 0.0, 1.0);
  // With the highlight on but progress at 0, the picture is kept for later frames.
  if (!dim.highlightActive || p <= 0) {
    // Off: nothing to keep while the highlight is not shown.
    if (!dim.highlightActive) veil_ = QImage();
    return;
  }
  const QTransform toDevice = painter.worldTransform();
  QRect area = toDevice.mapRect(ogpCalculateImageRect(dim.logicalSize, dim.previewSize)).toAlignedRect();
  const QRectF clip = painter.hasClipping() ? painter.clipBoundingRect() : QRectF();
  if (painter.hasClipping()) area &= toDevice.mapRect(clip).toAlignedRect();
  if (area.isEmpty()) return;
  const double dpr = painter.device() ? painter.device()->devicePixelRatio() : 1;
  // Progress is fixed at 1 in the copy that is compared and stored, so an animation step alone
  // causes no rebuild.
  OgpClosedEyeDimOverlayPainter full = dim;
  full.dimProgress = 1;
  if (!matches(full, toDevice, area, dpr)) {
    const QSize pixels = (QSizeF(area.size()) * dpr).toSize();
    if (veil_.size() != pixels) veil_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    veil_.setDevicePixelRatio(dpr);
    veil_.fill(Qt::transparent);
    QPainter into(&veil_);
    // Moves the area's corner to the image's origin: with an area starting at (100, 50), device
    // point (120, 80) lands at (20, 30).
    into.setTransform(toDevice * QTransform::fromTranslate(-area.left(), -area.top()));
    // The same clip as the frame's, so the same holes are left out.
    if (!clip.isNull()) into.setClipRect(clip);
    full.paint(into, size);
    into.end();
    built_ = full;
    transform_ = toDevice;
    area_ = area;
    dpr_ = dpr;
    ++builds_;
  }
  painter.save();
  painter.resetTransform();
  // Keeps the painter's own opacity in play: 0.5 with progress 0.4 gives 0.2.
  painter.setOpacity(painter.opacity() * p);
  painter.drawImage(area.topLeft(), veil_);
  painter.restore();
}

}  // namespace zv::ogp
