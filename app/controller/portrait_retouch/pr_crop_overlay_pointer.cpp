/*
 * Maps pointer positions on the crop overlay to a handle, a cursor and a new crop. Hovering
 * records the handle under the pointer; panStart fixes the active handle, start point and start
 * crop, and panUpdate then returns a changed copy of the current crop, leaving it to the caller to
 * apply. Until panEnd clears the active handle, it overrides the hover state for the cursor.
 */
#include "controller/portrait_retouch/pr_crop_overlay_pointer.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

// An edge's new place between its bounds; bounds that cross (a rectangle
// narrower than the minimum size, set elsewhere) leave the edge where it is,
// so that no edge passes the opposite one.
double edge(double wanted, double lo, double hi, double current) {
  // Must come first: std::clamp is undefined when the lower bound exceeds the upper.
  if (lo > hi) return current;
  return std::clamp(wanted, lo, hi);
}

bool movesLeft(CropDragHandle h) {
  return h == CropDragHandle::topLeft || h == CropDragHandle::bottomLeft || h == CropDragHandle::left;
}
bool movesRight(CropDragHandle h) {
  return h == CropDragHandle::topRight || h == CropDragHandle::bottomRight || h == CropDragHandle::right;
}
bool movesTop(CropDragHandle h) {
  return h == CropDragHandle::topLeft || h == CropDragHandle::topRight || h == CropDragHandle::top;
}
bool movesBottom(CropDragHandle h) {
  return h == CropDragHandle::bottomLeft || h == CropDragHandle::bottomRight || h == CropDragHandle::bottom;
}

}  // namespace

Qt::CursorShape cropHandleCursor(CropDragHandle handle) {
  switch (handle) {
    case CropDragHandle::none:
      return Qt::ArrowCursor;
    case CropDragHandle::topLeft:
    case CropDragHandle::bottomRight:
      return Qt::SizeFDiagCursor;
    case CropDragHandle::topRight:
    case CropDragHandle::bottomLeft:
      return Qt::SizeBDiagCursor;
    case CropDragHandle::top:
    case CropDragHandle::bottom:
      return Qt::SizeVerCursor;
    case CropDragHandle::left:
    case CropDragHandle::right:
      return Qt::SizeHorCursor;
    case CropDragHandle::inside:
      return Qt::SizeAllCursor;
    // The system pointer is hidden for rotation; rotateCursorAt returns the position in that case.
    case CropDragHandle::rotate:
      return Qt::BlankCursor;
  }
  return Qt::ArrowCursor;
}

QRectF cropScreenRect(const QRectF& image, const PrCropTransform& crop) {
  const double w = image.width();
  const double h = image.height();
  // Fractions scale with the image: left 0.25 on an image starting at 100 and 400 wide lands at
  // 200.
  return QRectF(QPointF(image.left() + crop.left * w, image.top() + crop.top * h),
                QPointF(image.left() + crop.right * w, image.top() + crop.bottom * h));
}

CropDragHandle cropHitTest(const QRectF& r, QPointF p) {
  const double g = kCropGripDistance;
  const double l = r.left(), t = r.top(), rr = r.right(), b = r.bottom();
  auto near = [&](double x, double y) { return QLineF(p, QPointF(x, y)).length() < g; };
  // Corners win over sides, and on a box so small that their reaches overlap, the earlier test
  // wins.
  if (near(l, t)) return CropDragHandle::topLeft;
  if (near(rr, t)) return CropDragHandle::topRight;
  if (near(l, b)) return CropDragHandle::bottomLeft;
  if (near(rr, b)) return CropDragHandle::bottomRight;
  // Sides begin beyond the corners' reach, so a box no wider than two grip distances has no top or
  // bottom handle.
  const bool alongX = l + g < p.x() && p.x() < rr - g;
  const bool alongY = t + g < p.y() && p.y() < b - g;
  if (std::abs(p.y() - t) < g && alongX) return CropDragHandle::top;
  if (std::abs(p.y() - b) < g && alongX) return CropDragHandle::bottom;
  if (std::abs(p.x() - l) < g && alongY) return CropDragHandle::left;
  if (std::abs(p.x() - rr) < g && alongY) return CropDragHandle::right;
  if (l <= p.x() && p.x() < rr && t <= p.y() && p.y() < b) return CropDragHandle::inside;
  // Every remaining point rotates, so the result is never none and a pan can start anywhere.
  return CropDragHandle::rotate;
}

Qt::CursorShape PrCropOverlayPointer::cursor() const {
  return active_ == CropDragHandle::none ? hover_cursor_ : cropHandleCursor(active_);
}

std::optional<QPointF> PrCropOverlayPointer::rotateCursorAt() const {
  const bool rotating =
      active_ == CropDragHandle::rotate || (active_ == CropDragHandle::none && hover_ == CropDragHandle::rotate);
  if (!rotating) return std::nullopt;
  return hover_point_;
}

bool PrCropOverlayPointer::hover(QPointF position, const QRectF& cropRect) {
  const CropDragHandle h = cropHitTest(cropRect, position);
  // Rotation needs a redraw for each new position because the point itself is reported; other
  // handles need one only when the handle changes.
  const bool redraw = h != hover_ || (h == CropDragHandle::rotate && hover_point_ != position);
  hover_point_ = position;
  hover_ = h;
  if (redraw) hover_cursor_ = cropHandleCursor(h);
  return redraw;
}

bool PrCropOverlayPointer::exit() {
  // Returns false when there is nothing to clear, sparing the caller a redraw.
  if (hover_ == CropDragHandle::none && !hover_point_ && hover_cursor_ == Qt::ArrowCursor) return false;
  hover_ = CropDragHandle::none;
  hover_point_.reset();
  hover_cursor_ = Qt::ArrowCursor;
  return true;
}

void PrCropOverlayPointer::panStart(QPointF position, const QRectF& cropRect, const PrCropTransform& crop) {
  active_ = cropHitTest(cropRect, position);
  drag_start_ = position;
  // Updates measure from this crop, not from the previous update, so a pointer pushed past a limit
  // picks the edge up again at the same place on its way back.
  start_crop_ = crop;
}

std::optional<PrCropTransform> PrCropOverlayPointer::panUpdate(QPointF position, const QRectF& image,
                                                               const PrCropTransform& current) {
  if (active_ == CropDragHandle::none || !drag_start_) return std::nullopt;
  hover_point_ = position;
  // Starting from the current crop keeps every field that this handle does not change.
  PrCropTransform next = current;
  if (active_ == CropDragHandle::rotate) {
    const QPointF c = cropScreenRect(image, current).center();
    const QPointF now = position - c;
    const QPointF start = *drag_start_ - c;
    // The turn is the difference of two directions around the box centre, added to the start
    // angle. Crossing the left side makes atan2 jump: from 179 to -179 degrees gives -358, which
    // the loops below bring back to 2 when the start angle is 0.
    double angle =
        start_crop_.angle + (std::atan2(now.y(), now.x()) - std::atan2(start.y(), start.x())) * 180.0 / M_PI;
    while (angle > 180) angle -= 360;
    while (angle < -180) angle += 360;
    next.angle = angle;
    return next;
  }
  // Guards the divisions below; the negated form also refuses NaN. Rotation is handled earlier
  // because it does not divide by the image size.
  if (!(image.width() > 0) || !(image.height() > 0)) return std::nullopt;
  const double dx = (position.x() - drag_start_->x()) / image.width();
  const double dy = (position.y() - drag_start_->y()) / image.height();
  const PrCropTransform& s = start_crop_;
  if (active_ == CropDragHandle::inside) {
    const double w = s.right - s.left;
    const double h = s.bottom - s.top;
    // Limits the box as a whole so that its size survives: left 0.3, width 0.6 and dx 0.2 stop at
    // left 0.4, right 1. The inner max keeps the upper bound from falling below 0.
    next.left = std::clamp(s.left + dx, 0.0, std::max(0.0, 1 - w));
    next.top = std::clamp(s.top + dy, 0.0, std::max(0.0, 1 - h));
    next.right = next.left + w;
    next.bottom = next.top + h;
    return next;
  }
  // The wanted place comes from the start crop, the limit from the opposite edge as it is now. A
  // corner handle passes one horizontal and one vertical test, so these four lines do not affect
  // each other's limits.
  if (movesLeft(active_)) next.left = edge(s.left + dx, 0, next.right - kCropMinimumSize, next.left);
  if (movesRight(active_)) next.right = edge(s.right + dx, next.left + kCropMinimumSize, 1, next.right);
  if (movesTop(active_)) next.top = edge(s.top + dy, 0, next.bottom - kCropMinimumSize, next.top);
  if (movesBottom(active_)) next.bottom = edge(s.bottom + dy, next.top + kCropMinimumSize, 1, next.bottom);
  return next;
}

void PrCropOverlayPointer::panEnd() {
  // Hover fields are kept, so the cursor falls back to the last hovered handle.
  active_ = CropDragHandle::none;
  drag_start_.reset();
}

}  // namespace zv
