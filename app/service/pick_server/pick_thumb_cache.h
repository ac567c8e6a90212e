#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

#include "data/pick_photo/pp_pick_settings.h"
#include "data/pick_photo/pp_project.h"

namespace zv {

// What one encoded thumbnail depends on.
struct PickThumbKey {
  QString source;        // the photo's file
  qint64 sourceBytes = 0;
  qint64 sourceMtimeMs = 0;
  int edge = 0;          // longest side in pixels
  QByteArray watermark;  // the watermark's configuration, and its image's size and time when it has one
};

// Where the thumbnail route keeps a project's thumbnail of `source` at
// `edge`: the cache folder, the file's name and the watermark configuration
// the engine is handed (empty without a watermark); none when the photo is
// not a file. Reads the photo's and the watermark picture's sizes and times,
// so not on the interface thread.
struct PickThumbPlace {
  QString folder;
  QString name;
  QString json;
};
std::optional<PickThumbPlace> pickThumbPlaceOf(const QString& source, int edge, const std::optional<PpProject>& project,
                                               const std::optional<PpProjectSettings>& settings);

// Encoded thumbnails kept on disk, one folder a project, bounded as a
// whole: the least recently used files go first. A file is named after the
// photo and edge, then after everything else of its key, so that storing a
// thumbnail removes those of the same photo and edge made for an older
// photo or watermark. Thread-safe; every call but pathOf and touch reads
// or writes files, so none belongs on the interface thread.
class PickThumbCache {
 public:
  static constexpr qint64 kDefaultMaxBytes = 256ll * 1024 * 1024;
  explicit PickThumbCache(qint64 maxBytes = kDefaultMaxBytes) : max_bytes_(maxBytes) {}

  static QString fileName(const PickThumbKey& key);

  // The stored thumbnail opened for reading, or none. A file another cache
  // wrote into a folder this one had listed already (thumbnails made ahead
  // of the server) is taken up.
  std::unique_ptr<QFile> open(const QString& folder, const QString& name);
  // The full path open() reads.
  static QString pathOf(const QString& folder, const QString& name);
  // Marks the thumbnail at [path] (as pathOf gives) used now; false when the
  // cache no longer holds it. Neither touches a file nor waits for another
  // thread's work on the cache: the interface thread may call it.
  bool touch(const QString& path);
  // Writes the thumbnail (whole or not at all) and trims the cache; false
  // with the reason in `error` when the folder cannot take it.
  bool store(const QString& folder, const QString& name, const QByteArray& bytes, QString* error);

  qint64 storedBytes();

 private:
  struct Entry {
    qint64 bytes = 0;
    quint64 used = 0;  // a tick of this cache's clock
  };
  void scanLocked(const QString& folder);
  void trimLocked(const QString& keep);
  void dropLocked(const QString& path);

  const qint64 max_bytes_;
  QMutex mutex_;
  QHash<QString, Entry> entries_;  // by full path
  QSet<QString> scanned_;
  qint64 total_ = 0;
  quint64 tick_ = 0;
};

}  // namespace zv
