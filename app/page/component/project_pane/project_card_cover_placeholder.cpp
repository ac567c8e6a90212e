#include "page/component/project_pane/project_card_cover_placeholder.h"

#include <QPainter>

#include <utility>

#include "constants/theme.h"

namespace zv {

ProjectCardCoverPlaceholder::ProjectCardCoverPlaceholder(double fillOpacity, Glyph glyph, QWidget* parent)
    : QWidget(parent), fill_opacity_(fillOpacity), glyph_(std::move(glyph)) {}

void ProjectCardCoverPlaceholder::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), theme::white(fill_opacity_));
  if (glyph_) glyph_(p, QRectF(rect()));
}

}  // namespace zv
