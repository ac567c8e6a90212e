#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace zv::fc {

// Records of the face-clustering tables, built from query rows (column name
// to value). A required column that is missing, null or of another type
// throws StateError; optional columns read as std::nullopt.

// One fc_projects row. Flags read true only for the stored value 1.
struct Project {
  qint64 id = 0;
  QString name;
  std::optional<QString> description;
  QString path;
  qint64 createdAt = 0;
  qint64 updatedAt = 0;
  int imageCount = 0;
  int personCount = 0;
  int clusterCount = 0;
  bool isClustered = false;
  bool isFileNameAutoNamed = false;
  bool isSceneSplit = false;

  static Project fromMap(const QVariantMap& row);
  // All twelve columns, id included, flags as 1 or 0.
  QVariantMap toMap() const;
  // Each value given replaces its field; everything else is kept.
  Project copyWith(std::optional<QString> newName = {}, std::optional<QString> newPath = {},
                   std::optional<qint64> newUpdatedAt = {}, std::optional<bool> newIsFileNameAutoNamed = {}) const;
  bool operator==(const Project&) const = default;
};

// One fc_images row (a photo referenced where the user keeps it).
// is_deleted reads true for any non-zero value.
struct ImageModel {
  qint64 id = 0;
  qint64 projectId = 0;
  QString path;
  std::optional<int> width;
  std::optional<int> height;
  std::optional<qint64> fileSize;
  bool isDeleted = false;

  static ImageModel fromMap(const QVariantMap& row);
  bool operator==(const ImageModel&) const = default;
};

// One fc_faces row, usually joined with its photo (see kFaceWithImageColumns).
struct FaceModel {
  qint64 id = 0;
  qint64 imageId = 0;
  std::optional<qint64> clusterId;
  double x = 0, y = 0, width = 0, height = 0;
  std::optional<QByteArray> feature;
  std::optional<double> leftEyeX, leftEyeY, rightEyeX, rightEyeY, noseX, noseY;
  std::optional<double> leftMouthX, leftMouthY, rightMouthX, rightMouthY;
  std::optional<double> confidence;
  std::optional<ImageModel> image;

  static FaceModel fromMap(const QVariantMap& row);
  bool hasLandmarks() const { return leftEyeX.has_value(); }
  bool operator==(const FaceModel&) const = default;
};

// One fc_clusters row (a person; is_isolated marks a suspected one).
struct ClusterModel {
  qint64 id = 0;
  qint64 projectId = 0;
  std::optional<QString> name;
  int imageCount = 0;
  std::optional<qint64> representativeFaceId;
  qint64 createdAt = 0;
  qint64 updatedAt = 0;
  // Filled by ClusterRepository::getProjectClusters only.
  std::optional<FaceModel> representativeFace;
  std::optional<double> averageConfidence;
  bool isIsolated = false;
  std::optional<QString> namedCoverImagePath;

  static ClusterModel fromMap(const QVariantMap& row);
  bool operator==(const ClusterModel&) const = default;
};

// One fc_scene_clusters row.
struct FcSceneCluster {
  qint64 id = 0;
  qint64 projectId = 0;
  QString name;
  int sortOrder = 0;
  qint64 createdAt = 0;
  qint64 updatedAt = 0;

  static FcSceneCluster fromMap(const QVariantMap& row);
  bool operator==(const FcSceneCluster&) const = default;
};

// A scene with its figures for the scene editor.
struct FcSceneClusterRow {
  FcSceneCluster cluster;
  int imageCount = 0;  // links, those of soft-deleted photos included
  std::optional<QString> coverPath;
  bool operator==(const FcSceneClusterRow&) const = default;
};

// The face columns joined with their photo, for `SELECT <this> FROM fc_faces
// f JOIN fc_images i ON i.id = f.image_id`.
inline constexpr const char* kFaceWithImageColumns =
    "f.*, i.id AS img_id, i.project_id AS project_id, i.path AS image_path, i.width AS image_width, "
    "i.height AS image_height, i.file_size AS image_file_size, i.created_at AS image_created_at";

}  // namespace zv::fc
