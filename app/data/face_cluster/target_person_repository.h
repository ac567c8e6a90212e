#pragma once

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

#include "zorvik/bridge/records.hpp"

namespace zv {
class AppDatabase;
}

namespace zv::fc {

struct TargetPersonImageModel {
  qint64 id = 0;
  qint64 projectId = 0;
  QString path;
  std::optional<int> width, height;
  std::optional<qint64> fileSize;
  qint64 createdAt = 0;
  static TargetPersonImageModel fromMap(const QVariantMap& map);
};

struct TargetPersonFaceModel {
  qint64 id = 0;
  std::optional<QByteArray> feature;
  double x = 0, y = 0, width = 0, height = 0;
  std::optional<double> confidence;
  std::optional<double> leftEyeX, leftEyeY, rightEyeX, rightEyeY, noseX, noseY;
  std::optional<double> leftMouthX, leftMouthY, rightMouthX, rightMouthY;
  static TargetPersonFaceModel fromMap(const QVariantMap& map);
};

// A target person: one reference face with its photo, and the persons of
// the project matched to it.
struct TargetPersonModel {
  qint64 id = 0;
  std::optional<TargetPersonFaceModel> face;
  std::optional<TargetPersonImageModel> image;
  int matchedImageCount = 0;
  std::optional<qint64> clusterId;
  std::optional<QString> clusterName;
  static TargetPersonModel fromMap(const QVariantMap& row);
};

struct TargetPersonImageInsertData {
  QString path;
  std::optional<int> width, height;
  std::optional<qint64> fileSize;
};

// The target persons of a project (fc_target_persons with their reference
// photos and faces). The list queries return only persons with a face and
// a photo.
class TargetPersonRepository {
 public:
  explicit TargetPersonRepository(AppDatabase& db);
  TargetPersonRepository();

  QFuture<int> getProjectTargetPersonCount(qint64 projectId);
  QFuture<QList<TargetPersonModel>> getProjectTargetPersons(qint64 projectId, bool sortByImageCount = false);
  QFuture<QList<TargetPersonModel>> getMatchedTargetPersons(qint64 projectId);
  QFuture<QList<TargetPersonModel>> getUnmatchedTargetPersons(qint64 projectId);
  // Path to new row id (a repeated path keeps the last id).
  QFuture<QHash<QString, qint64>> batchInsertTargetPersonImages(QList<TargetPersonImageInsertData> items,
                                                                qint64 projectId);
  // Every cluster becomes "目标人物N" with its representative face.
  QFuture<void> saveTargetPersonClusterResult(std::vector<bridge::FaceCluster> clusters,
                                              std::vector<bridge::ImageFaceResult> imageResults,
                                              QHash<QString, qint64> pathToImageId, qint64 projectId);
  // In one transaction: the project's earlier target persons and reference
  // photos go, [images] are stored and the clusters saved over them, so a
  // failure keeps the earlier persons.
  QFuture<void> replaceTargetPersons(QList<TargetPersonImageInsertData> images,
                                     std::vector<bridge::FaceCluster> clusters,
                                     std::vector<bridge::ImageFaceResult> imageResults, qint64 projectId);
  QFuture<void> deleteAllTargetPersons(qint64 projectId);
  QFuture<void> deleteTargetPerson(qint64 targetPersonId);

 private:
  AppDatabase& db_;
};

}  // namespace zv::fc
