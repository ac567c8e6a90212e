// Framing the region of an AI region edit on the group photo's preview.
// The overlay lies exactly over the zoomable viewport (viewport
// coordinates); a primary-button drag becomes a selection in the preview's
// content pixels, snapped outward to whole pixels and handed to the
// controller, which normalises and stores it. It also draws the stored
// selection and a one-line hint.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

#include "page/optimal_group_photo/preview/ogp_viewport_tool_layer.h"

class QLabel;
class QWheelEvent;

namespace zv::ogp {

// Smallest side of a kept frame, in content pixels.
inline constexpr double kOgpAiInpaintMinBoxPx = 48;

class OgpAiInpaintOverlay : public QWidget, public OgpViewportToolLayer {
  Q_OBJECT
 public:
  using SelectionChanged = std::function<void(std::optional<QRectF>)>;

  explicit OgpAiInpaintOverlay(QWidget* parent = nullptr);

  // The preview content's size in pixels (rounded).
  void setContentSize(int width, int height);
  void setTransform(std::optional<ZoomableViewportTransform> transform) override;
  // The controller's selection of the current photo, content pixels.
  void setSelection(std::optional<QRectF> selection);
  void setOnSelectionChanged(SelectionChanged callback) { on_selection_changed_ = std::move(callback); }
  // Off while the view pans (space held) or an edit runs: no input, still drawn.
  void setActive(bool active);
  // An edit runs: the selection stays drawn and the hint says it is locked.
  void setLocked(bool locked);
  // Wheel events go here, so that zooming works over the overlay.
  void setOnPointerSignal(std::function<void(QWheelEvent*)> callback) { on_pointer_signal_ = std::move(callback); }

  bool isDragging() const { return drag_start_.has_value(); }
  QLabel* hint() const { return hint_; }
  // What the painter draws: the rectangle and its clip, viewport coordinates.
  std::optional<QRectF> paintedRect() const { return rect_to_draw_; }
  QRectF paintedClip() const { return clip_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void confirmDrag();
  void relayout();
  void refreshHint();
  std::optional<QRectF> confirmedSelectionInViewport() const;

  int content_width_ = 0;
  int content_height_ = 0;
  std::optional<ZoomableViewportTransform> transform_;
  std::optional<QRectF> selection_;
  bool active_ = true;
  bool locked_ = false;
  SelectionChanged on_selection_changed_;
  std::function<void(QWheelEvent*)> on_pointer_signal_;
  std::optional<QPointF> drag_start_;
  std::optional<QPointF> drag_current_;
  std::optional<QRectF> rect_to_draw_;
  QRectF clip_;
  QLabel* hint_ = nullptr;
};

}  // namespace zv::ogp
