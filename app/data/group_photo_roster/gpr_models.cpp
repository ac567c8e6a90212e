#include "data/group_photo_roster/gpr_models.h"

#include "data/face_cluster/fc_row_reader.h"
#include "data/face_cluster/fc_sql.h"
#include "utils/data_errors.h"

namespace zv {

namespace {

QByteArray gprRequireBlob(const QVariantMap& row, const char* column) {
  const auto blob = fc::optBlob(row, column);
  if (!blob) throw StateError(QStringLiteral("列 %1 缺失或类型不符").arg(QLatin1String(column)));
  return *blob;
}

std::optional<int> gprOptSmallInt(const QVariantMap& row, const char* column) {
  const auto v = fc::optInt(row, column);
  if (!v) return std::nullopt;
  return static_cast<int>(*v);
}

QVariant gprOrNull(const auto& value) { return value ? QVariant(*value) : QVariant(); }

}  // namespace

GprProject GprProject::fromMap(const QVariantMap& row) {
  GprProject p;
  p.id = fc::requireInt(row, "id");
  p.name = fc::requireText(row, "name");
  p.description = fc::optText(row, "description");
  p.path = fc::requireText(row, "path");
  p.createdAt = fc::requireInt(row, "created_at");
  p.updatedAt = fc::requireInt(row, "updated_at");
  p.idPhotoCount = fc::optInt(row, "id_photo_count").value_or(0);
  p.groupFaceCount = fc::optInt(row, "group_face_count").value_or(0);
  return p;
}

QVariantMap GprProject::toMap() const {
  return {{QStringLiteral("id"), id},
          {QStringLiteral("name"), name},
          {QStringLiteral("description"), gprOrNull(description)},
          {QStringLiteral("path"), path},
          {QStringLiteral("created_at"), createdAt},
          {QStringLiteral("updated_at"), updatedAt},
          {QStringLiteral("id_photo_count"), idPhotoCount},
          {QStringLiteral("group_face_count"), groupFaceCount}};
}

GprProject GprProject::copyWith(std::optional<QString> newName, std::optional<QString> newPath,
                                std::optional<qint64> newUpdatedAt) const {
  GprProject p = *this;
  if (newName) p.name = *newName;
  if (newPath) p.path = *newPath;
  if (newUpdatedAt) p.updatedAt = *newUpdatedAt;
  return p;
}

GprGroupImage GprGroupImage::fromMap(const QVariantMap& row) {
  GprGroupImage g;
  g.id = fc::requireInt(row, "id");
  g.projectId = fc::requireInt(row, "project_id");
  g.storedPath = fc::requireText(row, "stored_path");
  g.width = fc::optInt(row, "width");
  g.height = fc::optInt(row, "height");
  g.createdAt = fc::requireInt(row, "created_at");
  return g;
}

GprGroupFace GprGroupFace::fromMap(const QVariantMap& row) {
  GprGroupFace f;
  f.id = fc::requireInt(row, "id");
  f.projectId = fc::requireInt(row, "project_id");
  f.x = fc::requireReal(row, "x");
  f.y = fc::requireReal(row, "y");
  f.width = fc::requireReal(row, "width");
  f.height = fc::requireReal(row, "height");
  f.confidence = fc::optReal(row, "confidence");
  f.feature = gprRequireBlob(row, "feature");
  f.gridRow = gprOptSmallInt(row, "grid_row");
  f.gridCol = gprOptSmallInt(row, "grid_col");
  f.matchedName = fc::optText(row, "matched_name");
  f.matchScore = fc::optReal(row, "match_score");
  f.idImageId = fc::optInt(row, "id_image_id");
  f.updatedAt = fc::requireInt(row, "updated_at");
  f.landmarkBlob = fc::optBlob(row, "landmark_blob");
  return f;
}

GprGridFace GprGroupFace::gridFace() const {
  GprGridFace g;
  g.id = id;
  g.x = x;
  g.y = y;
  g.width = width;
  g.height = height;
  g.gridRow = gridRow;
  g.landmarkBlob = landmarkBlob.value_or(QByteArray());
  return g;
}

GprRecycledGroupFace GprRecycledGroupFace::fromMap(const QVariantMap& row) {
  // The whole row is checked as a face record, then narrowed.
  const GprGroupFace face = GprGroupFace::fromMap(row);
  fc::requireInt(row, "deleted_at");
  return {face.id, face.x, face.y, face.width, face.height};
}

GprIdImage GprIdImage::fromMap(const QVariantMap& row) {
  GprIdImage i;
  i.id = fc::requireInt(row, "id");
  i.projectId = fc::requireInt(row, "project_id");
  i.displayName = fc::requireText(row, "display_name");
  i.storedPath = fc::requireText(row, "stored_path");
  i.width = fc::optInt(row, "width");
  i.height = fc::optInt(row, "height");
  i.feature = gprRequireBlob(row, "feature");
  i.createdAt = fc::requireInt(row, "created_at");
  i.avatarX = fc::optReal(row, "avatar_x");
  i.avatarY = fc::optReal(row, "avatar_y");
  i.avatarW = fc::optReal(row, "avatar_w");
  i.avatarH = fc::optReal(row, "avatar_h");
  return i;
}

QByteArray gprFeaturePlaceholder() { return QByteArray(kGprFeaturePlaceholderBytes, '\0'); }

QByteArray gprFeatureBlob(const std::vector<float>& values) { return fc::embeddingToBlob(values); }

std::vector<float> gprFeatureFromBlob(const QByteArray& blob) {
  if (blob.size() < 4 || blob.size() % 4 != 0) return {};
  return fc::blobToEmbedding(blob);
}

}  // namespace zv
