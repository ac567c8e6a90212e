// One photo of a pick viewer, fitted whole and shown through the viewer's
// view transform: the wheel zooms about the pointer, dragging pans, a
// double-click zooms three times or fits again (only one begun on the view:
// the viewer opened by a double-click on a cell opens fitted), and the buttons' steps
// animate over 300 ms. The picture is decoded on a worker at the width
// asked for; the pick watermark lies over the photo as a layer.
#pragma once

#include <QTransform>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

#include "controller/pick_photo/local_photo.h"
#include "data/pick_photo/pp_watermark_visual_config.h"

namespace zv {

class CachedPhotoSlot;
class PpWatermarkLayer;

// The decode key and the decode of a photo file at `width` (0: full size);
// none for a file no decoder reads in full.
QString pickViewerDecodeKey(const QString& file, int width);
QImage pickViewerDecode(const QString& file, int width);
// Starts decoding these photos ahead into the shared cache.
void pickViewerPrecache(const QList<LocalPhotoPtr>& photos, int width);

class PickViewerPhotoView : public QWidget {
  Q_OBJECT
 public:
  // `interactive`: zoom and pan (the main photo); compare cells only show.
  PickViewerPhotoView(bool interactive, bool busyRing, QWidget* parent = nullptr);

  void setPhoto(LocalPhotoPtr photo, int decodeWidth);
  void setWatermark(std::optional<PpWatermarkVisualConfig> config, const QString& dir, int epoch);
  const LocalPhotoPtr& photo() const { return photo_; }

  const QTransform& viewTransform() const { return transform_; }
  double scale() const { return scale_; }
  // At once (a step to another photo), or animated (buttons, double-click).
  void setViewTransform(const QTransform& t);
  void animateTo(const QTransform& target);
  bool animating() const { return animation_.state() == QAbstractAnimation::Running; }

  // The photo's fitted rectangle before the view transform.
  QRectF fittedRect() const;
  bool pictureReady() const;
  // Decoded and faded in whole.
  bool pictureShown() const;
  bool pictureFailed() const;
  PpWatermarkLayer* watermark() const { return watermark_; }

 signals:
  void scaleChanged(double scale);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void transformChanged();

  bool interactive_;
  bool busy_ring_;
  LocalPhotoPtr photo_;
  CachedPhotoSlot* slot_;
  PpWatermarkLayer* watermark_;
  bool watermark_on_ = false;
  QTransform transform_;
  double scale_ = 1.0;
  QVariantAnimation animation_;
  QTransform from_, to_;
  std::optional<QPointF> drag_;
  // When the last click on this view ended: a double-click counts only
  // when its first click was here too, not the click that opened the viewer.
  std::optional<quint64> last_release_ms_;
};

}  // namespace zv
