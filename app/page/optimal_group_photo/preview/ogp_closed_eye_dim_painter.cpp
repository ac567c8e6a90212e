#include "page/optimal_group_photo/preview/ogp_closed_eye_dim_painter.h"

#include "service/optimal_group_photo/ogp_face_mark_issue.h"
#include "utils/ogp_face_geometry.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace zv::ogp {

OgpRoundedRect ogpClosedEyeHighlightCutoutRRect(const QRectF& rect, double inset) {
  const double r = std::clamp(2 * inset, 2.0, 32.0);
  const QRectF shrunk = rect.adjusted(inset, inset, -inset, -inset);
  if (shrunk.width() > 0 && shrunk.height() > 0) return {shrunk, std::clamp(r - inset, 0.0, r)};
  return {rect, r};
}

void OgpClosedEyeDimOverlayPainter::paint(QPainter& painter, QSizeF) const {
  if (!highlightActive) return;
  const double p = std::clamp(dimProgress, 0.0, 1.0);
  if (p <= 0) return;
  const QRectF image = ogpCalculateImageRect(logicalSize, previewSize);
  // Zoomed in, only the part in view is filled: the rest would be
  // rasterised and clipped away on every frame.
  const QRectF area = painter.hasClipping() ? image.intersected(painter.clipBoundingRect().adjusted(-2, -2, 2, 2)) : image;
  if (area.isEmpty()) return;
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  path.addRect(area);
  for (const OgpFaceModel& face : faces) {
    if (!ogpFaceShownInIssueHighlight(face, replacedFaceIds)) continue;
    const QRectF square = ogpCalculateFaceRectFromBox(image, logicalSize, face.x, face.y, face.width, face.height);
    const OgpRoundedRect hole = ogpClosedEyeHighlightCutoutRRect(square, 1.5 * baseStroke);
    // A hole reaching past the filled part would light up what lies outside it.
    if (!area.contains(hole.rect)) {
      if (!area.intersects(hole.rect)) continue;
      QPainterPath cut;
      cut.addRoundedRect(hole.rect, hole.radius, hole.radius);
      QPainterPath inside;
      inside.addRect(area);
      path.addPath(cut.intersected(inside));
      continue;
    }
    path.addRoundedRect(hole.rect, hole.radius, hole.radius);
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, qRound(255 * kMaxDimAlpha * p)));
  painter.drawPath(path);
  painter.restore();
}

bool OgpClosedEyeDimOverlayPainter::shouldRepaint(const OgpClosedEyeDimOverlayPainter& old) const {
  return !faces.isSharedWith(old.faces) || logicalSize != old.logicalSize || previewSize != old.previewSize ||
         highlightActive != old.highlightActive || dimProgress != old.dimProgress || baseStroke != old.baseStroke ||
         replacedFaceIds != old.replacedFaceIds;
}

}  // namespace zv::ogp
