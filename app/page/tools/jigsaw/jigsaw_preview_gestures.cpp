// The preview's gestures: select, pan a photo in its slot, drag it onto
// another slot, fill an empty slot, hand mode and the wheel's zoom steps.
#include "page/tools/jigsaw/jigsaw_preview.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

namespace zv::jigsaw {

// Only notes what was pressed; moving and releasing decide what it becomes. The position is kept
// twice: pressPos_ for the click threshold, lastPos_ for the step between two moves.
void JigsawPreview::mousePressEvent(QMouseEvent* event) {
  if (!c_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressPos_ = lastPos_ = event->position();
  panning_ = false;
  pressSlot_ = -1;
  if (c_->handsFreeMode) {
    press_ = Press::canvas;
    return;
  }
  const Scene s = scene();
  const int i = slotAt(s, event->position());
  if (i < 0) {
    press_ = Press::none;
    return;
  }
  pressSlot_ = i;
  // An empty place in the long strip counts as background, so releasing there clears the selection
  // instead of opening the picker.
  press_ = s.places[i].filled ? Press::slot : s.kind == Kind::longImage ? Press::none : Press::emptySlot;
}

void JigsawPreview::mouseMoveEvent(QMouseEvent* event) {
  if (!c_) return;
  const QPointF pos = event->position();
  const QPointF delta = pos - lastPos_;
  lastPos_ = pos;
  if (!(event->buttons() & Qt::LeftButton)) {
    if (!c_->handsFreeMode) {
      const Scene s = scene();
      const int i = slotAt(s, pos);
      const bool clickable = i >= 0 && (s.places[i].filled || s.kind != Kind::longImage);
      setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    return;
  }
  if (press_ == Press::canvas) {
    c_->updateDragOffset(delta);
    return;
  }
  if (press_ != Press::slot) return;
  const Scene s = scene();
  // The scene is laid out anew for each move, so the index from the press may no longer exist.
  if (pressSlot_ < 0 || pressSlot_ >= s.places.size()) return;
  const Slot& slot = s.places[pressSlot_];
  if (!panning_) {
    // Below the system's drag distance the press is still a click. The movement up to that point
    // is not applied, so the photo does not jump when panning starts.
    if ((pos - pressPos_).manhattanLength() < QApplication::startDragDistance()) return;
    panning_ = true;
    c_->changeIndex(slot.photo);
    c_->updateDragMousePosition(event->globalPosition());
    // Photos in the strip are not panned; dragging one means moving it from the start.
    if (s.kind == Kind::longImage) c_->startDragSwap(slot.photo);
    return;
  }
  c_->updateDragMousePosition(event->globalPosition());
  // Once a swap has begun it lasts until release, even when the pointer returns to its own slot.
  if (c_->dragSourceIndex) {
    c_->updateHoveredCellIndex(hoverTargetAt(pos));
    return;
  }
  const QPointF local = pos - s.canvas.topLeft();
  const QRectF& r = slot.rect;
  // An SVG slot is left at its outline, other kinds at their rectangle, whose edges still count as
  // inside.
  const bool inside = s.kind == Kind::svg ? slot.shape.contains(local)
                                          : r.left() <= local.x() && local.x() <= r.right() && r.top() <= local.y() &&
                                                local.y() <= r.bottom();
  if (!inside) {
    c_->startDragSwap(slot.photo);
    c_->updateHoveredCellIndex(hoverTargetAt(pos));
    return;
  }
  const int i = slot.photo;
  while (c_->imageCellOffsets.size() <= i) c_->imageCellOffsets.append(QPointF());
  const QPointF max = jigsawMaxOffset(c_->photoSizes.value(i), r.size());
  // The limit keeps the photo covering its slot. The offset list may be shorter than the photo
  // list, hence the padding above.
  c_->imageCellOffsets[i] = clampJigsawOffset(c_->imageCellOffsets[i] + delta, max);
  c_->notifyChanged();
}

void JigsawPreview::mouseReleaseEvent(QMouseEvent* event) {
  if (!c_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  const Press press = press_;
  // The gesture is cleared before anything is acted on, as the picker below may keep this call
  // open for a while.
  press_ = Press::none;
  const bool moved = panning_;
  panning_ = false;
  const Scene s = scene();
  if (press == Press::slot) {
    if (moved) c_->endDragSwap();
    else if (pressSlot_ >= 0 && pressSlot_ < s.places.size()) c_->changeIndex(s.places[pressSlot_].photo);
  } else if (press == Press::emptySlot && (event->position() - pressPos_).manhattanLength() < QApplication::startDragDistance()) {
    pickInto([this](const QString& file) {
      if (c_) c_->addPhoto(file);
    });
  } else if (press == Press::none && c_->currentIndex != -1) {
    c_->changeIndex(-1);
  }
  if (c_ && c_->dragSourceIndex) c_->endDragSwap();
}

void JigsawPreview::mouseDoubleClickEvent(QMouseEvent* event) {
  if (c_ && c_->handsFreeMode && event->button() == Qt::LeftButton) {
    c_->resetDragOffset();
    return;
  }
  // Qt sends this event in place of the second press, so it has to start a gesture as a press
  // does.
  mousePressEvent(event);
}

void JigsawPreview::wheelEvent(QWheelEvent* event) {
  if (!c_) return;
  // Wheel up is positive in Qt and is turned round here, since wheelZoomStep() reads a negative
  // delta as zooming in. Devices without an angle step fall back to pixels.
  double delta = -event->angleDelta().y();
  if (delta == 0) delta = -event->pixelDelta().y();
  const auto step = wheelZoomStep(c_->scale, delta);
  if (step) c_->changeScale(QString::number(*step) + QLatin1Char('%'));
  event->accept();
}
}  // namespace zv::jigsaw
