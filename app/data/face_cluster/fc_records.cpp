/*
 * Turns database rows into the models used by the repositories, and projects back into rows.
 * Required columns go through the require readers and nullable ones through the opt readers, so a
 * model shows which values may be missing. A face row that also carries photo columns gets its
 * photo built by the same reader that handles plain photo rows.
 */
#include "data/face_cluster/fc_records.h"

#include "data/face_cluster/fc_row_reader.h"

namespace zv::fc {

namespace {

// NULL reads as false in both helpers. They differ for other numbers: a stored 2 is false here but
// true for nonZero.
bool exactlyOne(const QVariantMap& row, const char* column) { return optInt(row, column).value_or(0) == 1; }
bool nonZero(const QVariantMap& row, const char* column) { return optInt(row, column).value_or(0) != 0; }

}  // namespace

Project Project::fromMap(const QVariantMap& row) {
  Project p;
  readProjectColumns(row, p);
  p.isFileNameAutoNamed = exactlyOne(row, "is_file_name_auto_named");
  p.isSceneSplit = exactlyOne(row, "is_scene_split");
  return p;
}

// Flags are written as 1 or 0, the values exactlyOne reads back unchanged.
QVariantMap Project::toMap() const {
  QVariantMap m = projectColumnsMap(*this);
  m.insert("is_file_name_auto_named", isFileNameAutoNamed ? 1 : 0);
  m.insert("is_scene_split", isSceneSplit ? 1 : 0);
  return m;
}

// An empty argument means keep the current value. The four listed fields can change; the rest are
// copied as they are.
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
  // A NULL size leaves the model's default in place.
  if (auto w = optInt(row, "width")) m.width = int(*w);
  if (auto h = optInt(row, "height")) m.height = int(*h);
  m.fileSize = optInt(row, "file_size");
  // Called just for its check; the model does not keep the value.
  requireInt(row, "created_at");
  m.isDeleted = nonZero(row, "is_deleted");
  return m;
}

FaceModel FaceModel::fromMap(const QVariantMap& row) {
  FaceModel f;
  readFaceColumns(row, f);
  if (const std::optional<JoinedImageKeys> keys = joinedImageKeys(row)) {
    // Maps the image_ aliases of the join to the names ImageModel::fromMap expects. A missing
    // creation time becomes 0 to meet its required column. No is_deleted is passed, so a joined
    // photo reads as not deleted.
    QVariantMap image{{"id", keys->id},
                      {"project_id", keys->projectId},
                      {"path", keys->path},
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
  // Sets just the id; the face itself is not filled in here.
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
  // A NULL sort order counts as 0.
  s.sortOrder = int(optInt(row, "sort_order").value_or(0));
  s.createdAt = requireInt(row, "created_at");
  s.updatedAt = requireInt(row, "updated_at");
  return s;
}

}  // namespace zv::fc
