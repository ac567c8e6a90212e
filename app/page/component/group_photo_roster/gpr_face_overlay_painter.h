// Over the roster preview, in photo pixels: a rounded square around every
// face that has a seat or a name, coloured by whether a person photo is
// bound, and a dark label above it with the seat ("2-3") and the name.
// Sizes meant to look constant on screen are divided by the zoom.
#pragma once

#include <QList>
#include <QSizeF>
#include <optional>

#include "data/group_photo_roster/gpr_models.h"

class QPainter;

namespace zv {

struct GprFaceOverlayInput {
  QList<GprGroupFace> faces;  // placed or not
  bool matchColouring = false;  // the project has person photos
  double boxStroke = 2;         // the page passes 2 ÷ zoom clamped to 1..80
  double zoom = 1;              // 0 or less counts as 1
  QSizeF photoSize;
  std::optional<qint64> hoveredFaceId;
  bool rowLinesActive = false;
};

class GprFaceOverlayPainter {
 public:
  explicit GprFaceOverlayPainter(GprFaceOverlayInput input) : in_(std::move(input)) {}

  // Paints in photo pixels; the size given is ignored.
  void paint(QPainter& painter, QSizeF size) const;
  // The face list compares as the same list (shared data), the rest by value.
  bool shouldRepaint(const GprFaceOverlayPainter& old) const;

  const GprFaceOverlayInput& input() const { return in_; }

 private:
  GprFaceOverlayInput in_;
};

}  // namespace zv
