// The three-second merge animation after a one-click best group photo, laid
// over the page's work area: copies of the strip's thumbnails fly into the
// preview, whirl and shrink, a green flash, and the fused base grows to fill
// the photo area. It only draws: every pointer event reaches the page below.
#pragma once

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

namespace zv {
class CachedPhotoSlot;
}

namespace zv::ogp {

struct OgpMergeCelebrationInputs {
  // Every rectangle is measured relative to the root; the overlay covers it.
  QPointer<QWidget> root;
  // One per thumbnail of the strip, in image order; a tile not on show has
  // no rectangle.
  QList<QPointer<QWidget>> thumbnails;
  QPointer<QWidget> preview;
  QStringList thumbnailPaths;  // one per image
  QString projectFolder;
  qint64 baseImageId = 0;
  std::function<void()> onMeasured;  // once, when the rectangles are known
  std::function<void()> onFinished;  // once, at the end or when measuring gives up
};

class OgpAutoBestMergeCelebration : public QWidget {
  Q_OBJECT
 public:
  // A child of [inputs.root], covering it.
  explicit OgpAutoBestMergeCelebration(OgpMergeCelebrationInputs inputs);

  bool measured() const { return photo_area_.has_value(); }
  bool finished() const { return finished_; }
  int measureAttempts() const { return attempts_; }
  const QList<QRectF>& thumbnailRects() const { return thumb_rects_; }
  std::optional<QRectF> photoArea() const { return photo_area_; }
  // Every picture's decode has ended (a missing file decodes to nothing).
  bool picturesReady() const;
  // Animation time 0..1; tests hold it at single frames (the run stops).
  double time() const { return t_; }
  void setTimeForTesting(double t);
  QVariantAnimation& animation() { return animation_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void measure(int attempt);
  std::optional<QRectF> rectInRoot(QWidget* widget) const;
  void finish();
  void paintImageRounded(QPainter& p, const QImage& image, const QRectF& box, double radius, bool cover) const;

  OgpMergeCelebrationInputs in_;
  QVariantAnimation animation_;
  double t_ = 0;
  std::optional<QRectF> photo_area_;
  QList<QRectF> thumb_rects_;
  QList<CachedPhotoSlot*> thumbs_;
  CachedPhotoSlot* merged_;
  bool first_frame_ = false;
  bool finished_ = false;
  bool frozen_ = false;
  bool measured_notified_ = false;
  int attempts_ = 0;
};

}  // namespace zv::ogp
