// The brush layer of the group-photo preview: shows a photo's committed
// retouch strokes, paints a new clone, eraser or blur stroke with the primary
// button, sets the clone source on Ctrl- or Alt-click and draws the brush cursor. It
// lies over the zoomable viewport; strokes are in preview content pixels.
#pragma once

#include <QElapsedTimer>
#include <QFuture>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "controller/optimal_group_photo/ogp_retouch_tools.h"
#include "data/optimal_group_photo/ogp_clone_stamp_stroke.h"
#include "page/optimal_group_photo/preview/ogp_viewport_tool_layer.h"
#include "page/optimal_group_photo/retouch/ogp_clone_render.h"

class QLabel;

namespace zv::ogp {

class OgpCloneStampLayer;

// The hint of a clone stamp without a source: it names Ctrl where the window
// manager takes Alt+click (every desktop but Windows), Alt on Windows.
QString ogpCloneSourceHint();

// What the host hands over on every change of the detail controller.
struct OgpCloneStampInputs {
  // Pointer input, cursor and hint: a brush tool is active, the pan key is
  // not held and no protection shape is being drawn.
  bool enabled = false;
  OgpRetouchTool tool = OgpRetouchTool::select;
  int W = 0;  // content rectangle, preview content pixels
  int H = 0;
  OgpStrokeRasters rasters;  // any of them may be null while it loads
  double brushRadius = 16;   // content pixels
  double hardness = 0.5;
  double opacity = 1;
  std::optional<QPointF> source;
  QList<OgpCloneStampStroke> strokes;  // the photo's committed strokes
  int nextCommitSeq = 1;
  QList<OgpEraserProtectionRegion> protectionRegions;  // eraser only
};

struct OgpCloneStampActions {
  std::function<void(QPointF contentPoint)> setSource;
  std::function<QFuture<void>(OgpCloneStampStroke stroke)> commit;
  // Wheel events, for the host to zoom its viewport while a brush is active.
  std::function<void(QWheelEvent* event)> wheel;
};

class OgpCloneStampOverlay : public QWidget, public OgpViewportToolLayer {
  Q_OBJECT
 public:
  explicit OgpCloneStampOverlay(OgpCloneStampActions actions, QWidget* parent = nullptr);
  ~OgpCloneStampOverlay() override;

  void setInputs(OgpCloneStampInputs inputs);
  void setTransform(std::optional<ZoomableViewportTransform> transform) override;
  // Only a brush tool paints; under any other tool the layer just shows the strokes.
  bool takesPointer() const override;
  void paintShownContent(QPainter& painter) const override;
  void setShownContentChanged(std::function<void()> changed) override;
  // A layer kept over this one at its size with the same transform (the
  // eraser's protection overlay); pointer events it ignores come here.
  void setTopLayer(QWidget* layer);
  // Drops the stroke in progress without committing it.
  void cancelStroke();

  const OgpCloneStampInputs& inputs() const { return in_; }
  const std::optional<ZoomableViewportTransform>& transform() const { return transform_; }
  // Null while nothing is committed or the first rebuild is running.
  const QImage& committedPicture() const { return committed_; }
  // Completes when the newest rebuild or eraser append has landed.
  QFuture<void> committedReady() const { return committed_ready_; }
  bool isDrawing() const { return live_points_.has_value(); }
  int cursorTick() const { return cursor_tick_; }
  int committedBuilds() const { return committed_builds_; }
  QString hintText() const;
  std::optional<QPointF> cursorPosition() const { return cursor_; }

  // The content picture the stroke layer shows (committed, then the live stroke).
  void paintStrokes(QPainter& painter) const;
  void paintCursor(QPainter& painter) const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  QPointF toContent(QPointF viewportPoint) const;
  QPointF clampToContent(QPointF p) const;
  void tickCursor();
  void rebuildCommitted();
  void committedChanged();
  void appendEraserStroke(const OgpCloneStampStroke& stroke);
  void loadLiveStamp();
  void startLive(QPointF point);
  void renderPendingDabs();
  void commitStroke();
  void dropLive();
  void updateHint();
  QRegion cursorRegionInViewport() const;

  OgpCloneStampActions actions_;
  OgpCloneStampInputs in_;
  std::optional<ZoomableViewportTransform> transform_;
  OgpBrushStampCache stamps_;
  QImage live_stamp_;
  int live_stamp_request_ = 0;
  QImage committed_;
  int rebuild_number_ = 0;
  int committed_builds_ = 0;
  QFuture<void> committed_ready_;
  std::optional<int> expected_eraser_seq_;
  // The stroke being drawn: its points, its dabs so far, the picture of
  // those rendered (content-sized) and how many of them it holds.
  std::optional<QList<QPointF>> live_points_;
  QList<QPointF> live_dabs_;
  QImage live_layer_;
  int live_rendered_dabs_ = 0;
  qint64 last_blur_repaint_ms_ = 0;
  QElapsedTimer clock_;
  // Kept on screen until the committed picture holds the stroke.
  QImage handed_over_;
  std::optional<QPointF> cursor_;
  int cursor_tick_ = 0;
  OgpCloneStampLayer* stroke_layer_ = nullptr;
  OgpCloneStampLayer* cursor_layer_ = nullptr;
  QLabel* hint_ = nullptr;
  QPointer<QWidget> top_layer_;
  QRegion cursor_painted_;
  std::shared_ptr<std::atomic<int>> latest_rebuild_;
  std::function<void()> shown_changed_;
};

}  // namespace zv::ogp
