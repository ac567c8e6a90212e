#include "page/optimal_group_photo/preview/ogp_closed_eye_dim_painter.h"

#include "service/optimal_group_photo/ogp_face_mark_issue.h"
#include "utils/ogp_face_geometry.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace zv::ogp {

OgpRoundedRect ogpClosedEyeHighlightCutoutRRect(const QRectF& rect, double inset) {
  const double r = std::clamp(2 * inset, 2.0, 32.0);
  const QRectF shrunk = rect.adjusted(inset, inset, -inset, -inset);
  if (shrunk.width() > 0 && shrunk.height() > 0) return {shrunk, std::clamp(r - inset, 0.0, r)};
  return {rect, r};
}

QList<OgpRoundedRect> OgpClosedEyeDimOverlayPainter::holes() const {
  const QRectF image = ogpCalculateImageRect(logicalSize, previewSize);
  QList<OgpRoundedRect> out;
  for (const OgpFaceModel& face : faces) {
    if (!ogpFaceShownInIssueHighlight(face, replacedFaceIds)) continue;
    const QRectF square = ogpCalculateFaceRectFromBox(image, logicalSize, face.x, face.y, face.width, face.height);
    out << ogpClosedEyeHighlightCutoutRRect(square, 1.5 * baseStroke);
  }
  return out;
}

void OgpClosedEyeDimOverlayPainter::paint(QPainter& painter, QSizeF) const {
  if (!highlightActive) return;
  const double p = std::clamp(dimProgress, 0.0, 1.0);
  if (p <= 0) return;
  const QRectF image = ogpCalculateImageRect(logicalSize, previewSize);
  const QList<OgpRoundedRect> holes = this->holes();
  double largest = 0;
  for (const OgpRoundedRect& hole : holes) largest = std::max({largest, hole.rect.width(), hole.rect.height()});
  // Zoomed in, only the part in view is filled (the rest would be rasterised
  // and clipped away on every frame), with room for every hole that touches
  // the view to lie whole inside it; holes out of view are left out.
  QRectF area = image;
  QRectF view;
  if (painter.hasClipping()) {
    view = painter.clipBoundingRect().adjusted(-2, -2, 2, 2);
    area = image.intersected(view.adjusted(-largest, -largest, largest, largest));
  }
  if (area.isEmpty()) return;
  // In device pixels: plain rectangles away from the faces (a fast solid
  // fill), the antialiased even-odd path only in the boxes around them.
  // Boxes of overlapping holes merge, so overlaps fill as one path would.
  const QTransform toDevice = painter.worldTransform();
  const QRect outer = toDevice.mapRect(area).toAlignedRect();
  QList<QRect> boxes;
  QList<QList<OgpRoundedRect>> groups;
  for (const OgpRoundedRect& hole : holes) {
    if (!view.isNull() && !view.intersects(hole.rect)) continue;
    QRect box = toDevice.mapRect(hole.rect).toAlignedRect().adjusted(-1, -1, 1, 1).intersected(outer);
    if (box.isEmpty()) continue;
    QList<OgpRoundedRect> group{hole};
    for (int i = int(boxes.size()) - 1; i >= 0; --i) {
      if (!boxes[i].intersects(box)) continue;
      box = box.united(boxes.takeAt(i));
      group += groups.takeAt(i);
    }
    boxes << box;
    groups << group;
  }
  // Merging can make a box reach one it did not touch before.
  for (bool merged = true; merged;) {
    merged = false;
    for (int i = 0; i < boxes.size() && !merged; ++i) {
      for (int j = i + 1; j < boxes.size(); ++j) {
        if (!boxes[i].intersects(boxes[j])) continue;
        boxes[i] = boxes[i].united(boxes.takeAt(j));
        groups[i] += groups.takeAt(j);
        merged = true;
        break;
      }
    }
  }
  QRegion plain(outer);
  for (const QRect& box : boxes) plain -= box;
  const QColor fill(0, 0, 0, qRound(255 * kMaxDimAlpha * p));
  const double scale = std::sqrt(std::abs(toDevice.determinant()));
  painter.save();
  painter.resetTransform();
  painter.setPen(Qt::NoPen);
  for (const QRect& r : plain) painter.fillRect(r, fill);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(fill);
  for (int i = 0; i < boxes.size(); ++i) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(QRectF(boxes[i]).intersected(toDevice.mapRect(area)));
    for (const OgpRoundedRect& hole : groups[i]) {
      path.addRoundedRect(toDevice.mapRect(hole.rect), hole.radius * scale, hole.radius * scale);
    }
    painter.drawPath(path);
  }
  painter.restore();
}

bool OgpClosedEyeDimOverlayPainter::shouldRepaint(const OgpClosedEyeDimOverlayPainter& old) const {
  return !faces.isSharedWith(old.faces) || logicalSize != old.logicalSize || previewSize != old.previewSize ||
         highlightActive != old.highlightActive || dimProgress != old.dimProgress || baseStroke != old.baseStroke ||
         replacedFaceIds != old.replacedFaceIds;
}

}  // namespace zv::ogp
