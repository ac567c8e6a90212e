// The on-disk names of the cached RAW previews, shared by the cache itself
// and the project deletions that clear it.
#pragma once

#include <QList>
#include <QString>

namespace zv {

QString prRawPreviewJpegFileName(qint64 imageId);

// Deletes the image's cached file; every failure is ignored.
void evictCameraRawPreviewCacheForImageId(qint64 imageId, const QString& cacheFolder);
void evictCameraRawPreviewCacheForImageIds(const QList<qint64>& imageIds, const QString& cacheFolder);

}  // namespace zv
