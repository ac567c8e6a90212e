#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace zv {

// The key-value container `zorvik_ai_storage`: one JSON object kept in
// memory and mirrored to `zorvik_ai_storage.gs` with a copy in
// `zorvik_ai_storage.bak`. Reads come from memory; changes are written out
// once per turn of the event loop. Lives on the application's event loop.
class AppStorage : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kName = "zorvik_ai_storage";

  // `folder` must exist; nothing is read until open().
  explicit AppStorage(QString folder, QObject* parent = nullptr);
  ~AppStorage() override;

  // Loads the main file; a damaged or missing one is recovered from the
  // backup copy, else the container starts empty. The result is written
  // back at once when it did not come from an intact main file.
  void open();

  QString mainFilePath() const;
  QString backupFilePath() const;

  bool contains(const QString& key) const { return map_.contains(key); }
  // Undefined when the key is missing.
  QJsonValue read(const QString& key) const { return map_.value(key); }
  std::optional<QString> readString(const QString& key) const;
  std::optional<bool> readBool(const QString& key) const;
  std::optional<qint64> readInt(const QString& key) const;
  std::optional<QJsonObject> readObject(const QString& key) const;
  QJsonObject snapshot() const { return map_; }

  // Sets the value now and schedules one flush for the end of this turn.
  void write(const QString& key, const QJsonValue& value);
  // Sets the value in memory only; it reaches the file with the next flush.
  void writeInMemory(const QString& key, const QJsonValue& value);
  void remove(const QString& key);
  void erase();

  // Waits for the writes on their way and writes a scheduled flush now
  // (used before the process ends and by tests); false when the last
  // write failed.
  bool flushNow();
  bool hasPendingFlush() const { return flush_pending_; }
  // How many times the files were written out since construction.
  int flushCount() const { return flush_count_; }

 private:
  void scheduleFlush();
  void flush();
  bool writeFiles(const QByteArray& bytes);

  QString folder_;
  QJsonObject map_;
  bool flush_pending_ = false;
  int flush_count_ = 0;
  std::atomic<bool> last_write_ok_ = true;
  std::unique_ptr<QThreadPool> writer_;
};

// The application-support folder the container lives in; tests point it
// elsewhere with setAppStorageFolderOverride (empty text clears it).
QString appStorageFolder();
void setAppStorageFolderOverride(const QString& folder);

// Where older versions kept the container (the data root); consulted once
// by initAppStorage. Returns none when no data root can be resolved.
using LegacyStorageRootProvider = std::function<std::optional<QString>()>;
void setLegacyStorageRootProvider(LegacyStorageRootProvider provider);

// Opens the container once per process; a second call while it is open
// does nothing. Throws FileSystemError when the folder cannot be created.
void initAppStorage();
// The open container; throws StateError "initAppStorage 未先执行" before
// initAppStorage and after releaseAppStorageForReset.
AppStorage& appStorage();
bool isAppStorageOpen();
// Forgets the container and empties its files (full data reset).
void releaseAppStorageForReset();

// Copies `zorvik_ai_storage.gs` and `.bak` from `legacyRoot` into
// `targetFolder` when the target does not hold them yet; file errors end
// the copy quietly.
void migrateStorageFromLegacyRoot(const QString& legacyRoot, const QString& targetFolder);

}  // namespace zv
