// Turns a primary-button press, moves and release into a drag: a drag starts
// once the pointer has moved past a small slop, so a press released without
// moving is no drag.
#pragma once

#include <QLineF>
#include <QPointF>

#include <optional>

namespace zv {

class PrPanTracker {
 public:
  static constexpr double kSlop = 2;
  enum class Step { None, Start, Update };

  void press(QPointF pos) {
    down_ = pos;
    dragging_ = false;
  }
  // Start: the drag begins here; Update: it goes on; None: no drag (yet).
  Step move(QPointF pos) {
    if (!down_) return Step::None;
    if (dragging_) return Step::Update;
    if (QLineF(*down_, pos).length() <= kSlop) return Step::None;
    dragging_ = true;
    return Step::Start;
  }
  // True when a drag ends here.
  bool release() {
    const bool ended = dragging_;
    down_.reset();
    dragging_ = false;
    return ended;
  }
  bool pressed() const { return down_.has_value(); }
  bool dragging() const { return dragging_; }

 private:
  std::optional<QPointF> down_;
  bool dragging_ = false;
};

}  // namespace zv
