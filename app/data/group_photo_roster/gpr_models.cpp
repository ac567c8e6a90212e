#include "data/group_photo_roster/gpr_models.h"

#include "data/face_cluster/fc_row_reader.h"
#include "data/face_cluster/fc_sql.h"
#include "utils/data_errors.h"

namespace zv {

namespace {

using fc::optBlob;
using fc::optInt;
using fc::optReal;
using fc::optText;
using fc::requireInt;
using fc::requireReal;
using fc::requireText;

QByteArray requireBlob(const QVariantMap& row, const char* column) {
  const auto blob = optBlob(row, column);
  if (!blob) throw StateError(QStringLiteral("列 %1 缺失或类型不符").arg(QLatin1String(column)));
  return *blob;
}

std::optional<int> optSmallInt(const QVariantMap& row, const char* column) {
  const auto v = optInt(row, column);
  if (!v) return std::nullopt;
  return static_cast<int>(*v);
}

QVariant orNull(const auto& value) { return value ? QVariant(*value) : QVariant(); }

}  // namespace

GprProject GprProject::fromMap(const QVariantMap& row) {
  GprProject p;
  p.id = requireInt(row, "id");
  p.name = requireText(row, "name");
  p.description = optText(row, "description");
  p.path = requireText(row, "path");
  p.createdAt = requireInt(row, "created_at");
  p.updatedAt = requireInt(row, "updated_at");
  p.idPhotoCount = optInt(row, "id_photo_count").value_or(0);
  p.groupFaceCount = optInt(row, "group_face_count").value_or(0);
  return p;
}

QVariantMap GprProject::toMap() const {
  return {{QStringLiteral("id"), id},
          {QStringLiteral("name"), name},
          {QStringLiteral("description"), orNull(description)},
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
  g.id = requireInt(row, "id");
  g.projectId = requireInt(row, "project_id");
  g.storedPath = requireText(row, "stored_path");
  g.width = optInt(row, "width");
  g.height = optInt(row, "height");
  g.createdAt = requireInt(row, "created_at");
  return g;
}

GprGroupFace GprGroupFace::fromMap(const QVariantMap& row) {
  GprGroupFace f;
  f.id = requireInt(row, "id");
  f.projectId = requireInt(row, "project_id");
  f.x = requireReal(row, "x");
  f.y = requireReal(row, "y");
  f.width = requireReal(row, "width");
  f.height = requireReal(row, "height");
  f.confidence = optReal(row, "confidence");
  f.feature = requireBlob(row, "feature");
  f.gridRow = optSmallInt(row, "grid_row");
  f.gridCol = optSmallInt(row, "grid_col");
  f.matchedName = optText(row, "matched_name");
  f.matchScore = optReal(row, "match_score");
  f.idImageId = optInt(row, "id_image_id");
  f.updatedAt = requireInt(row, "updated_at");
  f.landmarkBlob = optBlob(row, "landmark_blob");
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
  requireInt(row, "deleted_at");
  return {face.id, face.x, face.y, face.width, face.height};
}

GprIdImage GprIdImage::fromMap(const QVariantMap& row) {
  GprIdImage i;
  i.id = requireInt(row, "id");
  i.projectId = requireInt(row, "project_id");
  i.displayName = requireText(row, "display_name");
  i.storedPath = requireText(row, "stored_path");
  i.width = optInt(row, "width");
  i.height = optInt(row, "height");
  i.feature = requireBlob(row, "feature");
  i.createdAt = requireInt(row, "created_at");
  i.avatarX = optReal(row, "avatar_x");
  i.avatarY = optReal(row, "avatar_y");
  i.avatarW = optReal(row, "avatar_w");
  i.avatarH = optReal(row, "avatar_h");
  return i;
}

QByteArray gprFeaturePlaceholder() { return QByteArray(kGprFeaturePlaceholderBytes, '\0'); }

QByteArray gprFeatureBlob(const std::vector<float>& values) { return fc::embeddingToBlob(values); }

std::vector<float> gprFeatureFromBlob(const QByteArray& blob) {
  if (blob.size() < 4 || blob.size() % 4 != 0) return {};
  return fc::blobToEmbedding(blob);
}

}  // namespace zv
