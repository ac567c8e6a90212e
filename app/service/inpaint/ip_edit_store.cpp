/*
 * Keeps each photo's edit file and inpainted preview on disk. Saving and loading edits, and
 * reading or deleting previews, are tasks on one process-wide queue under a key made of project
 * and photo. A new preview is instead handed to the inpaint service, which gets the finished path.
 * Errors thrown in a task reach the caller through its future.
 */
#include "service/inpaint/ip_edit_store.h"

#include "service/native/inpaint_service.h"
#include "utils/app_paths.h"
#include "utils/data_errors.h"
#include "utils/keyed_serial_queue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>

namespace zv {

namespace {

// Created on first use and shared by all calls; separate queues could not order tasks among
// themselves.
KeyedSerialQueue& ipEditQueue() {
  static KeyedSerialQueue queue;
  return queue;
}

// One key per photo, so its edit file and preview are handled in order.
QString ipQueueKey(const QString& projectPath, qint64 imageId) {
  // Cleaning the path makes "a/b" and "a/b/" one key, so two spellings of a project do not split a
  // photo's order.
  return QDir::cleanPath(projectPath) + QLatin1Char('#') + QString::number(imageId);
}

// Guards the test hook, which is set on one thread and read on a worker.
QMutex& ipHookMutex() {
  static QMutex mutex;
  return mutex;
}

std::function<void(const QString&)>& ipBeforeWrite() {
  static std::function<void(const QString&)> hook;
  return hook;
}

// A file that is already gone counts as deleted, so deletes can be repeated.
void ipRemoveIfExists(const QString& path) {
  if (!QFileInfo::exists(path)) return;
  if (!QFile::remove(path)) throw FileSystemError(QStringLiteral("无法删除文件: ") + path);
}

}  // namespace

QString IpEditStore::editJsonPath(const QString& projectPath, qint64 imageId) {
  return QDir(AppPaths::ipProjectEditsDir(projectPath)).filePath(QString::number(imageId) + QStringLiteral(".json"));
}

QString IpEditStore::previewCachePath(const QString& projectPath, qint64 imageId) {
  return QDir(AppPaths::ipProjectCacheDir(projectPath))
      .filePath(QStringLiteral("preview_") + QString::number(imageId) + QStringLiteral(".jpg"));
}

QFuture<void> IpEditStore::saveEditData(QString projectPath, qint64 imageId, IpImageEditData data) {
  // The text is made now: the queue keeps the order of the calls.
  const QByteArray text = data.toJson();
  // An empty stroke list is still stored while a preview exists; a confirmed count alone does not
  // keep the file.
  const bool keep = !data.strokes.isEmpty() || data.hasEdits;
  return ipEditQueue().run(ipQueueKey(projectPath, imageId), [projectPath, imageId, text, keep] {
    AppPaths::ensureIpProjectSubdirs(projectPath);
    const QString path = editJsonPath(projectPath, imageId);
    if (!keep) {
      ipRemoveIfExists(path);
      return;
    }
    // The hook is copied under the lock and called after it is released, so a slow hook does not
    // block a thread that wants to replace it.
    std::function<void(const QString&)> hook;
    {
      QMutexLocker lock(&ipHookMutex());
      hook = ipBeforeWrite();
    }
    if (hook) hook(path);
    QSaveFile file(path);
    // A short write counts as a failure too. Without commit() the temporary file is discarded and
    // the previous edit file stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
      throw FileSystemError(QStringLiteral("无法保存修复记录: ") + path + QStringLiteral(" (") + file.errorString() +
                            QLatin1Char(')'));
    }
  });
}

QFuture<std::optional<IpImageEditData>> IpEditStore::loadEditData(QString projectPath, qint64 imageId) {
  return ipEditQueue().run(ipQueueKey(projectPath, imageId), [projectPath, imageId]() -> std::optional<IpImageEditData> {
    QFile file(editJsonPath(projectPath, imageId));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return IpImageEditData::fromJson(file.readAll());
  });
}

QFuture<QString> IpEditStore::savePreviewFromRgba(InpaintService& service, QString projectPath, qint64 imageId,
                                                  QByteArray rgba, int width, int height) {
  // Runs on the caller's thread, before the service is asked to write into the folder.
  AppPaths::ensureIpProjectSubdirs(projectPath);
  return service.savePreviewRgba(rgba, quint32(width), quint32(height), previewCachePath(projectPath, imageId));
}

QFuture<std::optional<QByteArray>> IpEditStore::loadPreviewJpegBytes(QString projectPath, qint64 imageId) {
  return ipEditQueue().run(ipQueueKey(projectPath, imageId), [projectPath, imageId]() -> std::optional<QByteArray> {
    QFile file(previewCachePath(projectPath, imageId));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // The bytes are returned as stored, without checking that they are a JPEG.
    return file.readAll();
  });
}

QFuture<void> IpEditStore::deletePreviewCache(QString projectPath, qint64 imageId) {
  return ipEditQueue().run(ipQueueKey(projectPath, imageId),
                           [projectPath, imageId] { ipRemoveIfExists(previewCachePath(projectPath, imageId)); });
}

QFuture<void> IpEditStore::deleteImageFiles(QString projectPath, qint64 imageId) {
  // Both removals form one task, so no other queued task for this photo runs between them. If the
  // first one throws, the preview is left in place.
  return ipEditQueue().run(ipQueueKey(projectPath, imageId), [projectPath, imageId] {
    ipRemoveIfExists(editJsonPath(projectPath, imageId));
    ipRemoveIfExists(previewCachePath(projectPath, imageId));
  });
}

void IpEditStore::setBeforeWriteForTesting(std::function<void(const QString& path)> hook) {
  QMutexLocker lock(&ipHookMutex());
  // An empty function switches the hook off.
  ipBeforeWrite() = std::move(hook);
}

}  // namespace zv
