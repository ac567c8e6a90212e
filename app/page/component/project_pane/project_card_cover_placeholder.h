// The cover of a project card with nothing to show yet: a faint fill and
// the tool's photo glyph on it.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <array>
#include <functional>

class QPainter;

namespace zv {

class ProjectCardCoverPlaceholder : public QWidget {
 public:
  // Paints the glyph into [area], the whole placeholder, with antialiasing on.
  using Glyph = std::function<void(QPainter& p, const QRectF& area)>;
  // White at [fillOpacity] under [glyph].
  ProjectCardCoverPlaceholder(double fillOpacity, Glyph glyph, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double fill_opacity_;
  Glyph glyph_;
};

// An outlined photo glyph: a frame of [size] with corners of 4, a sun and a
// hill line; places in pixels from the frame's top-left corner.
struct CoverPhotoOutline {
  QSizeF size;
  QPointF sun;
  double sunRadius = 0;
  // Of the hill's two ends from the frame's bottom corners.
  double hillInset = 0;
  std::array<QPointF, 3> hillTurns;
};

// Draws [glyph] centred in [area], in white at 25 % and 2 wide.
void paintCoverPhotoOutline(QPainter& p, const QRectF& area, const CoverPhotoOutline& glyph);

}  // namespace zv
