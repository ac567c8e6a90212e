// The information store of the remote-image file cache: one JSON file that
// says, per cached URL, until when its file is fresh and when it was last
// used. The cached file's name is never kept here; it is always derived
// from the URL, so a tampered store cannot point the cache at other files.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace zv {

struct CacheObject {
  QString url;
  qint64 validTillMs = 0;  // ms since the epoch; the file is stale from then on
  qint64 touchedMs = 0;    // ms since the epoch of the last use
};

class CacheInfoStore {
 public:
  explicit CacheInfoStore(QString path) : path_(std::move(path)) {}

  // Reads the file. A missing file gives an empty store (true); an
  // unreadable or damaged one gives an empty store too (false), and records
  // that fail the checks are skipped one by one.
  bool load();
  // Writes the whole store atomically (the old file stays on failure).
  bool save() const;

  std::optional<CacheObject> get(const QString& url) const;
  void put(const CacheObject& object);
  void touch(const QString& url, qint64 nowMs);
  void remove(const QString& url);
  // The URLs to drop so that at most [capacity] remain, least recently
  // used first; [keep] is never among them.
  QStringList overflow(int capacity, const QString& keep = {}) const;
  QStringList urls() const { return objects_.keys(); }
  int size() const { return int(objects_.size()); }
  const QString& path() const { return path_; }

 private:
  QString path_;
  QHash<QString, CacheObject> objects_;
};

}  // namespace zv
