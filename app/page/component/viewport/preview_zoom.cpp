/*
 * Turns wheel and trackpad events into zoom steps and computes the offset and scale each step
 * leads to. PreviewTrackpadZoom only reduces events to an anchor and an amount; its callbacks
 * decide what to do with them, and the compute functions are pure. Both kinds of step share one
 * calculation that keeps the anchored image point in place.
 */
#include "page/component/viewport/preview_zoom.h"

#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <cmath>

namespace zv {

namespace {

// (a - offset) / scale is the image point under the anchor, and the new offset puts it back there
// at scale s. With offset 0, anchor 100, scale 1 and factor 1.1, the offset becomes 100 - 110 =
// -10. Using the limited s, not scale x factor, keeps the image still once a limit is reached.
std::pair<QPointF, double> zoomAbout(QPointF offset, QPointF anchor, double scale, double factor, double contentHeight,
                                     double contentWidth, double minScale, double maxScale) {
  const QPointF a = clampZoomAnchorToImageRect(anchor, offset, scale, contentWidth, contentHeight);
  const double s = std::clamp(scale * factor, minScale, maxScale);
  return {a - (a - offset) / scale * s, s};
}

}  // namespace

QPointF clampZoomAnchorToImageRect(QPointF anchor, QPointF offset, double scale, double contentWidth,
                                   double contentHeight) {
  // Written as !(scale > 0) so that NaN is caught too; std::clamp below needs its lower bound not
  // above its upper one.
  if (contentWidth <= 0 || contentHeight <= 0 || !(scale > 0) || !std::isfinite(scale)) return anchor;
  return QPointF(std::clamp(anchor.x(), offset.x(), offset.x() + contentWidth * scale),
                 std::clamp(anchor.y(), offset.y(), offset.y() + contentHeight * scale));
}

std::optional<std::pair<QPointF, double>> computePreviewWheelZoom(QPointF offset, QPointF anchor, double scale,
                                                                  double wheelDy, double contentHeight,
                                                                  double contentWidth, double minScale,
                                                                  double maxScale) {
  if (wheelDy == 0) return std::nullopt;
  // Negative wheelDy zooms in: -120 gives exp(0.132) = 1.14, limited to 1.1.
  const double factor = std::clamp(std::exp(-wheelDy * 0.0011), 0.9, 1.1);
  return zoomAbout(offset, anchor, scale, factor, contentHeight, contentWidth, minScale, maxScale);
}

std::optional<std::pair<QPointF, double>> computePreviewPinchZoom(QPointF offset, QPointF anchor, double scale,
                                                                  double pinchScale, double contentHeight,
                                                                  double contentWidth, double minScale,
                                                                  double maxScale) {
  // A pinch ratio of 1.1 is damped to a factor of 1.02.
  const double factor = 1 + 0.2 * (pinchScale - 1);
  if (std::abs(factor - 1) < 1e-9) return std::nullopt;
  return zoomAbout(offset, anchor, scale, factor, contentHeight, contentWidth, minScale, maxScale);
}

double previewPanZoomWheelDy(const QWheelEvent& event) { return -event.pixelDelta().y(); }

std::optional<double> PreviewPanZoomScaleTracker::consumeScaleDelta(double scale) {
  const double ratio = scale / last_;
  // Stored even when no ratio is returned, so the next one is measured from this update.
  last_ = scale;
  if (std::abs(ratio - 1) > 1e-9) return ratio;
  return std::nullopt;
}

void PreviewTrackpadZoom::wheel(const QWheelEvent& event, const Step& wheelStep) {
  // A scroll phase or a pixel delta marks a trackpad scroll. Such an event without vertical pixel
  // movement asks for no step and does not fall back to the angle.
  if (event.phase() != Qt::NoScrollPhase || !event.pixelDelta().isNull()) {
    if (event.phase() == Qt::ScrollBegin || event.phase() == Qt::ScrollEnd) tracker_.onStart();
    const double dy = previewPanZoomWheelDy(event);
    if (dy != 0) wheelStep(event.position(), dy);
    return;
  }
  wheelStep(event.position(), -event.angleDelta().y());
}

void PreviewTrackpadZoom::nativeGesture(const QNativeGestureEvent& event, QPointF anchor, const Step& pinchStep) {
  switch (event.gestureType()) {
    case Qt::BeginNativeGesture:
    case Qt::EndNativeGesture:
      tracker_.onStart();
      // Reset together with the tracker; otherwise the first ratio would span the gap between two
      // gestures.
      pinch_total_ = 1.0;
      break;
    case Qt::ZoomNativeGesture:
      // Each event carries only its own increment: two of 0.1 make a total of 1.21, and the
      // tracker returns 1.1 for each.
      pinch_total_ *= 1.0 + event.value();
      if (const auto ratio = tracker_.consumeScaleDelta(pinch_total_)) pinchStep(anchor, *ratio);
      break;
    default:
      break;
  }
}

}  // namespace zv
