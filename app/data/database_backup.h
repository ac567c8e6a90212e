#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace zv {

// The one backup found beside the database, as offered to the user.
struct DatabaseBackupInfo {
  int schemaVersion = 0;  // effective user version of the backup file
  QString path;           // full path of backups/zorvik_ai.backup.db
  QDateTime backedUpAt;   // local time, from the record or a file time
  QString appVersion;     // from the record; empty without one
};

// File work on the closed database: the backup taken before an upgrade, the
// search for a backup this application can open, the restore and the
// clearing of the backup folder. Each opens short connections of its own.
// Console lines: "⚠️ ..." on the failures that are only logged.
class DatabaseBackupManager {
 public:
  static constexpr char kBackupFolderName[] = "backups";
  static constexpr char kBackupFileName[] = "zorvik_ai.backup.db";
  static constexpr char kBackupMetaFileName[] = "zorvik_ai.backup.meta.json";
  static constexpr char kSnapshotTempName[] = ".zorvik_ai.backup.db.tmp";
  static constexpr char kRestoreTempName[] = ".zorvik_ai.restore.db.tmp";

  // Copies the closed live database (after merging its write-ahead log)
  // into backups/ with its record, replacing the previous backup only once
  // the new snapshot exists. Never fails: problems are logged.
  static void backupAtRest(const QString& appVersion, const QString& livePath, int schemaVersion) noexcept;

  // The user version SQLite reports for the file with any -wal beside it;
  // none when the file does not exist. Throws SqliteError.
  static std::optional<int> readEffectiveUserVersion(const QString& path);

  // The backup when one exists whose version this application can open
  // (at most 50); any failure is logged and answers none.
  static std::optional<DatabaseBackupInfo> findBestCompatible(const QString& livePath) noexcept;

  // Makes the backup the live database: the backup is copied to a temporary
  // file beside the live one and renamed over it, so the live file is never
  // missing. Throws StateError when the backup vanished, cannot be read or
  // reads newer than `info` says; FileSystemError when a file step fails.
  static void restoreToLive(const DatabaseBackupInfo& info, const QString& livePath);

  // Deletes every file in backups/; never fails (logged).
  static void clearAll(const QString& livePath) noexcept;

  // Building blocks, public for tests.
  static void checkpointWal(const QString& path);
  static void checkpointWalBestEffort(const QString& path) noexcept;
  static std::optional<QString> tryBackupDir(const QString& livePath) noexcept;
  // Copies source, then source-wal and source-shm when they exist, each to
  // target + the same suffix; stale companions of the target are removed.
  static void copyDbSnapshot(const QString& source, const QString& target);
  static void clearBackupDir(const QString& folder);
  // Deletes path, path-wal and path-shm with up to five attempts (waits of
  // 80, 160, 240 and 320 ms between them).
  static void deleteDbSnapshot(const QString& path);
  static void deleteWalShm(const QString& path);
  struct BackupMeta {
    QString appVersion;
    QDateTime backedUpAt;
  };
  static std::optional<BackupMeta> readBackupMeta(const QString& backupFolder);
  // The record text: {"schemaVersion":N,"backedUpAt":"...","appVersion":"..."}
  static QByteArray backupMetaJson(int schemaVersion, const QDateTime& backedUpAt, const QString& appVersion);
};

}  // namespace zv
