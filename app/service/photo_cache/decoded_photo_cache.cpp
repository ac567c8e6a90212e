/*
 * Serves pictures from a map and a use-ordered list kept in step under one mutex, and decodes
 * misses on its own thread pool. load() answers from the entries, joins the pending run of the
 * same key, or queues a new one. run() decodes without the lock, stores the result, and only then
 * completes the promise whose future the askers share. Eviction takes keys from the front of the
 * list, and an entry holds its own list position so both can be updated without a search.
 */
#include "service/photo_cache/decoded_photo_cache.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QTimer>
#include <QPromise>
#include <QThread>

#include <algorithm>

namespace zv {

namespace {
DecodedPhotoCache* g_testing = nullptr;
DecodedPhotoCache* g_shared = nullptr;

// A failed decode is remembered too, so an unreadable file is not read again
// on every paint; it costs a token amount.
qint64 costOf(const QImage& image) { return std::max<qint64>(image.sizeInBytes(), 64); }
}  // namespace

// A decode that is queued or running. The map and the pool task share ownership, so removing it
// from pending_ leaves the promise alive until the task has finished it.
struct DecodedPhotoCache::Pending {
  QPromise<QImage> promise;
  QFuture<QImage> future;
  std::function<QImage()> decode;
  // Empty when one asker wants the run whatever happens.
  std::vector<std::weak_ptr<const void>> interests;
  bool unconditional = false;

  // Call with mutex_ held: load() appends to interests under that lock.
  bool wanted() const {
    return unconditional || std::any_of(interests.begin(), interests.end(), [](const auto& w) { return !w.expired(); });
  }
};

DecodedPhotoCache::DecodedPhotoCache(qint64 byteBudget, int threads) : budget_(byteBudget) {
  // Half the cores: the engine and the interface keep the rest.
  pool_.setMaxThreadCount(threads > 0 ? threads : std::max(2, QThread::idealThreadCount() / 2));
}

// Tasks capture this, so the members must outlive them. Queued runs are completed here, not
// dropped as in stop().
DecodedPhotoCache::~DecodedPhotoCache() { waitForIdle(); }

DecodedPhotoCache& DecodedPhotoCache::instance() {
  if (g_testing) return *g_testing;
  static DecodedPhotoCache* cache = [] {
    g_shared = new DecodedPhotoCache;
    // No decode outlives the application's objects: at its end the queue
    // is dropped and the running decodes are waited for.
    qAddPostRoutine([] { g_shared->stop(); });
    return g_shared;
  }();
  return *cache;
}

void DecodedPhotoCache::setInstanceForTesting(DecodedPhotoCache* cache) { g_testing = cache; }

std::optional<QImage> DecodedPhotoCache::find(const QString& key) {
  QMutexLocker lock(&mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  // splice moves the node without invalidating iterators, so the position stored in the entry
  // stays valid.
  order_.splice(order_.end(), order_, it->order);
  return it->image;
}

QFuture<QImage> DecodedPhotoCache::load(const QString& key, std::function<QImage()> decode,
                                        std::weak_ptr<const void> interest) {
  // One lock spans both lookups and the insertion; otherwise two threads could each miss and start
  // a run for the same key.
  QMutexLocker lock(&mutex_);
  if (auto it = entries_.find(key); it != entries_.end()) {
    order_.splice(order_.end(), order_, it->order);
    return QtFuture::makeReadyFuture(it->image);
  }
  // An empty interest (not an expired one) asks for the run whatever happens.
  const bool always = !interest.owner_before(std::weak_ptr<const void>{}) &&
                      !std::weak_ptr<const void>{}.owner_before(interest);
  // A joining asker's own decode is discarded; the first one's result serves both.
  if (auto it = pending_.find(key); it != pending_.end()) {
    if (always) it.value()->unconditional = true;
    else it.value()->interests.push_back(std::move(interest));
    return it.value()->future;
  }
  auto pending = std::make_shared<Pending>();
  pending->decode = std::move(decode);
  if (always) pending->unconditional = true;
  else pending->interests.push_back(std::move(interest));
  pending->promise.start();
  pending->future = pending->promise.future();
  pending_.insert(key, pending);
  // The pool takes higher priorities first and equal ones in queueing order, which gives the order
  // between and within turns.
  pool_.start([this, key, pending] { run(key, pending); }, priorityNow());
  return pending->future;
}

int DecodedPhotoCache::priorityNow() {
  QCoreApplication* app = QCoreApplication::instance();
  // With no event loop to mark turns, each request counts as a later turn and so goes ahead of
  // those still queued.
  if (!app) return ++turn_->number;
  // The first request of a turn posts the timer and the others find the flag set. The timer holds
  // turn_ by shared pointer, so it may fire after the cache is gone.
  if (!turn_->moving.exchange(true)) {
    QTimer::singleShot(0, app, [turn = turn_] {
      ++turn->number;
      turn->moving = false;
    });
  }
  return turn_->number;
}

void DecodedPhotoCache::run(const QString& key, const std::shared_ptr<Pending>& pending) {
  bool wanted = false;
  {
    QMutexLocker lock(&mutex_);
    wanted = pending->wanted();
    // Removed under the same lock as the check: an ask arriving now is either seen by wanted() or
    // starts a fresh run.
    if (!wanted) pending_.remove(key);
  }
  if (!wanted) {
    pending->promise.addResult(QImage());
    pending->promise.finish();
    return;
  }
  QImage image;
  try {
    image = pending->decode();
  } catch (...) {
    image = QImage();  // an unreadable photo shows its placeholder
  }
  {
    QMutexLocker lock(&mutex_);
    ++decodes_;
    // Stored and taken off pending_ in one locked step, so an ask in between cannot miss both and
    // decode again.
    insertLocked(key, image);
    pending_.remove(key);
  }
  pending->promise.addResult(image);
  pending->promise.finish();
}

// The caller holds mutex_.
void DecodedPhotoCache::insertLocked(const QString& key, const QImage& image) {
  if (auto old = entries_.find(key); old != entries_.end()) {
    bytes_ -= old->cost;
    order_.erase(old->order);
    entries_.erase(old);
  }
  const qint64 cost = costOf(image);
  // Tested before inserting, since an oversized picture would push out all the others and then
  // itself.
  if (cost > budget_) return;
  order_.push_back(key);
  entries_.insert(key, Entry{image, cost, std::prev(order_.end())});
  bytes_ += cost;
  while (bytes_ > budget_ && !order_.empty()) {
    auto victim = entries_.find(order_.front());
    bytes_ -= victim->cost;
    entries_.erase(victim);
    order_.pop_front();
  }
}

qint64 DecodedPhotoCache::bytes() const {
  QMutexLocker lock(&mutex_);
  return bytes_;
}

int DecodedPhotoCache::entryCount() const {
  QMutexLocker lock(&mutex_);
  return int(entries_.size());
}

int DecodedPhotoCache::decodeCount() const {
  QMutexLocker lock(&mutex_);
  return decodes_;
}

void DecodedPhotoCache::waitForIdle() { pool_.waitForDone(); }

void DecodedPhotoCache::stop() {
  // The dropped tasks never finish their promises; a QPromise destroyed unfinished cancels its
  // future, so waiters are released once pending_ is cleared too.
  pool_.clear();
  pool_.waitForDone();
  QMutexLocker lock(&mutex_);
  pending_.clear();
}

int DecodedPhotoCache::removeFileImages(const QString& path) {
  QMutexLocker lock(&mutex_);
  const QString prefix = path + QLatin1Char('#');
  int removed = 0;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it.key() == path || it.key().startsWith(prefix)) {
      bytes_ -= it->cost;
      order_.erase(it->order);
      it = entries_.erase(it);
      ++removed;
    } else {
      ++it;
    }
  }
  return removed;
}

void DecodedPhotoCache::clear() {
  QMutexLocker lock(&mutex_);
  entries_.clear();
  order_.clear();
  bytes_ = 0;
}

}  // namespace zv
