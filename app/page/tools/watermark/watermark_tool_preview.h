// The watermark tool's live preview: the selected photo at its own pixel
// size in a zoomable view with the watermark drawn over it by the export's
// sizes, and in the free-position layout a watermark the pointer drags.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace zv {

class PpWatermarkLayer;
class WatermarkToolController;
class ZoomableViewport;

class WatermarkToolPreview : public QWidget {
  Q_OBJECT
 public:
  explicit WatermarkToolPreview(WatermarkToolController* controller, QWidget* parent = nullptr);
  ~WatermarkToolPreview() override;

  void sync();
  ZoomableViewport* viewport() const { return viewport_; }
  QLabel* zoomLabel() const { return zoom_; }
  QPushButton* fitButton() const { return fit_; }
  // The shown photo has arrived from its worker.
  bool photoReady() const { return !photo_.isNull() && photoPath_ == shownPath_; }
  // The watermark shows as set: a tiled pattern has arrived from its worker
  // for the photo's size and none is being redrawn.
  bool watermarkDrawn() const;
  // Where the free-position watermark lies, in photo pixels.
  QRectF customWatermarkRect() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void paintContent(QPainter& p);
  void paintCustom(QPainter& p);
  void requestPhoto(const QString& path);
  void requestStamp();
  QSizeF customStampSize() const;

  WatermarkToolController* controller_;
  QLabel* zoom_;
  QPushButton* fit_;
  QStackedWidget* stack_;
  ZoomableViewport* viewport_;
  PpWatermarkLayer* layer_;
  QImage photo_;
  QString photoPath_;  // the path photo_ shows
  QString shownPath_;  // the path asked for
  QImage stamp_;       // the picture of the free-position layout
  QString stampKey_;
  std::optional<QPointF> dragFrom_;
  bool scaleKnown_ = false;
};

}  // namespace zv
