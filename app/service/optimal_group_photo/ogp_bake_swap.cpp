/*
 * Moves a finished bake into place and, after a stop midway, works out from the files left on disk
 * how to end the swap. ogpBakeSwapIn sets the old base aside before the new file takes its name;
 * the temporary and backup files this can leave are what ogpRepairBakeSwap reads, with the baked
 * row deciding whether a temporary file is kept. ogpRepairInterruptedBakes applies that repair to
 * a project's photos inside one database write.
 */
#include "service/optimal_group_photo/ogp_bake_swap.h"

#include "data/database.h"
#include "data/optimal_group_photo/ogp_baked_repository.h"
#include "data/optimal_group_photo/ogp_image_repository.h"
#include "data/sqlite/sqlite_connection.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"
#include "utils/data_errors.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace zv::ogp {

QString ogpBakeBackupPath(const QString& bakedPath) {
  // Expects a four-character ending: a.jpg becomes a.old.jpg.
  QString p = bakedPath;
  p.chop(4);
  return p + QStringLiteral(".old.jpg");
}

void ogpBakeSwapIn(const QString& temp, const QString& baked) {
  const QString backup = ogpBakeBackupPath(baked);
  // QFile::rename does not overwrite, so a stale backup has to go before the base can take its
  // name.
  if (QFileInfo::exists(backup)) QFile::remove(backup);
  const bool hadBase = QFileInfo::exists(baked);
  if (hadBase && !QFile::rename(baked, backup)) throw StateError(QStringLiteral("烘焙输出失败"));
  // On success the backup stays; ogpRepairBakeSwap deletes it when it finds it beside a base with
  // no temporary file.
  if (QFile::rename(temp, baked)) return;
  if (QFile::copy(temp, baked)) {
    QFile::remove(temp);
    return;
  }
  if (hadBase) QFile::rename(backup, baked);
  throw StateError(QStringLiteral("烘焙输出失败"));
}

void ogpRemoveFlattenedEditFiles(const QString& projectFolder, qint64 imageId) {
  for (const QString& path : {ogpRetouchStrokesPath(projectFolder, imageId), ogpRetouchPreviewPath(projectFolder, imageId),
                              ogpFusedPreviewPath(projectFolder, imageId)}) {
    if (QFileInfo::exists(path)) QFile::remove(path);
  }
}

OgpBakeSwapRepair ogpRepairBakeSwap(const QString& projectFolder, qint64 imageId,
                                    const std::optional<OgpBakedImageModel>& row) {
  const QString baked = ogpBakedImagePath(projectFolder, imageId);
  const QString temp = ogpBakedImageTempPath(projectFolder, imageId);
  const QString backup = ogpBakeBackupPath(baked);
  const QFileInfo tempInfo(temp);
  if (tempInfo.exists()) {
    // The row is written after the file's last byte (its EXIF), so a row
    // older than the file belongs to an earlier bake.
    const bool committed = row && row->fileSize && *row->fileSize == tempInfo.size() &&
                           row->bakedAt >= tempInfo.lastModified().toMSecsSinceEpoch();
    if (committed) {
      // A failed remove or rename leaves the temporary file where it is, so a later repair can try
      // again.
      if (QFileInfo::exists(baked) && !QFile::remove(baked)) return OgpBakeSwapRepair::none;
      if (!QFile::rename(temp, baked)) return OgpBakeSwapRepair::none;
      QFile::remove(backup);
      // Runs after the rename, so the edit files stay until the baked file is in place.
      ogpRemoveFlattenedEditFiles(projectFolder, imageId);
      return OgpBakeSwapRepair::finished;
    }
    QFile::remove(temp);
    if (!QFileInfo::exists(baked) && QFileInfo::exists(backup)) QFile::rename(backup, baked);
    return OgpBakeSwapRepair::rolledBack;
  }
  if (!QFileInfo::exists(backup)) return OgpBakeSwapRepair::none;
  // The new base stood already, or the swap put the old one aside and failed.
  if (QFileInfo::exists(baked)) {
    QFile::remove(backup);
    return OgpBakeSwapRepair::finished;
  }
  QFile::rename(backup, baked);
  return OgpBakeSwapRepair::rolledBack;
}

QFuture<int> ogpRepairInterruptedBakes(AppDatabase& db, qint64 projectId, QString projectFolder) {
  // Captures by value, since the write may run after this call has returned.
  return db.runWrite([projectId, projectFolder](SqliteConnection& c) {
    int repaired = 0;
    for (const OgpImageModel& image : OgpImageRepository::getProjectImages(c, projectId)) {
      const OgpBakeSwapRepair r =
          ogpRepairBakeSwap(projectFolder, image.id, OgpBakedImageRepository::getByImageId(c, image.id));
      if (r != OgpBakeSwapRepair::none) ++repaired;
    }
    return repaired;
  });
}

}  // namespace zv::ogp
