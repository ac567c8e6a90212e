// Shows content of a known size fitted into the space it gets; the user zooms
// with the wheel, trackpad and pinches and pans by dragging. Reports its
// scale and transform after each change (one transform per frame at most).
#pragma once

#include <QCursor>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include "page/component/viewport/image_pyramid.h"
#include "page/component/viewport/preview_zoom.h"
#include "page/component/viewport/viewport_frame_scroll.h"
#include "page/component/viewport/zoomable_viewport_transform.h"

class QGestureEvent;
class QNativeGestureEvent;

namespace zv {

class ZoomableViewport : public QWidget {
  Q_OBJECT
 public:
  // Draws the content: the painter maps content units to the viewport;
  // [exposed] is the visible part in content units, [scale] the zoom.
  using ContentPainter = std::function<void(QPainter&, const QRectF& exposed, double scale)>;

  explicit ZoomableViewport(QWidget* parent = nullptr);

  // While the view follows its fit, a new size is fitted too.
  void setContentSize(QSizeF size);
  // A new key (compared by equality) refits the view and always reports it.
  void setContentKey(const QVariant& key);
  void setPanEnabled(bool enabled);
  void setPanCursor(std::optional<QCursor> cursor);
  void setContentPainter(ContentPainter painter);
  // Asked once a frame whether the content shows what it showed in the
  // previous frame but for where it sits; while it does, a pan by whole
  // device pixels moves the last frame and draws only the strips it
  // uncovers. None: every frame is drawn whole.
  void setFrameReuseCheck(std::function<bool()> unchanged);
  const ViewportFrameScroll& frameScroll() const { return frame_scroll_; }
  // Shows a photo in its own pixel size, drawn from a pyramid of halved copies.
  void setImage(const QImage& image, const QVariant& key);

  QSizeF contentSize() const { return contentSize_; }
  bool panEnabled() const { return panEnabled_; }
  double scale() const { return scale_; }
  QPointF offset() const { return offset_; }
  double fitScale() const { return fitScale_; }
  bool followFit() const { return followFit_; }
  bool isPanning() const { return panning_; }
  std::optional<QSizeF> viewportSize() const { return viewportSize_; }
  ZoomableViewportTransform transform() const;
  const ImagePyramid& pyramid() const { return pyramid_; }

  // The next layout pass fits the content again.
  void fitToViewport();
  // Shows the content at [scale], centred (clamped into the viewport), and
  // leaves fit mode; kept for the next layout before the first one.
  void setScaleCentered(double scale);
  // Pans by [delta] viewport units; only with pan enabled, after the first
  // layout and for a non-zero delta. Emits the transform at once.
  void applyPanDelta(QPointF delta);

  // Input entry points, also used by tests.
  void wheelZoom(QPointF anchor, double dy);
  void pinchZoom(QPointF anchor, double pinchScale);
  // One update of the drag/scale recogniser: cumulative gesture scale and
  // focal point movement since the last update.
  void gestureUpdate(QPointF focal, double gestureScale, QPointF focalDelta);
  void gestureEnd();

 signals:
  void scaleChanged(double scale);
  void transformChanged(const zv::ZoomableViewportTransform& transform);
  void panningChanged(bool panning);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void layoutPass();
  void zoomTo(const std::pair<QPointF, double>& next);
  void reportScale();
  void scheduleTransformEmission();
  void emitTransformNow();
  void applyCursor();
  double minScale() const;

  QSizeF contentSize_;
  QVariant lastContentKey_;
  bool panEnabled_ = false;
  std::optional<QCursor> panCursor_;
  ContentPainter painter_;
  std::function<bool()> reuse_check_;
  ViewportFrameScroll frame_scroll_;
  ImagePyramid pyramid_;

  double scale_ = 1.0;
  QPointF offset_;
  double fitScale_ = 1.0;
  std::optional<QSizeF> viewportSize_;
  bool needsFit_ = true;
  bool followFit_ = true;
  std::optional<ZoomableViewportTransform> lastEmitted_;
  bool emitScheduled_ = false;
  bool panning_ = false;
  PreviewTrackpadZoom trackpad_;

  bool mouseDown_ = false;
  QPointF lastMouse_;
};

}  // namespace zv
