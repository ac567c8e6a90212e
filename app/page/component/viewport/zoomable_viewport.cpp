#include "page/component/viewport/zoomable_viewport.h"

#include <QGestureEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>

#include "page/component/viewport/zoomable_viewport_math.h"

namespace zv {

namespace vm = viewport_math;

ZoomableViewport::ZoomableViewport(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(false);
  grabGesture(Qt::PinchGesture);
}

void ZoomableViewport::setContentSize(QSizeF size) {
  if (size == contentSize_) return;
  contentSize_ = size;
  // A fitted view fits the new size: a photo's size may come after its key,
  // and the fit made for no size would show it at 100 % from the centre.
  if (followFit_) needsFit_ = true;
  layoutPass();
  update();
}

void ZoomableViewport::setContentKey(const QVariant& key) {
  if (key == lastContentKey_) return;
  lastContentKey_ = key;
  needsFit_ = true;
  followFit_ = true;
  lastEmitted_.reset();
  layoutPass();
  update();
}

void ZoomableViewport::setPanEnabled(bool enabled) {
  panEnabled_ = enabled;
  if (!enabled && panning_) {
    panning_ = false;
    emit panningChanged(false);
  }
  applyCursor();
}

void ZoomableViewport::setPanCursor(std::optional<QCursor> cursor) {
  panCursor_ = std::move(cursor);
  applyCursor();
}

void ZoomableViewport::applyCursor() {
  if (panEnabled_ && panCursor_) setCursor(*panCursor_);
  else unsetCursor();
}

void ZoomableViewport::setContentPainter(ContentPainter painter) {
  painter_ = std::move(painter);
  update();
}

void ZoomableViewport::setImage(const QImage& image, const QVariant& key) {
  pyramid_ = ImagePyramid(image);
  painter_ = [this](QPainter& p, const QRectF& exposed, double s) { pyramid_.draw(p, exposed, s); };
  setContentSize(QSizeF(image.size()));
  setContentKey(key);
  update();
}

double ZoomableViewport::minScale() const { return vm::minScale(fitScale_); }

ZoomableViewportTransform ZoomableViewport::transform() const {
  return ZoomableViewportTransform{scale_, offset_, fitScale_, viewportSize_.value_or(QSizeF()), contentSize_};
}

void ZoomableViewport::resizeEvent(QResizeEvent*) { layoutPass(); }

void ZoomableViewport::layoutPass() {
  const QSizeF view(width(), height());
  fitScale_ = vm::fitScale(view, contentSize_);
  const double minS = minScale();
  const std::optional<QSizeF> previous = viewportSize_;
  const bool sizeChanged = !previous || *previous != view;
  viewportSize_ = view;
  if (needsFit_ || (sizeChanged && followFit_)) {
    scale_ = fitScale_;
    offset_ = vm::clampPanOffset(vm::centerOffset(view, contentSize_, scale_), view, contentSize_, scale_);
    needsFit_ = false;
    followFit_ = true;
    reportScale();
  } else if (sizeChanged && previous && !previous->isEmpty()) {
    const auto next = vm::resizeKeepingCentre({scale_, offset_}, *previous, view, contentSize_, minS);
    scale_ = next.scale;
    offset_ = next.offset;
    reportScale();
  }
  scheduleTransformEmission();
  update();
}

void ZoomableViewport::fitToViewport() {
  needsFit_ = true;
  followFit_ = true;
  layoutPass();
}

void ZoomableViewport::setScaleCentered(double scale) {
  scale_ = scale;
  followFit_ = false;
  needsFit_ = false;
  if (viewportSize_) {
    offset_ = vm::clampPanOffset(vm::centerOffset(*viewportSize_, contentSize_, scale_), *viewportSize_, contentSize_,
                                 scale_);
  }
  reportScale();
  scheduleTransformEmission();
  update();
}

void ZoomableViewport::applyPanDelta(QPointF delta) {
  if (!viewportSize_ || !panEnabled_ || delta.isNull()) return;
  followFit_ = false;
  offset_ = vm::clampPanOffset(offset_ + delta, *viewportSize_, contentSize_, scale_);
  emitTransformNow();
  reportScale();
  update();
}

void ZoomableViewport::zoomTo(const std::pair<QPointF, double>& next) {
  scale_ = next.second;
  offset_ = vm::clampPanOffset(next.first, *viewportSize_, contentSize_, scale_);
  followFit_ = false;
  reportScale();
  scheduleTransformEmission();
  update();
}

void ZoomableViewport::wheelZoom(QPointF anchor, double dy) {
  if (!viewportSize_) return;
  if (auto next = computePreviewWheelZoom(offset_, anchor, scale_, dy, contentSize_.height(), contentSize_.width(),
                                          minScale())) {
    zoomTo(*next);
  }
}

void ZoomableViewport::pinchZoom(QPointF anchor, double pinchScale) {
  if (!viewportSize_) return;
  if (auto next = computePreviewPinchZoom(offset_, anchor, scale_, pinchScale, contentSize_.height(),
                                          contentSize_.width(), minScale())) {
    zoomTo(*next);
  }
}

void ZoomableViewport::gestureUpdate(QPointF focal, double gestureScale, QPointF focalDelta) {
  if (!viewportSize_) return;
  followFit_ = false;
  bool panStart = false;
  const double factor = 1 + 0.2 * (gestureScale - 1);
  if (std::abs(factor - 1) > 1e-6) {
    const QPointF a = clampZoomAnchorToImageRect(focal, offset_, scale_, contentSize_.width(), contentSize_.height());
    const double s = std::clamp(scale_ * factor, minScale(), vm::kMaxScale);
    offset_ = vm::clampPanOffset(a - (a - offset_) / scale_ * s, *viewportSize_, contentSize_, s);
    scale_ = s;
  } else if (panEnabled_ && !focalDelta.isNull()) {
    if (!panning_) {
      panStart = true;
      // Without a pan cursor every moving update counts as a start.
      if (panCursor_) panning_ = true;
    }
    offset_ = vm::clampPanOffset(offset_ + focalDelta, *viewportSize_, contentSize_, scale_);
  }
  if (panStart) emit panningChanged(true);
  reportScale();
  scheduleTransformEmission();
  update();
}

void ZoomableViewport::gestureEnd() {
  if (panning_) {
    panning_ = false;
    emit panningChanged(false);
  }
}

void ZoomableViewport::reportScale() {
  const double s = scale_;
  QTimer::singleShot(0, this, [this, s] { emit scaleChanged(s); });
}

void ZoomableViewport::scheduleTransformEmission() {
  if (emitScheduled_) return;
  emitScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    emitScheduled_ = false;
    emitTransformNow();
  });
}

void ZoomableViewport::emitTransformNow() {
  if (!viewportSize_) return;
  const ZoomableViewportTransform t = transform();
  if (nearEquals(&t, lastEmitted_ ? &*lastEmitted_ : nullptr)) return;
  lastEmitted_ = t;
  emit transformChanged(t);
}

void ZoomableViewport::setFrameReuseCheck(std::function<bool()> unchanged) {
  reuse_check_ = std::move(unchanged);
  frame_scroll_.release();
  update();
}

void ZoomableViewport::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QColor background = palette().color(QPalette::Window).darker(400);
  // Asked every frame, so that the check always compares with the frame before.
  const bool unchanged = reuse_check_ && reuse_check_();
  if (reuse_check_ && painter_ && !contentSize_.isEmpty() && background.alpha() == 255) {
    const auto drawArea = [this, &background](QPainter& q, const QRect& area) {
      q.fillRect(area, background);
      q.translate(offset_);
      q.scale(scale_, scale_);
      const QRectF exposed(QPointF(area.topLeft()) - offset_, QSizeF(area.size()));
      painter_(q, QRectF(exposed.topLeft() / scale_, exposed.size() / scale_), scale_);
    };
    if (frame_scroll_.paint(p, size(), devicePixelRatioF(), offset_, scale_, unchanged, drawArea)) return;
  } else {
    frame_scroll_.release();
  }
  p.fillRect(event->rect(), background);
  if (!painter_ || contentSize_.isEmpty()) return;
  p.setClipRect(rect());
  p.translate(offset_);
  p.scale(scale_, scale_);
  const QRectF exposed(QPointF(event->rect().topLeft()) - offset_, QSizeF(event->rect().size()));
  const QRectF exposedContent(exposed.topLeft() / scale_, exposed.size() / scale_);
  painter_(p, exposedContent, scale_);
}

void ZoomableViewport::wheelEvent(QWheelEvent* event) {
  event->accept();
  // A trackpad pan gesture zooms as the wheel does.
  trackpad_.wheel(*event, [this](QPointF at, double dy) { wheelZoom(at, dy); });
}

void ZoomableViewport::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  mouseDown_ = true;
  lastMouse_ = event->position();
  event->accept();
}

void ZoomableViewport::mouseMoveEvent(QMouseEvent* event) {
  if (!mouseDown_) return;
  const QPointF delta = event->position() - lastMouse_;
  lastMouse_ = event->position();
  gestureUpdate(event->position(), 1.0, delta);
}

void ZoomableViewport::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !mouseDown_) return;
  mouseDown_ = false;
  gestureEnd();
}

bool ZoomableViewport::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    auto* ng = static_cast<QNativeGestureEvent*>(event);
    trackpad_.nativeGesture(*ng, mapFromGlobal(ng->globalPosition()),
                            [this](QPointF at, double ratio) { pinchZoom(at, ratio); });
    return true;
  }
  if (event->type() == QEvent::Gesture) {
    auto* ge = static_cast<QGestureEvent*>(event);
    if (auto* pinch = static_cast<QPinchGesture*>(ge->gesture(Qt::PinchGesture))) {
      const QPointF focal = mapFromGlobal(pinch->centerPoint());
      if (pinch->state() == Qt::GestureUpdated || pinch->state() == Qt::GestureStarted) {
        gestureUpdate(focal, pinch->totalScaleFactor(), pinch->centerPoint() - pinch->lastCenterPoint());
      } else {
        gestureEnd();
      }
      ge->accept(pinch);
      return true;
    }
  }
  return QWidget::event(event);
}

}  // namespace zv

#include "moc_zoomable_viewport.cpp"
