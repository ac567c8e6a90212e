// Darkens the group-photo preview around the faces to fix while the issue
// highlight is on: black over the photo with a hole at each highlighted
// face (replaced or carrying an issue mark). Canvas pixels throughout.
#pragma once

#include <QList>
#include <QRectF>
#include <QSet>
#include <QSizeF>

#include "data/optimal_group_photo/ogp_records.h"

class QPainter;

namespace zv::ogp {

// A rounded rectangle: the rectangle and its corner radius.
struct OgpRoundedRect {
  QRectF rect;
  double radius = 0;
};

// The hole cut for one face: `rect` shrunk by `inset` on every side with
// radius clamp(r - inset, 0, r), r = clamp(2 * inset, 2, 32); when the shrunk
// rectangle is empty, `rect` itself with radius r.
OgpRoundedRect ogpClosedEyeHighlightCutoutRRect(const QRectF& rect, double inset);

class OgpClosedEyeDimOverlayPainter {
 public:
  static constexpr double kMaxDimAlpha = 0.74;

  QList<OgpFaceModel> faces;
  QSizeF logicalSize;
  QSizeF previewSize;
  double baseStroke = 2;
  bool highlightActive = false;
  double dimProgress = 0;
  QSet<qint64> replacedFaceIds;

  // The holes of the highlighted faces, in canvas pixels.
  QList<OgpRoundedRect> holes() const;
  void paint(QPainter& painter, QSizeF size) const;
  bool shouldRepaint(const OgpClosedEyeDimOverlayPainter& old) const;
};

}  // namespace zv::ogp
