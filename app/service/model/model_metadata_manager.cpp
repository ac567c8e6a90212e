/*
 * Reads and writes the size record file behind a single lock. The public methods take the mutex
 * and then work through loadLocked and saveLocked, which expect it to be held. A change loads the
 * record, edits the map and writes it all back under the same lock. Loading also rewrites old
 * address keys, so a read can cause a write.
 */
#include "service/model/model_metadata_manager.h"

#include "service/model/model_catalogue.h"
#include "service/model/model_paths.h"
#include "utils/app_documents_path.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

namespace zv {

namespace {

bool isAddressKey(const QString& key) {
  return (key.startsWith(QLatin1String("http://")) || key.startsWith(QLatin1String("https://"))) &&
         key.contains(QLatin1String("/model/"));
}

// Address keys become relative keys; a plain relative key wins over an
// address key for the same file. Answers whether any key was migrated.
bool migrateAddressKeys(ModelMetadata& record) {
  QMap<QString, qint64> out;
  bool migrated = false;
  for (auto it = record.fileSizes.begin(); it != record.fileSizes.end(); ++it) {
    if (isAddressKey(it.key())) {
      migrated = true;
      // Dereferenced without a test, so isAddressKey must accept only addresses that
      // relativePathOf can resolve.
      const QString relative = *Models::relativePathOf(it.key());
      // The map is walked in key order, so a plain key may come before or after its address.
      // "c/c.onnx" sorts before "http" and is protected by this check, while "lama/a.onnx" sorts
      // later and overwrites the value below. Of two addresses for one file, the first in key
      // order stays.
      if (!out.contains(relative)) out.insert(relative, it.value());
    } else {
      out.insert(it.key(), it.value());
    }
  }
  record.fileSizes = out;
  return migrated;
}

}  // namespace

ModelMetadataManager& ModelMetadataManager::instance() {
  static ModelMetadataManager manager;
  return manager;
}

QString ModelMetadataManager::metadataPath() {
  return QDir(ModelPaths::downloadedModelsDirBlocking()).filePath(QStringLiteral("model_metadata.json"));
}

ModelMetadata ModelMetadataManager::load() {
  QMutexLocker lock(&mutex_);
  return loadLocked();
}

void ModelMetadataManager::save(const ModelMetadata& metadata) {
  QMutexLocker lock(&mutex_);
  saveLocked(metadata);
}

void ModelMetadataManager::updateFileSize(const QString& relativePath, qint64 size) {
  QMutexLocker lock(&mutex_);
  // Calls loadLocked and not load(), because the mutex is not recursive and a second lock on this
  // thread would deadlock.
  ModelMetadata record = loadLocked();
  if (size < 1) {
    record.fileSizes.remove(relativePath);
  } else {
    record.fileSizes.insert(relativePath, size);
  }
  saveLocked(record);
}

void ModelMetadataManager::removeFileSize(const QString& relativePath) {
  QMutexLocker lock(&mutex_);
  ModelMetadata record = loadLocked();
  record.fileSizes.remove(relativePath);
  saveLocked(record);
}

ModelMetadata ModelMetadataManager::loadLocked() {
  try {
    // The path lookup can throw when there is no data root, which is why it stands inside the try.
    QFile file(metadataPath());
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly)) return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
    std::optional<ModelMetadata> record = ModelMetadata::fromJson(doc.object());
    if (!record) return {};
    if (migrateAddressKeys(*record)) saveLocked(*record);
    return *record;
  } catch (const std::exception& e) {
    qWarning().noquote() << "[ModelMetadata] 读取失败:" << e.what();
    return {};
  }
}

void ModelMetadataManager::saveLocked(const ModelMetadata& metadata) {
  try {
    const QString path = metadataPath();
    ensureAppDirectory(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
      qWarning().noquote() << "[ModelMetadata] 写入失败:" << file.errorString();
      return;
    }
    file.write(QJsonDocument(metadata.toJson()).toJson(QJsonDocument::Compact));
    // QSaveFile writes to a temporary file and replaces the target only here; an earlier write
    // error makes commit() return false, so this one check covers both.
    if (!file.commit()) qWarning().noquote() << "[ModelMetadata] 写入失败:" << file.errorString();
  } catch (const std::exception& e) {
    qWarning().noquote() << "[ModelMetadata] 写入失败:" << e.what();
  }
}

}  // namespace zv
