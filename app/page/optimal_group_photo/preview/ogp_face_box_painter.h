// The face squares over the group-photo preview: a rounded square per face,
// coloured by its issue mark, drawn partly while the highlight's outline
// animation runs, with a small label above emphasised faces. All lengths are
// canvas pixels (preview content pixels); what must stay constant on screen
// is divided by the viewport scale.
#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>

#include <optional>

#include "data/optimal_group_photo/ogp_records.h"

class QPainter;
class QPen;

namespace zv::ogp {

// clamp(2 / scale, 1, 80): two screen pixels, never thinner than one canvas
// pixel nor thicker than 80. A scale that is not positive counts as 1.
double ogpFaceBoxBaseStroke(double viewportScale);

// Draws the leading `progress` (0..1) of each contour of `outline` with `pen`;
// nothing at 0 or below, the whole outline at 1 or above.
void ogpDrawPathStrokeProgress(QPainter& painter, const QPainterPath& outline, const QPen& pen, double progress);

// Where the label of a face square lands and how large it is, in canvas
// pixels; the painter and its tests share it.
struct OgpFaceLabelGeometry {
  double fontSize = 0;
  double paddingX = 0, paddingY = 0;
  double radius = 0;
  double borderWidth = 0;
  QRectF box;
};

// The label box of `text` above `square` on a canvas of `canvas` pixels:
// kept inside the canvas horizontally and never above its top edge.
OgpFaceLabelGeometry ogpFaceLabelGeometry(const QRectF& square, const QString& text, QSizeF canvas,
                                          double viewportScale, double slide);

// Draws the label (alpha = progress) above a face square.
void ogpDrawFaceLabelAboveBox(QPainter& painter, const QRectF& square, const QString& text, QSizeF canvas,
                              double viewportScale, double progress, double slide);

struct OgpFaceBoxStyle {
  QColor color;
  bool emphasised = false;
  std::optional<QString> label;
};

class OgpFaceBoxPainter {
 public:
  QList<OgpFaceModel> faces;
  QSizeF logicalSize;
  QSizeF previewSize;
  double baseStroke = 2;
  double viewportScale = 1;
  std::optional<qint64> hoveredFaceId;
  bool boxesShown = true;
  bool highlightActive = false;
  double strokeProgress = 1;
  double labelProgress = 1;
  QSet<qint64> replacedFaceIds;

  // The colour, emphasis and label of one face, or none when it is not drawn.
  std::optional<OgpFaceBoxStyle> styleFor(const OgpFaceModel& face) const;
  void paint(QPainter& painter, QSizeF size) const;
  bool shouldRepaint(const OgpFaceBoxPainter& old) const;
};

}  // namespace zv::ogp
