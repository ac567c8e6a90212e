#include "data/face_cluster/fc_records.h"

#include "data/face_cluster/fc_row_reader.h"

namespace zv::fc {

namespace {

bool exactlyOne(const QVariantMap& row, const char* column) { return optInt(row, column).value_or(0) == 1; }
bool nonZero(const QVariantMap& row, const char* column) { return optInt(row, column).value_or(0) != 0; }
QVariant orNull(const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); }

}  // namespace

Project Project::fromMap(const QVariantMap& row) {
  Project p;
  p.id = requireInt(row, "id");
  p.name = requireText(row, "name");
  p.description = optText(row, "description");
  p.path = requireText(row, "path");
  p.createdAt = requireInt(row, "created_at");
  p.updatedAt = requireInt(row, "updated_at");
  p.imageCount = int(optInt(row, "image_count").value_or(0));
  p.personCount = int(optInt(row, "person_count").value_or(0));
  p.clusterCount = int(optInt(row, "cluster_count").value_or(0));
  p.isClustered = exactlyOne(row, "is_clustered");
  p.isFileNameAutoNamed = exactlyOne(row, "is_file_name_auto_named");
  p.isSceneSplit = exactlyOne(row, "is_scene_split");
  return p;
}

QVariantMap Project::toMap() const {
  return {{"id", id},
          {"name", name},
          {"description", orNull(description)},
          {"path", path},
          {"created_at", createdAt},
          {"updated_at", updatedAt},
          {"image_count", imageCount},
          {"person_count", personCount},
          {"cluster_count", clusterCount},
          {"is_clustered", isClustered ? 1 : 0},
          {"is_file_name_auto_named", isFileNameAutoNamed ? 1 : 0},
          {"is_scene_split", isSceneSplit ? 1 : 0}};
}

Project Project::copyWith(std::optional<QString> newName, std::optional<QString> newPath,
                          std::optional<qint64> newUpdatedAt, std::optional<bool> newIsFileNameAutoNamed) const {
  Project p = *this;
  if (newName) p.name = *newName;
  if (newPath) p.path = *newPath;
  if (newUpdatedAt) p.updatedAt = *newUpdatedAt;
  if (newIsFileNameAutoNamed) p.isFileNameAutoNamed = *newIsFileNameAutoNamed;
  return p;
}

ImageModel ImageModel::fromMap(const QVariantMap& row) {
  ImageModel m;
  m.id = requireInt(row, "id");
  m.projectId = requireInt(row, "project_id");
  m.path = requireText(row, "path");
  if (auto w = optInt(row, "width")) m.width = int(*w);
  if (auto h = optInt(row, "height")) m.height = int(*h);
  m.fileSize = optInt(row, "file_size");
  requireInt(row, "created_at");
  m.isDeleted = nonZero(row, "is_deleted");
  return m;
}

FaceModel FaceModel::fromMap(const QVariantMap& row) {
  FaceModel f;
  f.id = requireInt(row, "id");
  f.imageId = requireInt(row, "image_id");
  f.clusterId = optInt(row, "cluster_id");
  f.x = requireReal(row, "x");
  f.y = requireReal(row, "y");
  f.width = requireReal(row, "width");
  f.height = requireReal(row, "height");
  f.feature = optBlob(row, "feature");
  f.leftEyeX = optReal(row, "left_eye_x");
  f.leftEyeY = optReal(row, "left_eye_y");
  f.rightEyeX = optReal(row, "right_eye_x");
  f.rightEyeY = optReal(row, "right_eye_y");
  f.noseX = optReal(row, "nose_x");
  f.noseY = optReal(row, "nose_y");
  f.leftMouthX = optReal(row, "left_mouth_x");
  f.leftMouthY = optReal(row, "left_mouth_y");
  f.rightMouthX = optReal(row, "right_mouth_x");
  f.rightMouthY = optReal(row, "right_mouth_y");
  f.confidence = optReal(row, "confidence");
  std::optional<qint64> imageId = optInt(row, "img_id");
  if (!imageId) imageId = optInt(row, "image_id");
  const std::optional<QString> imagePath = optText(row, "image_path");
  const std::optional<qint64> projectId = optInt(row, "project_id");
  if (imageId && imagePath && projectId) {
    QVariantMap image{{"id", *imageId},
                      {"project_id", *projectId},
                      {"path", *imagePath},
                      {"width", row.value("image_width")},
                      {"height", row.value("image_height")},
                      {"file_size", row.value("image_file_size")},
                      {"created_at", optInt(row, "image_created_at").value_or(0)}};
    f.image = ImageModel::fromMap(image);
  }
  return f;
}

ClusterModel ClusterModel::fromMap(const QVariantMap& row) {
  ClusterModel c;
  c.id = requireInt(row, "id");
  c.projectId = requireInt(row, "project_id");
  c.name = optText(row, "name");
  c.imageCount = int(requireInt(row, "image_count"));
  c.representativeFaceId = optInt(row, "representative_face_id");
  c.createdAt = requireInt(row, "created_at");
  c.updatedAt = requireInt(row, "updated_at");
  c.isIsolated = nonZero(row, "is_isolated");
  c.namedCoverImagePath = optText(row, "named_cover_image_path");
  return c;
}

FcSceneCluster FcSceneCluster::fromMap(const QVariantMap& row) {
  FcSceneCluster s;
  s.id = requireInt(row, "id");
  s.projectId = requireInt(row, "project_id");
  s.name = requireText(row, "name");
  s.sortOrder = int(optInt(row, "sort_order").value_or(0));
  s.createdAt = requireInt(row, "created_at");
  s.updatedAt = requireInt(row, "updated_at");
  return s;
}

}  // namespace zv::fc
