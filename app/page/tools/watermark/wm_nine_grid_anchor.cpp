/*
 * Draws a 3 x 3 grid and reports a left click on a cell through a callback. Cells are numbered 0
 * to 8 row by row, and both painting and hit-testing take their places from cellRect, so they
 * agree. A click doesn't move the highlight by itself; that happens in setSelectedCell.
 */
#include "page/tools/watermark/wm_nine_grid_anchor.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace zv {

namespace {
constexpr double kWmAnchorSide = 85;
constexpr double kWmAnchorGap = 2;
}  // namespace

WmNineGridAnchor::WmNineGridAnchor(std::function<void(int)> onPick, QWidget* parent)
    : QWidget(parent), onPick_(std::move(onPick)) {
  setObjectName(QStringLiteral("wmNineGrid"));
  setFixedSize(int(kWmAnchorSide), int(kWmAnchorSide));
  // Without tracking, moves would arrive only with a button held and hovering would show nothing.
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
}

void WmNineGridAnchor::setSelectedCell(int cell) {
  selected_ = std::clamp(cell, 0, 8);
  update();
}

QRectF WmNineGridAnchor::cellRect(int cell) const {
  // The side is (85 - 2 * 2) / 3 = 27, so columns start at 0, 29 and 58; cell 5 is column 2, row
  // 1, at (58, 29).
  const double side = (kWmAnchorSide - 2 * kWmAnchorGap) / 3;
  return {(cell % 3) * (side + kWmAnchorGap), (cell / 3) * (side + kWmAnchorGap), side, side};
}

int WmNineGridAnchor::cellAt(QPointF point) const {
  for (int i = 0; i < 9; ++i)
    if (cellRect(i).contains(point)) return i;
  return -1;
}

void WmNineGridAnchor::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 9; ++i) {
    const QRectF r = cellRect(i);
    p.setPen(Qt::NoPen);
    p.setBrush(i == selected_ ? QColor(255, 255, 255, 200) : QColor(255, 255, 255, 40));
    p.drawRoundedRect(r, 3, 3);
    if (i == hovered_) {
      p.setPen(QPen(QColor(0x00, 0xE6, 0x4B), 1.5));
      p.setBrush(Qt::NoBrush);
      // Inset by half the pen's width, so the frame stays inside its cell.
      p.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
    }
  }
}

void WmNineGridAnchor::mouseMoveEvent(QMouseEvent* event) {
  const int cell = cellAt(event->position());
  if (cell == hovered_) return;
  hovered_ = cell;
  update();
}

void WmNineGridAnchor::mousePressEvent(QMouseEvent* event) {
  const int cell = cellAt(event->position());
  if (event->button() == Qt::LeftButton && cell >= 0 && enabled_ && onPick_) onPick_(cell);
}

void WmNineGridAnchor::leaveEvent(QEvent*) {
  hovered_ = -1;
  update();
}

}  // namespace zv
