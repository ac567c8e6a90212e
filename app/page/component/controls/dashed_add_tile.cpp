/*
 * Paints a fixed 200 px square whose strengths depend on underMouse() at paint time, and reports a
 * left release to the callback in global coordinates.
 */
#include "page/component/controls/dashed_add_tile.h"

#include "constants/theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace zv {

DashedAddTile::DashedAddTile(std::function<void(const QPoint&)> onClick, QWidget* parent)
    : QWidget(parent), on_click_(std::move(onClick)) {
  setFixedSize(200, 200);
  setCursor(Qt::PointingHandCursor);
  // Makes Qt repaint on enter and leave; without it the hover colours could stay stale.
  setAttribute(Qt::WA_Hover);
}

void DashedAddTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(theme::white(underMouse() ? 0.5 : 0.25), 1.5, Qt::DashLine));
  p.setBrush(theme::white(underMouse() ? 0.08 : 0.03));
  // The 1.5 px pen reaches 0.75 px beyond its path, so the 1 px inset keeps the outline from being
  // clipped.
  p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
  const QPointF c = QRectF(rect()).center();
  p.setPen(QPen(theme::white(underMouse() ? 0.9 : 0.7), 2));
  p.drawLine(c - QPointF(16, 0), c + QPointF(16, 0));
  p.drawLine(c - QPointF(0, 16), c + QPointF(0, 16));
}

void DashedAddTile::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && on_click_) on_click_(event->globalPosition().toPoint());
}

}  // namespace zv
