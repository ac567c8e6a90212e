// The image split tool's preview: the photo in a zoomable view under pixel
// rulers, its dashed cut lines, the strips' number badges, and guides the
// pointer drags.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

#include "controller/image_split/split_lines.h"
#include "page/component/viewport/zoomable_viewport_transform.h"

class QLabel;
class QPushButton;

namespace zv {

class ZoomableViewport;
class ImageSplitRuler;

class ImageSplitPreview : public QWidget {
  Q_OBJECT
 public:
  explicit ImageSplitPreview(QWidget* parent = nullptr);

  // `shown` may be smaller than the photo; it is stretched to its pixels.
  void setPhoto(const QImage& shown, QSize pixels, const QString& key);
  void setLines(const SplitLines& lines, SplitAxisMode mode, bool interactive);
  // (vertical line, index, movement as a fraction of the width or height).
  std::function<void(bool, int, double)> onGuideDrag;

  ZoomableViewport* viewport() const { return viewport_; }
  QLabel* zoomText() const { return zoom_; }
  QPushButton* fitButton() const { return fit_; }
  // Badge centres along the mode's axis, as fractions.
  static QList<double> badgeCentres(const QList<SplitLine>& lines);
  // The photo pixels a ruler shows, from the view's transform.
  static QPair<int, int> visiblePixels(const ZoomableViewportTransform& t, Qt::Orientation axis, int photoPixels);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void paintContent(QPainter& p, double scale);
  // The line under a viewport point: (vertical, index), none when away.
  std::optional<std::pair<bool, int>> guideAt(QPointF viewportPoint) const;

  QLabel* zoom_;
  QPushButton* fit_;
  ZoomableViewport* viewport_;
  ImageSplitRuler* top_;
  ImageSplitRuler* left_;
  QImage shown_;
  QSize pixels_;
  SplitLines lines_;
  SplitAxisMode mode_ = SplitAxisMode::vertical;
  bool interactive_ = true;
  std::optional<std::pair<bool, int>> dragging_;
  QPointF dragFrom_;
  std::optional<ZoomableViewportTransform> transform_;
};

}  // namespace zv
