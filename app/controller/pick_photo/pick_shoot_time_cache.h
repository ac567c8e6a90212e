#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace zv {

// Shooting times of the photos whose info strip was shown, at most
// `capacity` paths (the oldest go first). A miss reads the file on a worker
// thread (resolveShootTimeMs), never on the event loop; two asks for one
// path share the read.
class PickShootTimeCache {
 public:
  using Resolver = std::function<qint64(const QString& path)>;
  static constexpr int kCapacity = 500;

  // `resolver`: none for resolveShootTimeMs.
  explicit PickShootTimeCache(Resolver resolver = {}, int capacity = kCapacity);

  // The process-wide cache of the pick screens.
  static PickShootTimeCache& instance();

  // ms since the epoch (0 when nothing could be read).
  QFuture<qint64> shootTimeMs(const QString& path);
  int size() const { return int(times_.size()); }
  bool contains(const QString& path) const { return times_.contains(path); }

 private:
  void store(const QString& path, qint64 ms);

  Resolver resolver_;
  int capacity_;
  QHash<QString, qint64> times_;
  QList<QString> order_;  // oldest first
  QHash<QString, QFuture<qint64>> pending_;
};

}  // namespace zv
