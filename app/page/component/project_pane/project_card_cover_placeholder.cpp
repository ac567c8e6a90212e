/*
 * Fills an empty cover with translucent white and lets a callback draw a glyph over it;
 * paintCoverPhotoOutline draws such a glyph from a set of measurements.
 */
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

void paintCoverPhotoOutline(QPainter& p, const QRectF& area, const CoverPhotoOutline& glyph) {
  const double w = glyph.size.width(), h = glyph.size.height();
  // In an area of 200 by 100 at the origin, a frame of 40 by 30 starts at (80, 35).
  const QRectF icon(area.width() / 2.0 - w / 2, area.height() / 2.0 - h / 2, w, h);
  p.setPen(QPen(theme::white(0.25), 2));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(icon, 4, 4);
  p.drawEllipse(QPointF(icon.left() + glyph.sun.x(), icon.top() + glyph.sun.y()), glyph.sunRadius, glyph.sunRadius);
  QPolygonF hill;
  // An open line from the bottom left through the three turns to the bottom right. The ends are
  // inset from the bottom corners, while the turns count from the top left.
  hill << QPointF(icon.left() + glyph.hillInset, icon.bottom() - glyph.hillInset);
  for (const QPointF& turn : glyph.hillTurns) hill << QPointF(icon.left() + turn.x(), icon.top() + turn.y());
  hill << QPointF(icon.right() - glyph.hillInset, icon.bottom() - glyph.hillInset);
  p.drawPolyline(hill);
}

}  // namespace zv
