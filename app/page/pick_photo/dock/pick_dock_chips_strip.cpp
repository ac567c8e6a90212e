/*
 * Scrolls a row of chips sideways by placing the row widget at a negative x inside the strip.
 * Wheel turns and left-button drags both end in setOffset, which clamps the offset and moves the
 * row. Input on bare strip arrives through the strip's own handlers and input on a chip through
 * eventFilter, and both share one press and drag state. pressAt must run before dragTo, which
 * measures from the stored press.
 */
#include "page/pick_photo/dock/pick_dock_chips_strip.h"

#include "page/component/common/box_layouts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QChildEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace zv {

namespace {

// One notch of a wheel moves the chips this far.
constexpr int kChipsStripNotchPx = 60;

}  // namespace

PickDockChipsStrip::PickDockChipsStrip(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pickDockChips"));
  content_ = new QWidget(this);
  content_->setObjectName(QStringLiteral("pickDockChipsRow"));
  row_ = rowLayout(content_, {0, 0, 0, 0}, 5);
  // Must come before any chip is added, since the row's ChildAdded event is what puts the filter
  // on a chip.
  content_->installEventFilter(this);
}

// A row of 300 in a strip of 200 can move by 100; a row that fits cannot move.
int PickDockChipsStrip::maxOffset() const { return std::max(0, content_->sizeHint().width() - width()); }

void PickDockChipsStrip::setOffset(int offset) {
  offset = std::clamp(offset, 0, maxOffset());
  if (offset == offset_) return;
  offset_ = offset;
  placeContent();
}

QSize PickDockChipsStrip::sizeHint() const { return content_->sizeHint(); }

// Width 0 lets a layout make the strip narrower than its chips.
QSize PickDockChipsStrip::minimumSizeHint() const { return {0, content_->minimumSizeHint().height()}; }

void PickDockChipsStrip::placeContent() {
  // The room may have shrunk since the offset was set: at 80 with only 30 left, the row moves back
  // to 30.
  offset_ = std::clamp(offset_, 0, maxOffset());
  content_->setGeometry(-offset_, 0, std::max(width(), content_->sizeHint().width()), height());
}

bool PickDockChipsStrip::eventFilter(QObject* watched, QEvent* event) {
  if (watched == content_) {
    if (event->type() == QEvent::LayoutRequest) {
      updateGeometry();
      placeContent();
    } else if (event->type() == QEvent::ChildAdded) {
      // A drag that starts on a chip moves the row instead of clicking it.
      if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) child->installEventFilter(this);
    }
    return false;
  }
  auto* chip = qobject_cast<QAbstractButton*>(watched);
  if (!chip) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() == Qt::LeftButton) pressAt(e->globalPosition().toPoint());
      return false;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      // Until the drag distance is reached the chip gets its moves, so a slightly shaky click
      // still counts.
      if (!(e->buttons() & Qt::LeftButton) || !dragTo(e->globalPosition().toPoint())) return false;
      // Let go of the chip, so that the release does not click it.
      chip->setDown(false);
      return true;
    }
    case QEvent::MouseButtonRelease:
      pressed_ = false;
      dragging_ = false;
      return false;
    case QEvent::Wheel:
      // Taken here: a wheel event sent to a chip goes no further.
      return turnBy(static_cast<QWheelEvent*>(event));
    default:
      return false;
  }
}

void PickDockChipsStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeContent();
}

void PickDockChipsStrip::wheelEvent(QWheelEvent* event) { event->setAccepted(turnBy(event)); }

bool PickDockChipsStrip::turnBy(const QWheelEvent* event) {
  const QPoint pixels = event->pixelDelta();
  // Pixel deltas are used as they are; otherwise a notch of 120 becomes 60 pixels, and -120 raises
  // the offset by 60.
  const QPoint d = pixels.isNull() ? event->angleDelta() * kChipsStripNotchPx / 120 : pixels;
  const int before = offset_;
  // The larger axis wins, so a plain vertical wheel scrolls the row too.
  setOffset(offset_ - (std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y()));
  // At an end the wheel is left to the parent.
  return offset_ != before;
}

void PickDockChipsStrip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressAt(event->globalPosition().toPoint());
  event->accept();
}

void PickDockChipsStrip::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || !dragTo(event->globalPosition().toPoint())) {
    return QWidget::mouseMoveEvent(event);
  }
  event->accept();
}

void PickDockChipsStrip::mouseReleaseEvent(QMouseEvent* event) {
  pressed_ = false;
  dragging_ = false;
  QWidget::mouseReleaseEvent(event);
}

void PickDockChipsStrip::pressAt(QPoint global) {
  pressed_ = true;
  dragging_ = false;
  press_global_ = global;
  press_offset_ = offset_;
}

bool PickDockChipsStrip::dragTo(QPoint global) {
  if (!pressed_) return false;
  const int dx = global.x() - press_global_.x();
  if (!dragging_) {
    if (maxOffset() == 0 || std::abs(dx) < QApplication::startDragDistance()) return false;
    dragging_ = true;
  }
  // Counted from the press, not the last move: pressed at offset 40 and dragged 30 to the left
  // gives 70, and overshooting an end adds no drift.
  setOffset(press_offset_ - dx);
  return true;
}

}  // namespace zv

#include "moc_pick_dock_chips_strip.cpp"
