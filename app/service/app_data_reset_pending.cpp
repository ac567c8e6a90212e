/*
 * Keeps a list of paths to delete in a JSON marker file and works it off at a later start.
 * schedule writes the list; applyIfNeeded reads it, keeps the entries that allowedPaths also
 * yields, deletes those and removes the marker. The list on disk can therefore narrow what is
 * deleted but not widen it.
 */
#include "service/app_data_reset_pending.h"

#include "utils/data_errors.h"
#include "service/app_data_reset_paths.h"
#include "storage/app_storage.h"
#include "utils/app_documents_path.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace zv {

namespace {

// An empty function means that no replacement is set, which is what allowedPaths tests for.
std::function<QStringList()>& allowedOverride() {
  static std::function<QStringList()> provider;
  return provider;
}

void removeMarkerQuietly(const QString& marker) { QFile::remove(marker); }

}  // namespace

QString AppDataResetPending::markerFile() {
  return QDir(appStorageFolder()).filePath(QString::fromLatin1(kMarkerName));
}

void AppDataResetPending::schedule(const QStringList& paths) {
  QJsonArray array;
  QStringList seen;
  for (const QString& path : paths) {
    const QString normalised = normaliseAppPath(path);
    if (normalised.trimmed().isEmpty() || seen.contains(normalised)) continue;
    seen << normalised;
    array.append(normalised);
  }
  const QString marker = markerFile();
  if (!QDir().mkpath(QFileInfo(marker).absolutePath())) {
    throw FileSystemError(QStringLiteral("无法创建目录：") + QFileInfo(marker).absolutePath());
  }
  // QSaveFile writes to a temporary file and swaps it in at commit(), so a failure before that
  // leaves an older marker intact. An empty list is still written, as [].
  QSaveFile file(marker);
  if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(array).toJson(QJsonDocument::Compact)) < 0 ||
      !file.commit()) {
    throw FileSystemError(QStringLiteral("无法写入重置标记：") + marker + QStringLiteral(" (") + file.errorString() +
                          QStringLiteral(")"));
  }
}

QStringList AppDataResetPending::allowedPaths() {
  if (allowedOverride()) return allowedOverride()();
  const QStringList roots = listAppDataRootCandidates();
  return dataFoldersOfRoots(roots) + storageFilesOfRoots(roots);
}

void AppDataResetPending::setAllowedPathsForTesting(std::function<QStringList()> provider) {
  allowedOverride() = std::move(provider);
}

QStringList AppDataResetPending::applyIfNeeded() {
  QStringList deleted;
  const QString marker = markerFile();
  if (!QFileInfo::exists(marker)) return deleted;

  QFile file(marker);
  if (!file.open(QIODevice::ReadOnly)) {
    qDebug().noquote() << QStringLiteral("读取重置标记失败: ") + file.errorString();
    removeMarkerQuietly(marker);
    return deleted;
  }
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
  // Windows can refuse to remove a file that is still open, so the handle is closed before
  // removeMarkerQuietly.
  file.close();
  if (parseError.error != QJsonParseError::NoError) {
    qDebug().noquote() << QStringLiteral("读取重置标记失败: ") + parseError.errorString();
    removeMarkerQuietly(marker);
    return deleted;
  }
  if (!document.isArray()) {
    removeMarkerQuietly(marker);
    return deleted;
  }

  QStringList allowed;
  // Both sides go through normaliseAppPath, because the match below compares plain text.
  for (const QString& path : allowedPaths()) allowed << normaliseAppPath(path);
  for (const QJsonValue& value : document.array()) {
    const QString path = normaliseAppPath(value.toVariant().toString());
    if (path.isEmpty()) continue;
    if (!allowed.contains(path) || !storageFileReachableWithoutLink(path)) {
      qDebug().noquote() << QStringLiteral("重置标记中的路径不属于应用数据，已忽略: ") + path;
      continue;
    }
    // A path already gone is left out of the result, which names what this start removed.
    if (!pathExistsNoFollow(path)) continue;
    if (const auto error = deletePathNoFollow(path)) {
      qDebug().noquote() << QStringLiteral("启动清理残留数据失败: ") + path + QStringLiteral(" (") + *error +
                                QStringLiteral(")");
      continue;
    }
    deleted << path;
  }
  // The marker goes even when a path above could not be deleted, so a list is worked through once.
  removeMarkerQuietly(marker);
  return deleted;
}

}  // namespace zv
