/*
 * Draws three equal cells in a row and reports a left press on one through a callback. Painting
 * and hit testing both go through cellRect, so what is drawn and what reacts cannot drift apart. A
 * press leaves selected_ as it was, so the highlight does not move by the click itself.
 */
#include "page/component/controls/flat_triple_switch.h"

#include <QMouseEvent>
#include <QPainter>

#include "constants/theme.h"

namespace zv {

namespace {
constexpr int kCellW = 56, kCellH = 30, kGap = 2;
}

FlatTripleSwitch::FlatTripleSwitch(const QStringList& labels, std::function<void(int)> onSelect, int selectedIndex,
                                   bool enabled, bool expand, QWidget* parent)
    : QWidget(parent), labels_(labels), onSelect_(std::move(onSelect)), selected_(selectedIndex), enabled_(enabled),
      expand_(expand) {
  // Without tracking, Qt sends move events only while a button is held, and hover would not show.
  setMouseTracking(enabled);
  setFixedHeight(kCellH);
  if (expand) setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  else setFixedWidth(3 * kCellW + 2 * kGap);
  if (enabled) setCursor(Qt::PointingHandCursor);
}

QSize FlatTripleSwitch::sizeHint() const { return QSize(3 * kCellW + 2 * kGap, kCellH); }

// Rounding each cell separately can widen a gap: at width 200, w is 65.33, the cells start at 0,
// 67 and 135, each 65 wide, leaving gaps of 2 and 3.
QRect FlatTripleSwitch::cellRect(int i) const {
  const double w = expand_ ? (width() - 2.0 * kGap) / 3.0 : kCellW;
  return QRect(qRound(i * (w + kGap)), 0, qRound(w), kCellH);
}

int FlatTripleSwitch::cellAt(QPoint pos) const {
  for (int i = 0; i < 3; ++i)
    if (cellRect(i).contains(pos)) return i;
  // The gaps belong to no cell, so hover clears and presses do nothing there.
  return -1;
}

void FlatTripleSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!enabled_) p.setOpacity(0.42);
  for (int i = 0; i < 3; ++i) {
    const QRect r = cellRect(i);
    const bool sel = i == selected_;
    const QColor bg = sel ? QColor(0x4A, 0x4A, 0x4C) : theme::white(i == hovered_ ? 0.08 : 0.04);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(r, 4, 4);
    p.setFont(theme::font(12, sel ? 500 : 400));
    p.setPen(theme::white(sel ? 0.95 : 0.72));
    // value() gives an empty string when fewer than three labels were passed.
    p.drawText(r, Qt::AlignCenter, labels_.value(i));
  }
}

void FlatTripleSwitch::mouseMoveEvent(QMouseEvent* event) {
  if (!enabled_) return;
  const int h = cellAt(event->position().toPoint());
  if (h != hovered_) {
    hovered_ = h;
    update();
  }
}

void FlatTripleSwitch::leaveEvent(QEvent*) {
  hovered_ = -1;
  update();
}

void FlatTripleSwitch::mousePressEvent(QMouseEvent* event) {
  if (!enabled_ || event->button() != Qt::LeftButton) return;
  const int i = cellAt(event->position().toPoint());
  // Pressing the selected cell reports it again.
  if (i >= 0 && onSelect_) onSelect_(i);
}

}  // namespace zv

#include "moc_flat_triple_switch.cpp"
