#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "data/face_cluster/fc_records.h"

namespace zv {
class AppDatabase;
}

namespace zv::fc {

// "零" below 1, "一".."九", "十", "十一".."九十九", decimal digits from 100.
QString fcChineseNumeral(int n);
// "场景" followed by fcChineseNumeral(n).
QString fcSceneDefaultName(int n);

// Scene folders of an export: per photo the folders of its scenes, and the
// folder for photos without a scene.
struct FcExportSceneFolders {
  QHash<qint64, QStringList> byImageId;
  QString unassignedFolderName;
};

// The scenes of a project (fc_scene_clusters) and the photo links
// (fc_image_scenes). Scenes are listed by sort_order, then id. Operations
// taking lists do nothing for an empty one.
class FcSceneRepository {
 public:
  explicit FcSceneRepository(AppDatabase& db);
  FcSceneRepository();

  QFuture<QList<FcSceneCluster>> listSceneClusters(qint64 projectId);
  QFuture<QList<FcSceneClusterRow>> listSceneClusterRows(qint64 projectId);
  // Live photos of the scene, by id.
  QFuture<QList<ImageModel>> listSceneClusterImages(qint64 sceneId);
  QFuture<QHash<qint64, QSet<qint64>>> mapSceneClusterIdToImageIds(qint64 projectId);
  QFuture<FcExportSceneFolders> mapImageIdToExportSceneFolderNames(qint64 projectId);

  QFuture<void> updateSceneClusterName(qint64 sceneId, QString name);
  QFuture<qint64> insertEmptySceneCluster(qint64 projectId);
  QFuture<void> deleteSceneClusters(QList<qint64> sceneIds);
  QFuture<void> deleteImageSceneLinks(QList<qint64> imageIds);
  QFuture<void> copyImagesToSceneClusters(QList<qint64> imageIds, QList<qint64> sceneIds);
  QFuture<void> moveImagesFromSceneToScene(QList<qint64> imageIds, qint64 fromSceneId, qint64 toSceneId);
  QFuture<void> mergeSceneClusters(QList<qint64> sceneIds, qint64 targetSceneId);
  // Replaces every scene of the project by one per distinct label (ascending,
  // -1 last as "其他") and marks the project split. StateError when the two
  // lists differ in length.
  QFuture<void> replaceProjectScenes(QList<qint64> imageIds, QList<int> labels, qint64 projectId);

 private:
  AppDatabase& db_;
};

}  // namespace zv::fc
