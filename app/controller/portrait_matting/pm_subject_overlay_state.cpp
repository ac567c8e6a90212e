/*
 * Turns pointer positions in viewport pixels into layout changes, pans and deselection, reported
 * through callbacks while the stored inputs stay untouched. A press chooses the path: a corner or
 * the box starts a drag mode, anything else is remembered as an outside press. Later moves follow
 * that path until release or cancel clears it. The tap target at the end is independent and shares
 * only the slop distance.
 */
#include "controller/portrait_matting/pm_subject_overlay_state.h"

#include <QLineF>

namespace zv {

QRectF PmSubjectOverlayState::boundsInContent() const {
  // The layout works on the uncropped content, so the crop's origin is subtracted: a left edge at
  // 120 with the origin at 50 becomes 70.
  const QRectF b = inputs_.layout.opaqueBoundsInContent(inputs_.opaqueBoundsNorm, inputs_.contentSize.width(),
                                                        inputs_.contentSize.height());
  return b.translated(-inputs_.contentOrigin);
}

std::optional<QRectF> PmSubjectOverlayState::box() const {
  if (!inputs_.transform) return std::nullopt;
  return contentRectToViewport(boundsInContent(), *inputs_.transform);
}

bool PmSubjectOverlayState::press(QPointF point) {
  if (mode_ != Mode::none) return false;
  const std::optional<QRectF> b = box();
  if (!b) return false;
  last_point_ = point;
  // Corners are tested before the box because a handle reaches into it; the other order would turn
  // such presses into moves.
  if (const std::optional<int> c = hitTestCornerHandle(point, *b)) {
    outside_press_.reset();
    mode_ = Mode::scaleCorner;
    corner_ = c;
    drag_start_ = point;
    start_layout_ = inputs_.layout;
    // Kept in content units, so each move can map it with the transform of that moment.
    anchor_ = boundsInContent().center();
    if (callbacks_.dragActiveChanged) callbacks_.dragActiveChanged(true);
    return true;
  }
  // Left and top edges count, right and bottom do not.
  if (point.x() >= b->left() && point.x() < b->right() && point.y() >= b->top() && point.y() < b->bottom()) {
    outside_press_.reset();
    mode_ = Mode::move;
    drag_start_ = point;
    start_layout_ = inputs_.layout;
    if (callbacks_.dragActiveChanged) callbacks_.dragActiveChanged(true);
    return true;
  }
  // The mode stays none here, so an outside press never reports an active drag.
  outside_press_ = point;
  outside_moved_ = false;
  return true;
}

void PmSubjectOverlayState::move(QPointF point) {
  const QPointF delta = point - last_point_;
  last_point_ = point;
  if (mode_ == Mode::move && inputs_.transform && inputs_.transform->scale > 0) {
    PortraitMattingSubjectLayout next = start_layout_;
    // Total travel is added to the layout at press, so steps cannot accumulate error. At scale 2,
    // 20 pixels of travel shift the offset by 10.
    next.offset = start_layout_.offset + (point - drag_start_) / inputs_.transform->scale;
    if (callbacks_.layoutChanged) callbacks_.layoutChanged(next);
    return;
  }
  if (mode_ == Mode::scaleCorner && inputs_.transform) {
    const QPointF anchor = anchor_ * inputs_.transform->scale + inputs_.transform->translation;
    const double scale = scaleFromCornerDrag(anchor, point, drag_start_, start_layout_.scale);
    if (callbacks_.layoutChanged) callbacks_.layoutChanged(layoutAfterScale(start_layout_, scale));
    return;
  }
  if (!outside_press_) return;
  // Once set, the flag stays until the gesture ends, so returning to the start is no longer a tap.
  if (!outside_moved_ && QLineF(point, *outside_press_).length() > kTapSlop) outside_moved_ = true;
  if (outside_moved_ && !delta.isNull() && callbacks_.panDelta) callbacks_.panDelta(delta);
}

void PmSubjectOverlayState::endDrag() {
  mode_ = Mode::none;
  corner_.reset();
  if (callbacks_.dragActiveChanged) callbacks_.dragActiveChanged(false);
}

void PmSubjectOverlayState::release(QPointF point) {
  if (mode_ != Mode::none) {
    endDrag();
    return;
  }
  // The release point is measured too, since the pointer may have travelled without a move being
  // delivered.
  if (outside_press_ && !outside_moved_ && QLineF(point, *outside_press_).length() <= kTapSlop &&
      callbacks_.selectionChanged) {
    callbacks_.selectionChanged(false);
  }
  outside_press_.reset();
  outside_moved_ = false;
}

void PmSubjectOverlayState::cancel() {
  if (mode_ != Mode::none) endDrag();
  outside_press_.reset();
  outside_moved_ = false;
}

void PmSubjectTapTarget::press(bool onPerson, QPointF point) {
  press_ = point;
  still_tap_ = onPerson;
}

void PmSubjectTapTarget::move(QPointF point) {
  if (press_ && QLineF(point, *press_).length() > PmSubjectOverlayState::kTapSlop) still_tap_ = false;
}

bool PmSubjectTapTarget::release(bool onPerson, QPointF point) {
  // The press must exist before it is dereferenced, and both ends of the click must be on the
  // person.
  const bool tap = press_ && still_tap_ && onPerson && QLineF(point, *press_).length() <= PmSubjectOverlayState::kTapSlop;
  press_.reset();
  return tap;
}

}  // namespace zv
