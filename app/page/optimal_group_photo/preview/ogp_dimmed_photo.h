// The photo under a standing issue highlight drawn already dimmed: a copy
// of the preview darkened once as the veil darkens it, drawn in the photo's
// own pass, with the holes filled from the preview itself. Zoomed in, this
// saves blending a view-sized veil every frame. It holds only where the
// result is the same: an opaque preview filling the veil's rectangle, with
// nothing drawn over it before the veil.
#pragma once

#include <QImage>
#include <QRectF>

#include "page/optimal_group_photo/preview/ogp_closed_eye_dim_painter.h"

class QPainter;

namespace zv::ogp {

class OgpDimmedPhoto {
 public:
  // Draws `preview` over `target` as the photo under `dim`'s veil looks and
  // returns true; returns false, drawing nothing, when that would differ
  // (the dimming not at full strength, a preview that is not opaque or
  // that does not fill the veil's rectangle).
  bool paint(QPainter& painter, const QImage& preview, const QRectF& target, const OgpClosedEyeDimOverlayPainter& dim);
  // Lets the copy (as large as the preview) go.
  void release();
  // How often the dimmed copy was made (read by tests).
  int builds() const { return builds_; }

 private:
  qint64 source_key_ = 0;
  bool source_opaque_ = false;
  QImage dimmed_;
  int builds_ = 0;
};

}  // namespace zv::ogp
