#pragma once

// Drawing a grid or SVG jigsaw into an image at its output size: each photo
// cover-fitted into its slot, shifted by its pan (preview pixels turned into
// output pixels and kept within the photo's overhang), mirrored by its flips
// and clipped to the slot. Runs on any thread (QImage, QPainter, librsvg).

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

#include "data/jigsaw/jigsaw_template.h"

class QPainter;

namespace zv::jigsaw {

struct PhotoPlacement {
  QImage photo;
  ImageTransform transform;
  QPointF offset;  // preview pixels
};

// The pan offset limited to half the photo's overhang in a pw × ph preview slot.
QPointF limitedOffset(QPointF offset, QSizeF previewSlot, QSizeF photo);

// Draws the photo into `slot` (output pixels) as the common placement does;
// the caller has set the clip.
void drawPlacedPhoto(QPainter& p, const QRectF& slot, const QSizeF& previewSlot, const PhotoPlacement& photo);

// The two soft shadows a grid cell casts, `sigma` the shadow size.
void drawGridCellShadows(QPainter& p, const QRectF& cell, double sigma);

struct GridGeometry {
  double border = 0, gap = 0, cellWidth = 0, cellHeight = 0;
  QRectF cell(const GridCell& c) const;
};
// Border and gap are percent units of the shorter side × 0.1.
GridGeometry gridGeometry(const GridLayout& layout, QSizeF canvas, double borderWidth, double spacing);

struct GridRenderInput {
  GridLayout layout;
  QSize size;
  QSizeF previewSize;
  double borderWidth = 0, spacing = 0, shadowBlur = 0;
  QColor background = Qt::white;
  QList<std::optional<PhotoPlacement>> photos;  // by photo index
};
QImage renderGridJigsaw(const GridRenderInput& in);

struct SvgRenderInput {
  QList<SvgPhotoSlot> photoSlots;
  QSize size;
  QSizeF canvas;  // the slots' units (the jigsaw's own size)
  QSizeF previewSize;
  QColor background = Qt::white;
  QString artwork;  // SVG text without its slot elements; empty: none
  QList<std::optional<PhotoPlacement>> photos;  // by slot position
};
// Throws std::runtime_error naming why artwork that was given cannot be drawn.
QImage renderSvgJigsaw(const SvgRenderInput& in);

// The SVG text with every element whose id begins with "slot-" removed, and
// the count removed; none for text that is not XML.
std::optional<std::pair<QString, int>> removeSlotElements(const QString& svgText);

}  // namespace zv::jigsaw
