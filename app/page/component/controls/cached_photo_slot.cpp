/*
 * Moves one picture from the shared cache to its owner's paint code. setSource() stores a source
 * and shows it if already cached. load() asks the cache at most once per source, and its answer
 * ends in show(), which updates the state, repaints and emits arrived(). generation_ ties each
 * answer to the source it was asked for.
 */
#include "page/component/controls/cached_photo_slot.h"

#include "service/photo_cache/decoded_photo_cache.h"
#include "utils/future_chain.h"

#include <QWidget>

namespace zv {

CachedPhotoSlot::CachedPhotoSlot(QWidget* owner) : QObject(owner), owner_(owner) {
  fade_.setStartValue(0.0);
  fade_.setEndValue(1.0);
  fade_.setDuration(200);
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    opacity_ = v.toDouble();
    owner_->update();
  });
}

void CachedPhotoSlot::request(const QString& key, std::function<QImage()> decode) {
  setSource(key, std::move(decode));
  load();
}

// The same key drops the new decode, even after a failure; only reset() lets that key be asked
// again. A cached picture emits arrived() before this returns.
void CachedPhotoSlot::setSource(const QString& key, std::function<QImage()> decode) {
  if (key == key_ && decode_) return;
  reset();
  key_ = key;
  decode_ = std::move(decode);
  // Already decoded: shown at once, without waiting for a paint.
  if (std::optional<QImage> cached = DecodedPhotoCache::instance().find(key_)) {
    asked_ = true;
    show(*cached, false);
  }
}

void CachedPhotoSlot::load() {
  if (asked_ || !decode_) return;
  asked_ = true;
  DecodedPhotoCache& cache = DecodedPhotoCache::instance();
  // Looked up again, since the picture may have been cached between setSource() and the first
  // paint.
  if (std::optional<QImage> cached = cache.find(key_)) {
    show(*cached, false);
    return;
  }
  loading_ = true;
  interest_ = std::make_shared<int>(0);
  // Captured by value: if load() ran at generation 1 and a new source made it 2, the answer
  // carrying 1 is dropped.
  const quint64 generation = generation_;
  whenFinished(
      this, cache.load(key_, decode_, interest_),
      [this, generation](const QImage& image) {
        if (generation != generation_) return;
        show(image, true);
      },
      [this, generation](std::exception_ptr) {
        if (generation == generation_) show(QImage(), false);
      });
}

void CachedPhotoSlot::reset() {
  ++generation_;
  fade_.stop();
  interest_.reset();
  key_.clear();
  decode_ = nullptr;
  asked_ = false;
  image_ = QImage();
  loading_ = false;
  ready_ = false;
  opacity_ = 1;
  owner_->update();
}

void CachedPhotoSlot::show(const QImage& image, bool fade) {
  loading_ = false;
  ready_ = true;
  interest_.reset();
  image_ = image;
  if (fade && !image.isNull()) {
    opacity_ = 0;
    fade_.start();
  } else {
    opacity_ = 1;
  }
  owner_->update();
  // Emitted last, so a receiver reads the final state and may set another source from its handler.
  emit arrived();
}

}  // namespace zv

#include "moc_cached_photo_slot.cpp"
