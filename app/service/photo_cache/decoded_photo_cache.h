// Decoded pictures of photos (tile thumbnails, face avatars) shared by every
// screen: decoded on worker threads, never on the interface thread, and kept
// in memory up to a byte budget, the least recently used dropped first.
#pragma once

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

class DecodedPhotoCache {
 public:
  // 192 MiB by default: two thousand 200-pixel tiles at twice the pixels.
  static constexpr qint64 kDefaultBudget = qint64(192) << 20;

  explicit DecodedPhotoCache(qint64 byteBudget = kDefaultBudget, int threads = 0);
  ~DecodedPhotoCache();
  DecodedPhotoCache(const DecodedPhotoCache&) = delete;
  DecodedPhotoCache& operator=(const DecodedPhotoCache&) = delete;

  // The process-wide cache, or the one a test put in its place.
  static DecodedPhotoCache& instance();
  static void setInstanceForTesting(DecodedPhotoCache* cache);

  // The picture under [key] (a null image when its decode failed), marking it
  // most recently used; none when it is not cached.
  std::optional<QImage> find(const QString& key);

  // The picture under [key]: cached at once, else [decode] runs on a worker
  // (one run per key however many ask). Requests of a later turn of the
  // event loop run before earlier ones (those of one turn in order), so a
  // screen just opened is not stuck behind one just left. A run whose every
  // asker has let go of its [interest] before it starts is skipped and gives
  // a null image without caching it; an empty [interest] always runs.
  QFuture<QImage> load(const QString& key, std::function<QImage()> decode,
                       std::weak_ptr<const void> interest = {});

  qint64 byteBudget() const { return budget_; }
  qint64 bytes() const;
  int entryCount() const;
  // Decodes that ran (skipped runs not counted).
  int decodeCount() const;
  // Blocks until every queued run has ended (tests and shutdown).
  void waitForIdle();
  // Drops the runs not started yet and waits for the others.
  void stop();
  void clear();
  // Drops every picture of the file [path]: the keys [path] and those that
  // start with [path] + "#" (its sizes and versions); gives the count.
  int removeFileImages(const QString& path);

 private:
  struct Pending;
  struct Entry {
    QImage image;
    qint64 cost = 0;
    std::list<QString>::iterator order;
  };
  void run(const QString& key, const std::shared_ptr<Pending>& pending);
  void insertLocked(const QString& key, const QImage& image);

  const qint64 budget_;
  QThreadPool pool_;
  mutable QMutex mutex_;
  QHash<QString, Entry> entries_;
  std::list<QString> order_;  // least recently used first
  QHash<QString, std::shared_ptr<Pending>> pending_;
  qint64 bytes_ = 0;
  int decodes_ = 0;
  // The turn of the event loop requests belong to; moved on once per turn.
  struct Turn {
    std::atomic<int> number{0};
    std::atomic<bool> moving{false};
  };
  std::shared_ptr<Turn> turn_ = std::make_shared<Turn>();
  int priorityNow();
};

}  // namespace zv
