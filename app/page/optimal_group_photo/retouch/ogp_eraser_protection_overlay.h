// While the eraser is the tool: the photo's protection regions drawn over
// the preview, the drag that adds one (rectangle or ellipse, at least 12
// preview pixels each way), and the panel that picks the shape and lists
// and removes regions. Lies over the zoomable viewport; pointer events it
// does not use go on to its parent (the brush layer).
#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

#include "controller/optimal_group_photo/ogp_retouch_tools.h"
#include "page/optimal_group_photo/preview/ogp_viewport_tool_layer.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace zv::ogp {

struct OgpEraserProtectionInputs {
  int W = 0;  // content rectangle, whole preview content pixels
  int H = 0;
  std::optional<OgpEraserProtectionShape> drawingShape;
  QList<OgpEraserProtectionRegion> regions;
  // A shape is being drawn, the pan key is not held and the host is not
  // comparing against the unedited photo.
  bool drawingEnabled = false;
};

struct OgpEraserProtectionActions {
  std::function<void(std::optional<OgpEraserProtectionShape>)> setShape;
  std::function<void(OgpEraserProtectionShape, QRectF contentRect)> addRegion;
  std::function<void(int regionId)> removeRegion;
  std::function<void(QWheelEvent* event)> wheel;
};

// "拖动标记保护区域，右键取消", "涂抹时保护区内无效" or "选择形状后拖动添加保护区域".
QString ogpEraserProtectionHint(bool drawingShape, bool hasRegions);

// The content rectangle a finished drag adds, snapped outward to whole
// pixels; none below 12 × 12 after clamping to 0..W × 0..H.
std::optional<QRectF> ogpEraserProtectionDragRect(QPointF start, QPointF end, int W, int H,
                                                  const ZoomableViewportTransform& transform);

// A shape's outline, 1.6 wide, inside `box` inset by `inset`.
void ogpPaintProtectionShapeIcon(QPainter& painter, const QRectF& box, OgpEraserProtectionShape shape,
                                 const QColor& colour, double inset);

class OgpEraserProtectionOverlay : public QWidget, public OgpViewportToolLayer {
  Q_OBJECT
 public:
  explicit OgpEraserProtectionOverlay(OgpEraserProtectionActions actions, QWidget* parent = nullptr);

  void setInputs(OgpEraserProtectionInputs inputs);
  void setTransform(std::optional<ZoomableViewportTransform> transform) override;

  const OgpEraserProtectionInputs& inputs() const { return in_; }
  QWidget* panel() const { return panel_; }
  QToolButton* shapeButton(OgpEraserProtectionShape shape) const;
  QString hintText() const;
  // The tile texts, "#1", "50×25" ..., and each tile's remove button.
  QList<QWidget*> regionTiles() const { return tiles_; }
  bool isDragging() const { return drag_start_.has_value(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void rebuildPanel();
  void confirmDrag();

  OgpEraserProtectionActions actions_;
  OgpEraserProtectionInputs in_;
  std::optional<ZoomableViewportTransform> transform_;
  std::optional<QPointF> drag_start_;
  std::optional<QPointF> drag_current_;
  QWidget* panel_ = nullptr;
  QToolButton* rect_button_ = nullptr;
  QToolButton* ellipse_button_ = nullptr;
  QLabel* hint_ = nullptr;
  QWidget* list_section_ = nullptr;
  QLabel* count_ = nullptr;
  QVBoxLayout* list_ = nullptr;
  QList<QWidget*> tiles_;
};

}  // namespace zv::ogp
