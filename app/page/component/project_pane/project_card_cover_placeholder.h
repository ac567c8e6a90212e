// The cover of a project card with nothing to show yet: a faint fill and
// the tool's photo glyph on it.
#pragma once

#include <QRectF>
#include <QWidget>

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

}  // namespace zv
