/*
 * Paints the pick square at the top of a fixed-size widget and, when there is a hint, its text in
 * a strip below. Hover is read at paint time, and a left release hands its global position to the
 * callback.
 */
#include "page/component/controls/dashed_pick_tile.h"

#include "constants/theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace zv {

namespace {

constexpr int kPickSide = 198;

}  // namespace

DashedPickTile::DashedPickTile(const QString& objectName, const QString& hint, std::function<void(QPoint)> onPress,
                               QWidget* parent)
    : QWidget(parent), hint_(hint), on_press_(std::move(onPress)) {
  setObjectName(objectName);
  // 198 px high alone, 238 px with a hint; the paint code relies on these extra 40 px.
  setFixedSize(kPickSide, hint_.isEmpty() ? kPickSide : kPickSide + 40);
  setCursor(Qt::PointingHandCursor);
  // Brings a repaint on enter and leave, which the hover colours need.
  setAttribute(Qt::WA_Hover);
}

void DashedPickTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool hover = underMouse();
  // Inset by 1 px, half the pen's width, so the outline stays inside the widget.
  const QRectF box(1, 1, kPickSide - 2, kPickSide - 2);
  QPen pen(theme::white(hover ? 0.8 : 0.3), 2);
  pen.setDashPattern({4.0 / 2, 2.0 / 2});  // in pen widths: dashes 4, gaps 2
  p.setPen(pen);
  p.setBrush(theme::white(hover ? 0.1 : 0.05));
  p.drawRoundedRect(box, 4, 4);
  p.setPen(QPen(theme::white(0.8), 2));
  const QPointF c = box.center();
  p.drawLine(c - QPointF(12, 0), c + QPointF(12, 0));
  p.drawLine(c - QPointF(0, 12), c + QPointF(0, 12));
  if (!hint_.isEmpty()) {
    p.setPen(theme::kValueText);
    p.setFont(theme::font(12));
    // The text line runs from y = 218 to 238: a 20 px gap, then the last 20 px of the widget.
    p.drawText(QRectF(0, kPickSide + 20, width(), 20), Qt::AlignHCenter | Qt::AlignTop, hint_);
  }
}

void DashedPickTile::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && on_press_) on_press_(e->globalPosition().toPoint());
}

}  // namespace zv
