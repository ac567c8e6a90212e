// A picture a widget paints from the decoded-photo cache: nothing until it
// has been decoded on a worker thread, then fading in over 200 ms; a picture
// already cached shows at once. The owner is repainted on every change.
#pragma once

#include <QImage>
#include <QObject>
#include <QVariantAnimation>

#include <functional>
#include <memory>

class QWidget;

namespace zv {

class CachedPhotoSlot : public QObject {
  Q_OBJECT
 public:
  explicit CachedPhotoSlot(QWidget* owner);

  // Shows the picture under [key], decoded by [decode] when not cached. The
  // same key again keeps what is shown or on its way.
  void request(const QString& key, std::function<QImage()> decode);
  // As request, but asks only at the first load(): a tile calls it when it
  // paints, so that only tiles in view are decoded, those on top first.
  void setSource(const QString& key, std::function<QImage()> decode);
  void load();
  // Shows nothing and forgets the source; an answer on its way is dropped.
  void reset();

  const QString& key() const { return key_; }
  bool loading() const { return loading_; }
  // The decode ended: the picture, or a null image when it failed.
  bool ready() const { return ready_; }
  bool failed() const { return ready_ && image_.isNull(); }
  const QImage& image() const { return image_; }
  double opacity() const { return opacity_; }

 signals:
  void arrived();

 private:
  void show(const QImage& image, bool fade);

  QWidget* owner_;
  QString key_;
  std::function<QImage()> decode_;
  bool asked_ = false;
  QImage image_;
  bool loading_ = false;
  bool ready_ = false;
  double opacity_ = 1;
  quint64 generation_ = 0;
  // Held while the answer is wanted; dropping it lets the cache skip the run.
  std::shared_ptr<int> interest_;
  QVariantAnimation fade_;
};

}  // namespace zv
