// The crop overlay's pointer handling without its widget: which zone of the
// crop frame a point grips, the cursor of each zone, hover and exit, and
// what a drag from each zone does to the crop rectangle or the angle.
#pragma once

#include <QPointF>
#include <QRectF>
#include <qnamespace.h>

#include <optional>

#include "data/portrait_retouch/pr_retouch_events.h"

namespace zv {

enum class CropDragHandle { none, topLeft, topRight, bottomLeft, bottomRight, top, bottom, left, right, inside, rotate };

// Corner discs have this radius; edge bands are twice as wide.
inline constexpr double kCropGripDistance = 16;
// The smallest crop side, as a fraction of the photo, that a drag leaves.
inline constexpr double kCropMinimumSize = 0.05;

// The cursor shown over each zone; `rotate` hides the system cursor (the
// overlay draws its own).
Qt::CursorShape cropHandleCursor(CropDragHandle handle);

// The crop's rectangle on screen: `image` is where the photo is shown.
QRectF cropScreenRect(const QRectF& image, const PrCropTransform& crop);

// The zone under `p` for the crop's screen rectangle `r`; never `none`.
CropDragHandle cropHitTest(const QRectF& r, QPointF p);

class PrCropOverlayPointer {
 public:
  CropDragHandle activeHandle() const { return active_; }
  CropDragHandle hoverHandle() const { return hover_; }
  std::optional<QPointF> hoverPoint() const { return hover_point_; }
  // The cursor of the active handle during a drag, else the hover cursor.
  Qt::CursorShape cursor() const;
  // Where the overlay draws its rotate cursor, if it does.
  std::optional<QPointF> rotateCursorAt() const;

  // Each returns true when the overlay must redraw.
  bool hover(QPointF position, const QRectF& cropRect);
  bool exit();

  void panStart(QPointF position, const QRectF& cropRect, const PrCropTransform& crop);
  // The crop after a move to `position` (rectangle and angle), or none when
  // no drag is under way. `current` is the crop as shown now; `image` is
  // where the photo is shown.
  std::optional<PrCropTransform> panUpdate(QPointF position, const QRectF& image, const PrCropTransform& current);
  void panEnd();

 private:
  CropDragHandle active_ = CropDragHandle::none;
  CropDragHandle hover_ = CropDragHandle::none;
  std::optional<QPointF> drag_start_;
  std::optional<QPointF> hover_point_;
  PrCropTransform start_crop_;
  Qt::CursorShape hover_cursor_ = Qt::ArrowCursor;
};

}  // namespace zv
