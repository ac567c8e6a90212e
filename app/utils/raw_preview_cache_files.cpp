/*
 * Names the cached JPEG preview of a camera raw image by its id and deletes such files, for one id
 * or a list.
 */
#include "utils/raw_preview_cache_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zv {

QString prRawPreviewJpegFileName(qint64 imageId) {
  return QString::number(imageId) + QStringLiteral("_raw_preview.jpg");
}

void evictCameraRawPreviewCacheForImageId(qint64 imageId, const QString& cacheFolder) {
  if (cacheFolder.isEmpty() || !QFileInfo(cacheFolder).isDir()) return;
  // The result of the removal is ignored, so an id without a cached preview passes quietly and a
  // list runs on to its end.
  QFile::remove(QDir(cacheFolder).filePath(prRawPreviewJpegFileName(imageId)));
}

void evictCameraRawPreviewCacheForImageIds(const QList<qint64>& imageIds, const QString& cacheFolder) {
  for (qint64 id : imageIds) evictCameraRawPreviewCacheForImageId(id, cacheFolder);
}

}  // namespace zv
