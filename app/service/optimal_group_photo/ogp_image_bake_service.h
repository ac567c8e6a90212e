#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "data/optimal_group_photo/ogp_records.h"
#include "zorvik/bridge/records.hpp"

namespace zv {
class AppDatabase;
class OptimalGroupPhotoService;
}  // namespace zv

namespace zv::ogp {

// Per detection index: the matched source face and its cluster, absent
// when nothing matched (or the face has no cluster).
struct OgpDetectedFaceMatch {
  QHash<int, qint64> faceIdByIndex;
  QHash<int, qint64> clusterIdByIndex;
};

// Greedy in detection order: each detection takes the untaken source face
// (in list order) of highest box overlap (intersection over union), ties
// to the earlier face, when that overlap is at least 0.5.
OgpDetectedFaceMatch ogpMapDetectedFacesToOriginal(const std::vector<bridge::FaceDetection>& detected,
                                                   const QList<OgpFaceModel>& sources);

// The faces found again on a baked file, ready to be written with it.
struct OgpBakedDetection {
  bridge::ImageFaceResult image;
  std::optional<bridge::OgpEyeBatchOutput> eyes;
  OgpDetectedFaceMatch match;
};

// What a bake writes in one transaction: the edits it flattened go, the new
// anchors and baked rows come. `commitFile` runs once the transaction has
// committed and puts the baked file in place; until then the old file (or
// none) stays the working base.
struct OgpBakeCommit {
  qint64 imageId = 0;
  qint64 projectId = 0;
  bool usesBakedFaces = false;
  QString bakedPath;  // the file's final, normalised path
  qint64 fileSize = 0;
  OgpBakedDetection detection;
  std::function<void()> commitFile;
};

// The baked working base of a photo: faces detected again on the baked
// file and matched to the photo's own faces, and the removal of it all.
class OgpImageBakeService {
 public:
  OgpImageBakeService(AppDatabase& db, std::shared_ptr<OptimalGroupPhotoService> engine);

  // Runs the import pipeline on the file (threshold 0.4) and matches the
  // faces; reports (0.55, 0.6 per engine step). "烘焙图人脸检测失败" when
  // the engine returns no photo.
  QFuture<OgpBakedDetection> redetect(const QString& filePath, bool detectClosedEyes,
                                      std::function<void(double, const QString&)> onProgress,
                                      const QList<OgpFaceModel>& sourceFaces);
  // The commit above; AI patch files of the photo are deleted once it held.
  // "烘焙记录写入失败" when the baked row cannot be read back.
  QFuture<void> commit(OgpBakeCommit commit, const QString& projectFolder);
  // The baked file, a temporary one left behind and the baked rows.
  QFuture<void> removeBakedDataForImage(qint64 imageId, const QString& projectFolder);

 private:
  AppDatabase& db_;
  std::shared_ptr<OptimalGroupPhotoService> engine_;
};

}  // namespace zv::ogp
