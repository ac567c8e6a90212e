/*
 * Deletes one old preview per listed photo on the global thread pool; an empty list gets a
 * finished future without starting a worker.
 */
#include "service/optimal_group_photo/ogp_legacy_preview_purge.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include "service/optimal_group_photo/ogp_preview_cache.h"

namespace zv::ogp {

QFuture<void> ogpPurgeLegacyAiRetouchPreviews(QString projectFolder, QList<qint64> imageIds) {
  if (imageIds.isEmpty()) return QtFuture::makeReadyFuture();
  // Folder and ids are moved into the lambda, so the worker depends on nothing the caller owns.
  return QtConcurrent::run([folder = std::move(projectFolder), ids = std::move(imageIds)] {
    for (qint64 id : ids) {
      const QString path = ogpLegacyAiRetouchPreviewPath(folder, id);
      if (QFileInfo::exists(path)) QFile::remove(path);
    }
  });
}

}  // namespace zv::ogp
