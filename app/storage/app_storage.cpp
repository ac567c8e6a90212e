/*
 * Keeps the application's settings as one JSON object in memory and rewrites it whole to a main
 * and a backup file. A change updates the map at once and marks a flush as pending; a queued call
 * later turns the map into bytes and hands them to a single writer thread. flushNow() does the
 * same on the caller's thread after waiting for that writer. The functions at the end manage the
 * one process-wide container: create the folder, copy older files in, open, and only then publish
 * it.
 */
#include "storage/app_storage.h"

#include "utils/data_errors.h"
#include "storage/key_value_store.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>

#include <memory>

namespace zv {

namespace {

constexpr const char* kMainSuffix = "gs";
constexpr const char* kBackupSuffix = "bak";

QString storageFileName(const char* suffix) {
  return QString::fromLatin1(AppStorage::kName) + QLatin1Char('.') + QString::fromLatin1(suffix);
}

// Missing and Empty are ordinary starts without content; Bad is content that could not be read or
// understood, and open() logs a warning for it.
enum class LoadState { Missing, Empty, Bad, Ok };

struct Loaded {
  LoadState state = LoadState::Missing;
  QJsonObject map;
};

// A JSON null counts as an empty container, as older writers left it.
Loaded loadFile(const QString& path) {
  Loaded out;
  QFile file(path);
  if (!file.exists()) return out;
  if (!file.open(QIODevice::ReadOnly)) {
    out.state = LoadState::Bad;
    return out;
  }
  // Trimming makes a file holding only spaces or line ends count as Empty instead of a parse
  // error.
  const QByteArray bytes = file.readAll().trimmed();
  if (bytes.isEmpty()) {
    out.state = LoadState::Empty;
    return out;
  }
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
  if (err.error != QJsonParseError::NoError) {
    out.state = LoadState::Bad;
  } else if (doc.isObject()) {
    out.state = LoadState::Ok;
    out.map = doc.object();
  } else if (doc.isNull()) {
    out.state = LoadState::Empty;
  } else {
    // Valid JSON of another shape, such as [1,2], cannot serve as the key-value map.
    out.state = LoadState::Bad;
  }
  return out;
}

bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error) {
  // QSaveFile writes a temporary file, flushes it and renames it over the
  // old one, so a crash mid-write leaves the previous content intact.
  QSaveFile file(path);
  // The steps stop at the first failure. Without a successful commit() the old file stays in
  // place, also after a short write.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    *error = file.errorString();
    return false;
  }
  return true;
}

QString g_folder_override;
LegacyStorageRootProvider g_legacy_root_provider;
// Owns the open container; null before initAppStorage and after a release.
std::unique_ptr<AppStorage> g_storage;

}  // namespace

AppStorage::AppStorage(QString folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), writer_(std::make_unique<QThreadPool>()) {
  // One writer, so the files are rewritten in the order of the changes.
  writer_->setMaxThreadCount(1);
}

// Queued writer tasks use this object, so they must finish before its members go; a change still
// pending is written here too.
AppStorage::~AppStorage() { flushNow(); }

QString AppStorage::mainFilePath() const { return QDir(folder_).filePath(storageFileName(kMainSuffix)); }
QString AppStorage::backupFilePath() const { return QDir(folder_).filePath(storageFileName(kBackupSuffix)); }

void AppStorage::open() {
  map_ = QJsonObject();
  const Loaded main = loadFile(mainFilePath());
  if (main.state == LoadState::Ok) {
    // An intact main file is taken as it is, with no write, and the backup is not even read.
    map_ = main.map;
    return;
  }
  if (main.state == LoadState::Bad) qWarning().noquote() << "Corrupted box, recovering backup file";
  // An empty main file with a good backup is a write cut short, not a
  // fresh start: the backup still holds the user's data.
  const Loaded backup = loadFile(backupFilePath());
  if (backup.state == LoadState::Ok) {
    map_ = backup.map;
  } else if (backup.state == LoadState::Bad) {
    qWarning().noquote() << "Can not recover Corrupted box";
  }
  // Written on the calling thread, so both files exist when open() returns. This counts as a
  // flush: a fresh start leaves flushCount() at 1.
  writeFiles(QJsonDocument(map_).toJson(QJsonDocument::Compact));
  ++flush_count_;
}

std::optional<QString> AppStorage::readString(const QString& key) const {
  const QJsonValue v = map_.value(key);
  if (!v.isString()) return std::nullopt;
  return v.toString();
}

std::optional<bool> AppStorage::readBool(const QString& key) const {
  const QJsonValue v = map_.value(key);
  if (!v.isBool()) return std::nullopt;
  return v.toBool();
}

// Accepts JSON numbers only: a stored "2" gives none. A number with a fraction, such as 2.5, is
// present but gives 0.
std::optional<qint64> AppStorage::readInt(const QString& key) const {
  const QJsonValue v = map_.value(key);
  if (!v.isDouble()) return std::nullopt;
  return v.toInteger();
}

std::optional<QJsonObject> AppStorage::readObject(const QString& key) const {
  const QJsonValue v = map_.value(key);
  if (!v.isObject()) return std::nullopt;
  return v.toObject();
}

void AppStorage::write(const QString& key, const QJsonValue& value) {
  map_.insert(key, value);
  scheduleFlush();
}

void AppStorage::writeInMemory(const QString& key, const QJsonValue& value) { map_.insert(key, value); }

void AppStorage::remove(const QString& key) {
  map_.remove(key);
  scheduleFlush();
}

void AppStorage::erase() {
  map_ = QJsonObject();
  scheduleFlush();
}

bool AppStorage::flushNow() {
  // Waits first, so that the write below cannot overlap with one on the writer thread and
  // last_write_ok_ tells the outcome of the latest write.
  writer_->waitForDone();
  if (!flush_pending_) return last_write_ok_;
  // Cleared so that the call already queued by scheduleFlush() finds nothing left to do.
  flush_pending_ = false;
  ++flush_count_;
  return writeFiles(QJsonDocument(map_).toJson(QJsonDocument::Compact));
}

// Joins changes into one flush: of ten writes in a row, the first sets the flag and queues the
// call, and the other nine return here.
void AppStorage::scheduleFlush() {
  if (flush_pending_) return;
  flush_pending_ = true;
  QMetaObject::invokeMethod(
      this, [this] { if (flush_pending_) flush(); }, Qt::QueuedConnection);
}

void AppStorage::flush() {
  flush_pending_ = false;
  ++flush_count_;
  // Each file is synced to the disk before it replaces the old one, which
  // on a busy disk holds the caller for tens of milliseconds: not the
  // interface thread's.
  writer_->start([this, bytes = QJsonDocument(map_).toJson(QJsonDocument::Compact)] { writeFiles(bytes); });
}

// Runs on the writer thread or the caller's, which is why last_write_ok_ is atomic. The main file
// goes first; if it fails, the backup is left untouched and keeps the earlier content.
bool AppStorage::writeFiles(const QByteArray& bytes) {
  QString error;
  if (!writeAtomically(mainFilePath(), bytes, &error)) {
    qWarning().noquote() << "写入配置文件失败: " + mainFilePath() + " " + error;
    last_write_ok_ = false;
    return false;
  }
  if (!writeAtomically(backupFilePath(), bytes, &error)) {
    qWarning().noquote() << "写入配置备份失败: " + backupFilePath() + " " + error;
    last_write_ok_ = false;
    return false;
  }
  last_write_ok_ = true;
  return true;
}

QString appStorageFolder() {
  if (!g_folder_override.isEmpty()) return g_folder_override;
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void setAppStorageFolderOverride(const QString& folder) { g_folder_override = folder; }

void setLegacyStorageRootProvider(LegacyStorageRootProvider provider) {
  g_legacy_root_provider = std::move(provider);
}

void migrateStorageFromLegacyRoot(const QString& legacyRoot, const QString& targetFolder) {
  if (legacyRoot.isEmpty()) return;
  for (const char* suffix : {kMainSuffix, kBackupSuffix}) {
    const QString name = storageFileName(suffix);
    const QString target = QDir(targetFolder).filePath(name);
    // Each file is judged by itself and an existing one is never overwritten, so running the
    // migration again cannot bring back old settings.
    if (QFileInfo::exists(target)) continue;
    const QString source = QDir(legacyRoot).filePath(name);
    if (!QFileInfo(source).isFile()) continue;
    if (!QFile::copy(source, target)) {
      qDebug().noquote() << "迁移配置文件失败: " + source;
      return;
    }
  }
}

// The order matters: the folder must exist before files are copied into it, and the copy must be
// done before open() reads them. The container is published last, so a throw on the way leaves
// none open.
void initAppStorage() {
  if (g_storage) return;
  const QString folder = appStorageFolder();
  if (folder.isEmpty() || !QDir().mkpath(folder)) {
    throw FileSystemError(QStringLiteral("无法创建配置目录: ") + folder);
  }
  if (g_legacy_root_provider) {
    try {
      if (const std::optional<QString> root = g_legacy_root_provider()) migrateStorageFromLegacyRoot(*root, folder);
    } catch (const FileSystemError& e) {
      qDebug().noquote() << "迁移配置文件跳过: " + e.message();
    }
  }
  auto storage = std::make_unique<AppStorage>(folder);
  storage->open();
  g_storage = std::move(storage);
  // The open storage now serves the backend client and tracking, in place
  // of any store set before it.
  setAppStore(nullptr);
}

AppStorage& appStorage() {
  if (!g_storage) throw StateError(QStringLiteral("initAppStorage 未先执行"));
  return *g_storage;
}

bool isAppStorageOpen() { return g_storage != nullptr; }

void releaseAppStorageForReset() {
  // Taken out of the global first, so appStorage() throws from here on. The erased map then
  // reaches both files as {}; when no container is open, the files are not touched.
  std::unique_ptr<AppStorage> storage = std::move(g_storage);
  if (!storage) return;
  setAppStore(nullptr);
  storage->erase();
  if (!storage->flushNow()) qDebug().noquote() << "重置：清空配置缓存失败: " + storage->mainFilePath();
}

}  // namespace zv

#include "moc_app_storage.cpp"
