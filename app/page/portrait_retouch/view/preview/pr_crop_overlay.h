// Lies over the preview's stage while crop mode is on: darkens what lies
// outside the crop, draws the frame and its grips, and lets the user move
// the crop, drag its corners and edges, and straighten it by dragging
// outside it. Every drag step goes out as an "overlay" crop update; updates
// of the crop panel come back in.
#pragma once

#include <QWidget>

#include "controller/portrait_retouch/pr_crop_overlay_pointer.h"
#include "utils/event_bus.h"

namespace zv {

class PrCropOverlay : public QWidget {
  Q_OBJECT
 public:
  // `image` is where the photo is shown in the overlay; `crop` the crop the
  // preview holds (rectangle and angle are used).
  PrCropOverlay(const QRectF& image, const PrCropTransform& crop, QWidget* parent = nullptr);
  ~PrCropOverlay() override;

  // The preview's new inputs: the crop is taken only when it differs from
  // the inputs given before, so the overlay's own edits survive a redraw.
  void setInputs(const QRectF& image, const PrCropTransform& crop);

  QRectF imageRect() const { return image_; }
  const PrCropTransform& crop() const { return crop_; }
  const PrCropOverlayPointer& pointer() const { return pointer_; }
  QRectF cropScreenRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void onCropRectUpdate(const std::any& payload);
  void emitCropUpdate();
  void applyCursor();

  QRectF image_;
  PrCropTransform input_crop_;
  PrCropTransform crop_;
  PrCropOverlayPointer pointer_;
  EventBus::Handle listener_ = 0;
};

}  // namespace zv
