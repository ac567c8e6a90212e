// Over the roster preview, in photo pixels: one coloured polyline per grid
// row through the centres of its faces, left to right, so the inferred rows
// can be checked at a glance; progress grows the lines from the left.
#pragma once

#include <QColor>
#include <QList>
#include <QSizeF>

#include "data/group_photo_roster/gpr_models.h"

class QPainter;

namespace zv {

// The colour of the row at position `index` (ascending row numbers, from 0).
QColor gprRowLineColour(int index);

class GprRowConnectLinesPainter {
 public:
  // lineWidth: the page passes 10 ÷ zoom clamped to 6..24; progress 0..1.
  GprRowConnectLinesPainter(QList<GprGroupFace> faces, QSizeF photoSize, double lineWidth, double progress)
      : faces_(std::move(faces)), photo_size_(photoSize), line_width_(lineWidth), progress_(progress) {}

  // Paints in photo pixels; the size given is ignored.
  void paint(QPainter& painter, QSizeF size) const;
  bool shouldRepaint(const GprRowConnectLinesPainter& old) const;

 private:
  QList<GprGroupFace> faces_;
  QSizeF photo_size_;
  double line_width_;
  double progress_;
};

}  // namespace zv
