// The zoom steps of image previews: wheel and pinch about an anchor that is
// kept in place, with the scale limited to [minScale, maxScale].
#pragma once

#include <QPointF>
#include <functional>
#include <optional>
#include <utility>

class QNativeGestureEvent;
class QWheelEvent;

namespace zv {

// [anchor] clamped into the displayed image rectangle; unchanged when a
// content side is not positive or [scale] is not a positive finite number.
QPointF clampZoomAnchorToImageRect(QPointF anchor, QPointF offset, double scale, double contentWidth,
                                   double contentHeight);

// One wheel step: factor clamp(exp(-wheelDy x 0.0011), 0.9, 1.1). Returns the
// new offset (not clamped to the viewport) and scale; none when wheelDy is 0.
std::optional<std::pair<QPointF, double>> computePreviewWheelZoom(QPointF offset, QPointF anchor, double scale,
                                                                  double wheelDy, double contentHeight,
                                                                  double contentWidth, double minScale = 0.05,
                                                                  double maxScale = 10);

// One pinch step: factor 1 + 0.2 x (pinchScale - 1); none when it is 1.
std::optional<std::pair<QPointF, double>> computePreviewPinchZoom(QPointF offset, QPointF anchor, double scale,
                                                                  double pinchScale, double contentHeight,
                                                                  double contentWidth, double minScale = 0.05,
                                                                  double maxScale = 10);

// For a trackpad scroll (a pan gesture), the negated vertical movement: the
// value the wheel step takes as wheelDy.
double previewPanZoomWheelDy(const QWheelEvent& event);

// Turns the cumulative scale of a trackpad gesture into per-update ratios.
class PreviewPanZoomScaleTracker {
 public:
  void onStart() { last_ = 1.0; }
  std::optional<double> consumeScaleDelta(double scale);
  double last() const { return last_; }

 private:
  double last_ = 1.0;
};

// The zoom steps a wheel or a trackpad asks of a preview: a wheel's turn or
// a trackpad scroll as a wheel step (its wheelDy), a trackpad pinch's
// running scale as ratios of its last value (a pinch step's pinchScale).
class PreviewTrackpadZoom {
 public:
  using Step = std::function<void(QPointF anchor, double amount)>;
  void wheel(const QWheelEvent& event, const Step& wheelStep);
  void nativeGesture(const QNativeGestureEvent& event, QPointF anchor, const Step& pinchStep);

 private:
  PreviewPanZoomScaleTracker tracker_;
  double pinch_total_ = 1.0;
};

}  // namespace zv
