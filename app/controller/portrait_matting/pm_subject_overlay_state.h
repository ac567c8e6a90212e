#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

#include "service/portrait_matting/pm_subject_layout.h"

namespace zv {

// What the subject overlay is drawn over: the viewport's mapping, the
// photo's layout and opaque bounds, the uncropped content size and the
// crop's top-left in content space.
struct PmSubjectOverlayInputs {
  std::optional<PmViewportTransform> transform;
  PortraitMattingSubjectLayout layout;
  QRectF opaqueBoundsNorm{0, 0, 1, 1};
  QSizeF contentSize;
  QPointF contentOrigin;
};

// The pointer side of the selected subject's frame: a press on a corner
// scales, inside the box moves, outside pans once it has moved more than 6
// pixels and deselects when it has not. Points are viewport pixels.
class PmSubjectOverlayState {
 public:
  enum class Mode { none, move, scaleCorner };
  static constexpr double kTapSlop = 6;

  struct Callbacks {
    std::function<void(bool selected)> selectionChanged;
    std::function<void(const PortraitMattingSubjectLayout& layout)> layoutChanged;
    std::function<void(QPointF delta)> panDelta;
    std::function<void(bool active)> dragActiveChanged;
  };

  explicit PmSubjectOverlayState(Callbacks callbacks) : callbacks_(std::move(callbacks)) {}

  void setInputs(const PmSubjectOverlayInputs& inputs) { inputs_ = inputs; }
  // The subject box in the viewport; none without a transform.
  std::optional<QRectF> box() const;
  Mode mode() const { return mode_; }
  std::optional<int> activeCorner() const { return corner_; }

  // A press of the primary button alone; true when the overlay takes it.
  bool press(QPointF point);
  void move(QPointF point);
  void release(QPointF point);
  void cancel();

 private:
  QRectF boundsInContent() const;
  void endDrag();

  Callbacks callbacks_;
  PmSubjectOverlayInputs inputs_;
  Mode mode_ = Mode::none;
  std::optional<int> corner_;
  QPointF drag_start_;
  PortraitMattingSubjectLayout start_layout_;
  QPointF anchor_;
  std::optional<QPointF> outside_press_;
  bool outside_moved_ = false;
  QPointF last_point_;
};

// A click on an opaque pixel of the cut-out (alpha of at least 20), with
// less than 6 pixels of travel; points are content units.
class PmSubjectTapTarget {
 public:
  void press(bool onPerson, QPointF point);
  void move(QPointF point);
  // True when this release completes a tap on the person.
  bool release(bool onPerson, QPointF point);
  void reset() { press_.reset(); }

 private:
  std::optional<QPointF> press_;
  bool still_tap_ = false;
};

}  // namespace zv
