/*
 * Looks up a shooting time among the stored ones first, then among the reads still running, and
 * only then starts a worker. The result is stored on the application object's thread, so callers
 * should ask from that thread too: the tables have no lock.
 */
#include "controller/pick_photo/pick_shoot_time_cache.h"

#include <QCoreApplication>
#include <QtConcurrent>

#include "utils/pr_shoot_time.h"

namespace zv {

PickShootTimeCache::PickShootTimeCache(Resolver resolver, int capacity)
    : resolver_(resolver ? std::move(resolver) : Resolver(resolveShootTimeMs)), capacity_(std::max(1, capacity)) {}

PickShootTimeCache& PickShootTimeCache::instance() {
  static PickShootTimeCache cache;
  return cache;
}

QFuture<qint64> PickShootTimeCache::shootTimeMs(const QString& path) {
  if (const auto hit = times_.constFind(path); hit != times_.cend()) return QtFuture::makeReadyFuture(*hit);
  if (const auto running = pending_.constFind(path); running != pending_.cend()) return *running;
  const Resolver resolver = resolver_;
  QFuture<qint64> read = QtConcurrent::run([resolver, path] { return resolver(path); })
                             .then(QCoreApplication::instance(), [this, path](qint64 ms) {
                               pending_.remove(path);
                               store(path, ms);
                               return ms;
                             });
  pending_.insert(path, read);
  return read;
}

// Room is made by order of storing, not of use; a hit doesn't keep a path longer. Skipping known
// paths keeps order_ free of duplicates.
void PickShootTimeCache::store(const QString& path, qint64 ms) {
  if (times_.contains(path)) return;
  while (times_.size() >= capacity_ && !order_.isEmpty()) times_.remove(order_.takeFirst());
  times_.insert(path, ms);
  order_ << path;
}

}  // namespace zv
