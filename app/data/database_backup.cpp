/*
 * Copies, inspects and restores an SQLite database as plain files, treating the main file and its
 * -wal and -shm companions as one set. A backup goes from the live file to a temporary set beside
 * it and from there into the backup folder, where a small JSON record is added. A restore goes the
 * other way: the backup's version is read again, the file is copied beside the live one, and a
 * rename swaps it in. Both merge write-ahead logs before copying. The upgrade-side entry points
 * log failures and carry on, while the restore throws.
 */
#include "data/database_backup.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "utils/data_errors.h"
#include "data/schema/schema_version.h"
#include "data/sqlite/sqlite_connection.h"
#include "utils/app_documents_path.h"

namespace zv {

namespace {

// SQLite names the companions by appending these to the full database file name, so plain
// concatenation with a path finds them.
const QString kWal = QStringLiteral("-wal");
const QString kShm = QStringLiteral("-shm");

// Derived from the live path alone, so the backup, the search and the clearing agree on the folder
// without sharing state.
QString backupFolderOf(const QString& livePath) {
  return QDir(QFileInfo(livePath).path()).filePath(QLatin1String(DatabaseBackupManager::kBackupFolderName));
}

// An absent file counts as success. That lets the retry loops run again from the top after a
// partial pass, since files already gone are skipped.
void removeIfExists(const QString& path) {
  if (!QFileInfo::exists(path)) return;
  QFile file(path);
  if (!file.remove()) throw FileSystemError(QStringLiteral("无法删除文件：%1（%2）").arg(path, file.errorString()));
}

// A byte copy written to disk before it returns; an existing target is
// replaced.
void copyFileDurably(const QString& source, const QString& target) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) {
    throw FileSystemError(QStringLiteral("无法读取文件：%1（%2）").arg(source, in.errorString()));
  }
  QFile out(target);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw FileSystemError(QStringLiteral("无法写入文件：%1（%2）").arg(target, out.errorString()));
  }
  // One 1 MiB buffer is reused for the whole copy, so memory use does not grow with the database.
  // An empty source ends the loop at the first read and leaves an empty target.
  QByteArray buffer(1 << 20, Qt::Uninitialized);
  for (;;) {
    const qint64 n = in.read(buffer.data(), buffer.size());
    if (n < 0) throw FileSystemError(QStringLiteral("无法读取文件：%1（%2）").arg(source, in.errorString()));
    if (n == 0) break;
    if (out.write(buffer.constData(), n) != n) {
      throw FileSystemError(QStringLiteral("无法写入文件：%1（%2）").arg(target, out.errorString()));
    }
  }
  // Two steps are needed: flush() hands Qt's own buffer to the system, and fsync() makes the
  // system put it on disk. Without the second, a power loss could leave a short file after the
  // caller has moved on.
  if (!out.flush() || ::fsync(out.handle()) != 0) {
    throw FileSystemError(QStringLiteral("无法写入文件：%1（%2）").arg(target, out.errorString()));
  }
}

// Lets Qt do the quoting and escaping by wrapping the text in a one-element array, then cutting
// off the two brackets. For example a"b becomes ["a\"b"] and is returned as "a\"b", quotes
// included.
QString jsonString(const QString& text) {
  const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(array.mid(1, array.size() - 2));
}

}  // namespace

void DatabaseBackupManager::backupAtRest(const QString& appVersion, const QString& livePath,
                                         int schemaVersion) noexcept {
  // Merging first puts recent commits into the main file. If the merge fails, the copy still
  // carries them, because copyDbSnapshot takes the -wal file along.
  checkpointWalBestEffort(livePath);
  const std::optional<QString> folder = tryBackupDir(livePath);
  if (!folder) return;
  // The temporary set lies beside the live file and not in the backup folder, so clearBackupDir
  // cannot delete it in the middle of the exchange.
  const QString temp = QDir(QFileInfo(livePath).path()).filePath(QLatin1String(kSnapshotTempName));
  try {
    copyDbSnapshot(livePath, temp);
    // The old backup goes only after the first copy has succeeded. If that copy throws, for
    // instance on a full disk, this line is not reached and the old backup stays.
    clearBackupDir(*folder);
    copyDbSnapshot(temp, QDir(*folder).filePath(QLatin1String(kBackupFileName)));
    QFile meta(QDir(*folder).filePath(QLatin1String(kBackupMetaFileName)));
    // A failure here leaves the copied database usable: without a valid record, findBestCompatible
    // falls back to the file's time and an empty application version.
    if (!meta.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        meta.write(backupMetaJson(schemaVersion, QDateTime::currentDateTime(), appVersion)) < 0 || !meta.flush()) {
      throw FileSystemError(QStringLiteral("无法写入备份记录：%1（%2）").arg(meta.fileName(), meta.errorString()));
    }
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("⚠️ 数据库备份失败，继续升级 (%1): %2").arg(livePath, errorText(e));
  }
  // A separate try block, so that the temporary set is deleted whether the steps above finished or
  // threw. Its own catch keeps a failed deletion from leaving this noexcept function, which would
  // end the process.
  try {
    deleteDbSnapshot(temp);
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("⚠️ 清理备份临时文件失败 (%1): %2").arg(temp, errorText(e));
  }
}

std::optional<int> DatabaseBackupManager::readEffectiveUserVersion(const QString& path) {
  if (!QFileInfo::exists(path)) return std::nullopt;
  SqliteConnection db(path, SqliteConnection::OpenMode::ReadWrite);
  // Makes SQLite refuse statements that would change the database through this connection,
  // although the file is opened for writing.
  db.execute(QStringLiteral("PRAGMA query_only = ON"));
  return db.userVersion();
}

std::optional<DatabaseBackupInfo> DatabaseBackupManager::findBestCompatible(const QString& livePath) noexcept {
  try {
    const std::optional<QString> folder = tryBackupDir(livePath);
    if (!folder) return std::nullopt;
    const QString backup = QDir(*folder).filePath(QLatin1String(kBackupFileName));
    if (!QFileInfo::exists(backup)) return std::nullopt;
    const std::optional<int> version = readEffectiveUserVersion(backup);
    // The version comes from the database itself. The schemaVersion in the JSON record plays no
    // part in the decision, so a wrong or missing record cannot make a newer backup look
    // compatible.
    if (!version || *version > kDatabaseSchemaVersion) return std::nullopt;
    // Starts with the file's own time and no application version; a readable record then replaces
    // both.
    DatabaseBackupInfo info{*version, backup, QFileInfo(backup).lastModified(), QString()};
    if (const auto meta = readBackupMeta(*folder)) {
      info.backedUpAt = meta->backedUpAt;
      info.appVersion = meta->appVersion;
    }
    return info;
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("⚠️ 读取备份失败，视为无可用备份 (%1): %2").arg(livePath, errorText(e));
    return std::nullopt;
  }
}

void DatabaseBackupManager::restoreToLive(const DatabaseBackupInfo& info, const QString& livePath) {
  std::optional<int> version;
  try {
    // Read again although `info` already holds a version, because the file may have changed or
    // vanished since the search. A read error and a missing file end in the same StateError below.
    version = readEffectiveUserVersion(info.path);
  } catch (const std::exception&) {
    version.reset();
  }
  if (!version) throw StateError(QStringLiteral("备份数据库不存在或无法读取版本"));
  // Only a higher version is refused. With 49 in `info`, a backup that now reads 50 throws, while
  // 49 or 48 goes on. Nothing has been written up to this point.
  if (*version > info.schemaVersion) {
    throw StateError(QStringLiteral("备份实际数据库版本 %1 高于记录的 %2，可能已被新版 WAL 污染，无法安全恢复")
                         .arg(*version)
                         .arg(info.schemaVersion));
  }
  // Only the main file of the backup is copied below, so whatever its log holds has to be merged
  // into it first.
  checkpointWalBestEffort(info.path);

  // The live file stays in place until the copy is complete on disk; the
  // rename then swaps it in one step.
  const QString temp = QDir(QFileInfo(livePath).path()).filePath(QLatin1String(kRestoreTempName));
  try {
    // The temporary file shares the live file's folder and therefore its file system, which the
    // rename further down depends on.
    copyFileDurably(info.path, temp);
  } catch (...) {
    QFile::remove(temp);
    throw;
  }
  // Merge what the live log still holds before its log is removed, so that a
  // stop between here and the rename loses nothing.
  checkpointWalBestEffort(livePath);
  // The old log must be gone before the swap, or SQLite could take it for the log of the restored
  // file. Up to five attempts are made, with 800 ms of waiting in total; after the last, the
  // temporary copy is removed and the live main file is still in place.
  for (int attempt = 1;; ++attempt) {
    try {
      removeIfExists(livePath + kWal);
      removeIfExists(livePath + kShm);
      break;
    } catch (const FileSystemError&) {
      if (attempt == 5) {
        QFile::remove(temp);
        throw;
      }
      QThread::msleep(80 * attempt);
    }
  }
  // The error_code form reports failure without throwing, which leaves room to remove the
  // temporary copy first. Going through UTF-16 keeps non-ASCII characters in the path intact.
  std::error_code error;
  std::filesystem::rename(std::filesystem::path(temp.toStdU16String()),
                          std::filesystem::path(livePath.toStdU16String()), error);
  if (error) {
    QFile::remove(temp);
    throw FileSystemError(QStringLiteral("无法替换数据库文件：%1（%2）")
                              .arg(livePath, QString::fromLocal8Bit(error.message().c_str())));
  }
  // Clears companions that may have appeared since the loop above; they would belong to the
  // replaced file.
  deleteWalShm(livePath);
}

void DatabaseBackupManager::clearAll(const QString& livePath) noexcept {
  try {
    clearBackupDir(backupFolderOf(livePath));
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("⚠️ 清理备份目录失败 (%1): %2").arg(livePath, errorText(e));
  }
}

void DatabaseBackupManager::checkpointWal(const QString& path) {
  SqliteConnection db(path, SqliteConnection::OpenMode::ReadWrite);
  // In TRUNCATE mode a completed checkpoint moves the log's content into the main file and cuts
  // the log to zero bytes, so the main file alone then holds the database.
  db.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

void DatabaseBackupManager::checkpointWalBestEffort(const QString& path) noexcept {
  try {
    checkpointWal(path);
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("⚠️ WAL checkpoint 跳过 (%1): %2").arg(path, errorText(e));
  }
}

std::optional<QString> DatabaseBackupManager::tryBackupDir(const QString& livePath) noexcept {
  try {
    // The parent folder is prepared before the backup folder inside it. The search for a backup
    // comes through here too, so merely looking for one can create both folders.
    ensureAppDirectory(QFileInfo(livePath).path());
    const QString folder = backupFolderOf(livePath);
    ensureAppDirectory(folder);
    return folder;
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("⚠️ 备份目录不可用 (%1): %2").arg(livePath, errorText(e));
    return std::nullopt;
  }
}

// Makes the target set mirror the source set, so the two hops of a backup keep a log that could
// not be merged. The main file goes first; a throw partway leaves a mixed target, which
// backupAtRest confines to its temporary set on the first hop.
void DatabaseBackupManager::copyDbSnapshot(const QString& source, const QString& target) {
  copyFileDurably(source, target);
  for (const QString& suffix : {kWal, kShm}) {
    // A companion left from an older copy must not be read with the new file.
    if (QFileInfo::exists(source + suffix)) {
      copyFileDurably(source + suffix, target + suffix);
    } else {
      removeIfExists(target + suffix);
    }
  }
}

void DatabaseBackupManager::clearBackupDir(const QString& folder) {
  const QDir dir(folder);
  if (!dir.exists()) return;
  // Hidden files have to be asked for, since QDir leaves out dot files otherwise. Subfolders are
  // not touched, and the first file that cannot be removed ends the pass with an exception.
  for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
    removeIfExists(entry.absoluteFilePath());
  }
}

void DatabaseBackupManager::deleteDbSnapshot(const QString& path) {
  for (int attempt = 1;; ++attempt) {
    try {
      removeIfExists(path);
      removeIfExists(path + kWal);
      removeIfExists(path + kShm);
      return;
    } catch (const FileSystemError&) {
      // The fifth failure is passed on to the caller; earlier ones lead to a longer wait each
      // time.
      if (attempt == 5) throw;
      QThread::msleep(80 * attempt);
    }
  }
}

void DatabaseBackupManager::deleteWalShm(const QString& path) {
  removeIfExists(path + kWal);
  removeIfExists(path + kShm);
}

// Missing keys are tolerated, but a known key with the wrong type or an unreadable time rejects
// the whole record. The caller thus gets either consistent values or none.
std::optional<DatabaseBackupManager::BackupMeta> DatabaseBackupManager::readBackupMeta(const QString& backupFolder) {
  const QString path = QDir(backupFolder).filePath(QLatin1String(kBackupMetaFileName));
  if (!QFileInfo::exists(path)) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QJsonParseError parseError{};
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
  if (parseError.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject object = doc.object();
  BackupMeta meta;
  if (object.contains(QLatin1String("backedUpAt"))) {
    const QJsonValue value = object.value(QLatin1String("backedUpAt"));
    if (!value.isString()) return std::nullopt;
    // Microsecond digits beyond the milliseconds are dropped, not rounded.
    static const QRegularExpression micros(QStringLiteral("(\\.\\d{3})\\d+"));
    // The stored text has no zone, so Qt reads it as local time, which matches how backupMetaJson
    // writes it.
    meta.backedUpAt = QDateTime::fromString(QString(value.toString()).replace(micros, QStringLiteral("\\1")),
                                            Qt::ISODateWithMs);
    if (!meta.backedUpAt.isValid()) return std::nullopt;
  } else {
    meta.backedUpAt = QFileInfo(path).lastModified();
  }
  if (object.contains(QLatin1String("appVersion"))) {
    const QJsonValue value = object.value(QLatin1String("appVersion"));
    if (!value.isString()) return std::nullopt;
    meta.appVersion = value.toString();
  }
  return meta;
}

QByteArray DatabaseBackupManager::backupMetaJson(int schemaVersion, const QDateTime& backedUpAt,
                                                 const QString& appVersion) {
  // Qt's JSON objects sort their keys; the record keeps this order.
  const QString text = QStringLiteral("{\"schemaVersion\":%1,\"backedUpAt\":%2,\"appVersion\":%3}")
                           .arg(schemaVersion)
                           .arg(jsonString(backedUpAt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))),
                                jsonString(appVersion));
  return text.toUtf8();
}

}  // namespace zv
