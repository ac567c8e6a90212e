// The middle column of the inpaint page: the current photo at any zoom, its
// inpainted preview over it, the strokes not yet inpainted as a translucent
// red mask and a ring that shows the brush. Left button paints, right button
// erases, middle button or Ctrl + left pans; the wheel, trackpad pinches
// and scrolls, and touch pinches zoom (0.05 to 20).
// The page's keys arrive here: the canvas has the focus while it is used,
// with input methods off so single keys are never composed.
#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>

#include <memory>
#include <optional>

#include "page/component/viewport/image_pyramid.h"
#include "page/component/viewport/preview_zoom.h"

namespace zv {

class IpProjectDetailController;

class IpCanvas : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kMinScale = 0.05;
  static constexpr double kMaxScale = 20;

  explicit IpCanvas(IpProjectDetailController* controller, QWidget* parent = nullptr);

  double scale() const { return scale_; }
  QPointF offset() const { return offset_; }
  bool comparePressed() const { return compare_pressed_; }
  void setComparePressed(bool pressed);
  // The next layout fits the photo; while the fit holds, resizes refit.
  void requestFit();
  // The photo's pixels are decoded (tests and walks wait on it).
  bool photoShown() const { return !pyramid_ || !pyramid_->isNull(); }
  // Canvas point to logical image units and back.
  QPointF toImageCoords(QPointF canvas) const { return (canvas - offset_) / scale_; }
  QPointF toCanvas(QPointF image) const { return offset_ + image * scale_; }
  // Whether the bracket key of that direction is held (the page's repeat).
  bool bracketHeld(bool left) const { return left ? left_bracket_held_ : right_bracket_held_; }

  // Follows the controller: a new current photo loads and fits.
  void sync();

  // The page's keys; true when handled.
  bool handleKey(QKeyEvent* event);

 signals:
  void scaleChanged(double scale);
  void batchRequested();
  void addFilesRequested();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void layoutPass();
  void applyFit();
  void clampOffset();
  // One zoom step about `anchor`, from the shared wheel or pinch step.
  void applyZoom(const std::optional<std::pair<QPointF, double>>& next);
  void wheelZoom(QPointF anchor, double dy);
  void pinchZoom(QPointF anchor, double pinchScale);
  void loadPhoto(qint64 id, const QString& path);
  void paintMask(QPainter& p);
  void drawPyramid(QPainter& p, const ImagePyramid& pyramid, const QRectF& target);
  void followPreview();
  bool busy() const;

  IpProjectDetailController* controller_;
  double scale_ = 1;
  QPointF offset_;
  bool needs_fit_ = true;
  bool auto_fit_ = true;
  std::optional<QSizeF> viewport_;
  std::optional<QPointF> hover_;
  bool panning_ = false;
  QPointF pan_anchor_;
  bool compare_pressed_ = false;
  PreviewTrackpadZoom trackpad_;
  bool left_bracket_held_ = false;
  bool right_bracket_held_ = false;

  qint64 photo_id_ = 0;
  // The decoded photo; null while it loads (the old frame is kept).
  std::shared_ptr<const ImagePyramid> pyramid_;
  std::shared_ptr<const ImagePyramid> shown_pyramid_;
  // The photo [shown_pyramid_] holds and where it was last drawn: the old
  // frame stays there, in its own shape, while the next photo loads.
  qint64 shown_photo_id_ = 0;
  QRectF shown_rect_;
  int load_generation_ = 0;
  // The preview drawn from halved copies once a worker has made them.
  qint64 preview_key_ = 0;
  std::shared_ptr<const ImagePyramid> preview_pyramid_;
  QImage mask_layer_;
};

}  // namespace zv
