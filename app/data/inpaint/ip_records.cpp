#include "data/inpaint/ip_records.h"

#include "data/face_cluster/fc_row_reader.h"

namespace zv {

IpProject IpProject::fromMap(const QVariantMap& row) {
  IpProject p;
  p.id = fc::requireInt(row, "id");
  p.name = fc::requireText(row, "name");
  p.path = fc::requireText(row, "path");
  p.createdAt = fc::requireInt(row, "created_at");
  p.updatedAt = fc::requireInt(row, "updated_at");
  p.imageCount = fc::optInt(row, "image_count").value_or(0);
  p.currentSelectedImageId = fc::optInt(row, "current_selected_image_id").value_or(0);
  p.brushRatio = fc::optReal(row, "brush_ratio").value_or(kDefaultBrushRatio);
  return p;
}

QVariantMap IpProject::toMap() const {
  return {{"id", id},
          {"name", name},
          {"path", path},
          {"created_at", createdAt},
          {"updated_at", updatedAt},
          {"image_count", imageCount},
          {"current_selected_image_id", currentSelectedImageId},
          {"brush_ratio", brushRatio}};
}

IpProject IpProject::copyWith(const Changes& changes) const {
  IpProject p = *this;
  if (changes.name) p.name = *changes.name;
  if (changes.path) p.path = *changes.path;
  if (changes.updatedAt) p.updatedAt = *changes.updatedAt;
  if (changes.currentSelectedImageId) p.currentSelectedImageId = *changes.currentSelectedImageId;
  if (changes.brushRatio) p.brushRatio = *changes.brushRatio;
  return p;
}

IpImage IpImage::fromMap(const QVariantMap& row) {
  IpImage m;
  m.id = fc::requireInt(row, "id");
  m.projectId = fc::requireInt(row, "project_id");
  m.path = fc::requireText(row, "path");
  m.fileSize = fc::optInt(row, "file_size");
  m.createdAt = fc::requireInt(row, "created_at");
  return m;
}

}  // namespace zv
