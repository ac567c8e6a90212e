#include "service/pick_server/pick_thumb_cache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "service/pick_server/pick_web_routes.h"
#include "utils/app_paths.h"
#include "utils/export_name.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace zv {

namespace {

constexpr const char* kSuffix = ".jpg";

QByteArray digest(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(32);
}

// The part of a name shared by every thumbnail of one photo and edge.
QString photoPart(const QString& name) { return name.section(QLatin1Char('-'), 0, 0); }

}  // namespace

std::optional<PickThumbPlace> pickThumbPlaceOf(const QString& source, int edge, const std::optional<PpProject>& project,
                                               const std::optional<PpProjectSettings>& settings) {
  const QFileInfo photo(source);
  if (!photo.isFile() || !project) return std::nullopt;
  PickThumbKey key{source, photo.size(), photo.lastModified().toMSecsSinceEpoch(), edge, {}};
  PickThumbPlace place;
  if (settings && settings->wmEnabled > 0) {
    // The watermark image must stay inside the project's own folder.
    std::optional<QString> image;
    if (settings->wmType == 1 && settings->wmImageFile && !settings->wmImageFile->isEmpty()) {
      const QString dir = AppPaths::getPpProjectWatermarkDir(project->id, project->name);
      const QString file = QDir(dir).filePath(*settings->wmImageFile);
      const QFileInfo wm(file);
      if (wm.isFile() && isStrictlyInside(dir, file)) {
        image = file;
        key.watermark = QByteArray::number(wm.size()) + ' ' + QByteArray::number(wm.lastModified().toMSecsSinceEpoch());
      }
    }
    const QByteArray json = pickThumbWatermarkJson(*settings, image);
    key.watermark += '\n' + json;
    place.json = QString::fromUtf8(json);
  }
  place.folder = QDir(AppPaths::resolvePpProjectDataPath(project->id, project->name)).filePath(QStringLiteral("pick_thumbs"));
  place.name = PickThumbCache::fileName(key);
  return place;
}

QString PickThumbCache::fileName(const PickThumbKey& key) {
  const QByteArray photo = key.source.toUtf8() + '\n' + QByteArray::number(key.edge);
  QByteArray rest = QByteArray::number(key.sourceBytes) + '\n' + QByteArray::number(key.sourceMtimeMs) + '\n';
  rest += key.watermark;
  return QString::fromLatin1(digest(photo) + '-' + digest(rest) + kSuffix);
}

void PickThumbCache::scanLocked(const QString& folder) {
  if (scanned_.contains(folder)) return;
  scanned_.insert(folder);
  // Files of an earlier run, oldest first used first.
  QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Time | QDir::Reversed);
  for (const QFileInfo& f : files) {
    const QString path = f.absoluteFilePath();
    if (entries_.contains(path)) continue;
    entries_.insert(path, Entry{f.size(), ++tick_});
    total_ += f.size();
  }
  trimLocked(QString());
}

void PickThumbCache::dropLocked(const QString& path) {
  auto it = entries_.find(path);
  if (it == entries_.end()) return;
  total_ -= it->bytes;
  entries_.erase(it);
  QFile::remove(path);
}

void PickThumbCache::trimLocked(const QString& keep) {
  if (total_ <= max_bytes_) return;
  std::vector<std::pair<quint64, QString>> byUse;
  byUse.reserve(size_t(entries_.size()));
  for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) byUse.emplace_back(it->used, it.key());
  std::sort(byUse.begin(), byUse.end());
  for (const auto& [used, path] : byUse) {
    if (total_ <= max_bytes_) break;
    if (path != keep) dropLocked(path);
  }
}

QString PickThumbCache::pathOf(const QString& folder, const QString& name) { return QDir(folder).absoluteFilePath(name); }

bool PickThumbCache::touch(const QString& path) {
  // A worker may hold the lock while it lists or trims a folder: the
  // interface thread does not wait for it, and this use goes unnoted.
  std::unique_lock<QMutex> lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return true;
  auto it = entries_.find(path);
  if (it == entries_.end()) return false;
  it->used = ++tick_;
  return true;
}

std::unique_ptr<QFile> PickThumbCache::open(const QString& folder, const QString& name) {
  const QString path = pathOf(folder, name);
  {
    QMutexLocker lock(&mutex_);
    scanLocked(folder);
    auto it = entries_.find(path);
    if (it == entries_.end()) {
      const QFileInfo made(path);
      if (!made.isFile()) return nullptr;
      it = entries_.insert(path, Entry{made.size(), 0});
      total_ += made.size();
    }
    it->used = ++tick_;
  }
  auto file = std::make_unique<QFile>(path);
  if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
    QMutexLocker lock(&mutex_);
    dropLocked(path);
    return nullptr;
  }
  return file;
}

bool PickThumbCache::store(const QString& folder, const QString& name, const QByteArray& bytes, QString* error) {
  if (!QDir().mkpath(folder)) {
    if (error) *error = QStringLiteral("无法创建文件夹 ") + folder;
    return false;
  }
  const QString path = QDir(folder).absoluteFilePath(name);
  // Written aside and renamed, so a reader never sees half a thumbnail.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  QMutexLocker lock(&mutex_);
  scanLocked(folder);
  const QString photo = QDir(folder).absoluteFilePath(photoPart(name));
  std::vector<QString> older;
  for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
    if (it.key() != path && it.key().startsWith(photo + QLatin1Char('-'))) older.push_back(it.key());
  }
  for (const QString& p : older) dropLocked(p);
  if (auto it = entries_.find(path); it != entries_.end()) total_ -= it->bytes;
  entries_.insert(path, Entry{bytes.size(), ++tick_});
  total_ += bytes.size();
  trimLocked(path);
  return true;
}

qint64 PickThumbCache::storedBytes() {
  QMutexLocker lock(&mutex_);
  return total_;
}

}  // namespace zv
