#include "page/optimal_group_photo/preview/ogp_dimmed_photo.h"

#include "page/component/viewport/device_pixel_shapes.h"
#include "utils/ogp_face_geometry.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zv::ogp {

namespace {

// Whether every pixel of `image` is opaque; formats other than the 32-bit
// ones with alpha in the last byte count as not known to be.
bool ogpDimmedPhotoSourceOpaque(const QImage& image) {
  if (!image.hasAlphaChannel()) return true;
  switch (image.format()) {
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
      break;
    default:
      return false;
  }
  for (int y = 0; y < image.height(); ++y) {
    const uchar* row = image.constScanLine(y);
    for (int x = 0; x < image.width(); ++x) {
      // Alpha is the fourth byte of these formats in memory.
      if (row[4 * x + 3] != 255) return false;
    }
  }
  return true;
}

}  // namespace

bool OgpDimmedPhoto::paint(QPainter& painter, const QImage& preview, const QRectF& target,
                           const OgpClosedEyeDimOverlayPainter& dim) {
  if (!dim.highlightActive || preview.isNull()) {
    release();
    return false;
  }
  if (dim.dimProgress < 1 || target.isEmpty()) return false;
  const QRectF veil = ogpCalculateImageRect(dim.logicalSize, dim.previewSize);
  const auto near = [](double a, double b) { return std::abs(a - b) < 1e-6; };
  if (!near(veil.left(), target.left()) || !near(veil.top(), target.top()) || !near(veil.right(), target.right()) ||
      !near(veil.bottom(), target.bottom())) {
    return false;
  }
  const int alpha = qRound(255 * OgpClosedEyeDimOverlayPainter::kMaxDimAlpha);
  if (source_key_ != preview.cacheKey()) {
    source_key_ = preview.cacheKey();
    source_opaque_ = ogpDimmedPhotoSourceOpaque(preview);
    dimmed_ = QImage();
  }
  if (!source_opaque_) return false;
  if (dimmed_.isNull()) {
    dimmed_ = preview.copy();
    QPainter into(&dimmed_);
    into.fillRect(dimmed_.rect(), QColor(0, 0, 0, alpha));
    into.end();
    ++builds_;
  }
  painter.drawImage(target, dimmed_);
  // The holes show the preview itself; overlapping holes stay dimmed where
  // they overlap, as the veil's even-odd fill leaves them.
  const QRectF view = painter.hasClipping() ? painter.clipBoundingRect().adjusted(-2, -2, 2, 2) : QRectF();
  QPainterPath holes;
  holes.setFillRule(Qt::OddEvenFill);
  for (const OgpRoundedRect& hole : dim.holes()) {
    if (!view.isNull() && !view.intersects(hole.rect)) continue;
    holes.addRoundedRect(hole.rect, hole.radius, hole.radius);
  }
  if (holes.isEmpty()) return true;
  QBrush brush(preview);
  brush.setTransform(QTransform::fromTranslate(target.left(), target.top())
                         .scale(target.width() / preview.width(), target.height() / preview.height()));
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(brush);
  drawPathInDevicePixels(painter, holes);
  painter.restore();
  return true;
}

void OgpDimmedPhoto::release() {
  dimmed_ = QImage();
  source_key_ = 0;
}

}  // namespace zv::ogp
