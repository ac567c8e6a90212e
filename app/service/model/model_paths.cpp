/*
 * Works out where model files live and which of them still have to be downloaded. Paths start from
 * two roots: the models folder beside the program and the model folder under the app's data.
 * Lookups try the first and then the second, and the check for missing files also compares lengths
 * with the size record. The blocking functions do the work, and the two file lookups have future
 * versions that run them on a pool thread.
 */
#include "service/model/model_paths.h"

#include "service/model/model_metadata_manager.h"
#include "utils/app_documents_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QtConcurrent/QtConcurrentRun>

namespace zv {

namespace {

// Created on first use, so the mutex exists even if a path is asked for during static
// initialisation.
QMutex& programDirMutex() {
  static QMutex mutex;
  return mutex;
}

std::optional<QString>& programDirOverride() {
  static std::optional<QString> folder;
  return folder;
}

QString joinPath(const QString& folder, const QString& name) { return QDir(folder).filePath(name); }

bool isFile(const QString& path) { return QFileInfo(path).isFile(); }

qint64 lengthOf(const QString& path) { return QFileInfo(path).size(); }

}  // namespace

QString ModelPaths::programDir() {
  {
    // The override can be changed from another thread, so it is tested and copied under one lock.
    QMutexLocker lock(&programDirMutex());
    if (programDirOverride()) return *programDirOverride();
  }
  return QCoreApplication::applicationDirPath();
}

void ModelPaths::setProgramDirForTesting(std::optional<QString> folder) {
  QMutexLocker lock(&programDirMutex());
  programDirOverride() = std::move(folder);
}

QString ModelPaths::getZvaiBinPath() { return joinPath(programDir(), QStringLiteral("zvai.bin")); }

QString ModelPaths::getInstalledModelsDir() { return joinPath(programDir(), QStringLiteral("models")); }

QString ModelPaths::downloadedModelsDirBlocking() {
  return joinPath(joinPath(getAppDocumentsPathBlocking(), QString::fromLatin1(kAppDataFolderName)), QStringLiteral("model"));
}

QFuture<QString> ModelPaths::getDownloadedModelsDir() {
  return getAppDocumentsPath().then([](const QString& root) {
    return joinPath(joinPath(root, QString::fromLatin1(kAppDataFolderName)), QStringLiteral("model"));
  });
}

QString ModelPaths::resolveModelFileBlocking(const QString& relativePath) {
  const QString installed = joinPath(getInstalledModelsDir(), relativePath);
  if (isFile(installed)) return installed;
  // Returned whether or not the file exists; a caller that needs the file must check for it.
  return joinPath(downloadedModelsDirBlocking(), relativePath);
}

QFuture<QString> ModelPaths::resolveModelFile(const QString& relativePath) {
  // The path is captured by value because the job may run after the caller's string is gone.
  return QtConcurrent::run([relativePath] { return resolveModelFileBlocking(relativePath); });
}

ModelFileMap ModelPaths::checkModelFilesBlocking(const QStringList& addresses, const QString& subFolder) {
  ModelFileMap missing;
  if (addresses.isEmpty()) return missing;
  const QString installedDir = joinPath(getInstalledModelsDir(), subFolder);
  const QString downloadDir = joinPath(downloadedModelsDirBlocking(), subFolder);
  // Read once for the whole list, so every address is judged against the same record.
  const ModelMetadata record = ModelMetadataManager::instance().load();

  for (const QString& address : addresses) {
    const QString fileName = address.split(QLatin1Char('/')).last();
    const QString key = subFolder + QLatin1Char('/') + fileName;
    // No record, or a size of 0 or less, is no known size.
    const qint64 recorded = record.fileSizes.value(key, 0);

    const QString installed = joinPath(installedDir, fileName);
    // An installed file with no known size is accepted as it is, while a known size must match.
    if (isFile(installed) && (recorded <= 0 || recorded == lengthOf(installed))) continue;

    const QString downloaded = joinPath(downloadDir, fileName);
    // A downloaded file needs a known size as well. With nothing recorded, a file in the installed
    // folder passes, but the same file here is reported missing.
    if (isFile(downloaded) && recorded > 0 && recorded == lengthOf(downloaded)) continue;

    missing.insert(address, downloaded);
  }
  return missing;
}

QFuture<ModelFileMap> ModelPaths::checkModelFiles(const QStringList& addresses, const QString& subFolder) {
  return QtConcurrent::run([addresses, subFolder] { return checkModelFilesBlocking(addresses, subFolder); });
}

}  // namespace zv
