#include "data/portrait_retouch/pr_project.h"

#include "data/face_cluster/fc_row_reader.h"

namespace zv {

using fc::optInt;
using fc::requireInt;
using fc::requireText;

PrProject PrProject::fromMap(const QVariantMap& row) {
  PrProject p;
  p.id = requireInt(row, "id");
  p.name = requireText(row, "name");
  p.path = requireText(row, "path");
  p.createdAt = requireInt(row, "created_at");
  p.updatedAt = requireInt(row, "updated_at");
  p.imageCount = int(optInt(row, "image_count").value_or(0));
  p.currentSelectedImageId = int(optInt(row, "current_selected_image_id").value_or(0));
  p.currentPanel = int(optInt(row, "current_panel").value_or(1));
  p.realtimeColorAdjust = optInt(row, "realtime_color_adjust").value_or(0) == 1;
  return p;
}

QVariantMap PrProject::toMap() const {
  return {{"id", id},
          {"name", name},
          {"path", path},
          {"created_at", createdAt},
          {"updated_at", updatedAt},
          {"image_count", imageCount},
          {"current_selected_image_id", currentSelectedImageId},
          {"current_panel", currentPanel},
          {"realtime_color_adjust", realtimeColorAdjust ? 1 : 0}};
}

PrProject PrProject::copyWith(const Changes& changes) const {
  PrProject p = *this;
  if (changes.name) p.name = *changes.name;
  if (changes.path) p.path = *changes.path;
  if (changes.updatedAt) p.updatedAt = *changes.updatedAt;
  if (changes.currentSelectedImageId) p.currentSelectedImageId = *changes.currentSelectedImageId;
  if (changes.currentPanel) p.currentPanel = *changes.currentPanel;
  if (changes.realtimeColorAdjust) p.realtimeColorAdjust = *changes.realtimeColorAdjust;
  return p;
}

PrImage PrImage::fromMap(const QVariantMap& row) {
  PrImage m;
  m.id = requireInt(row, "id");
  m.projectId = requireInt(row, "project_id");
  m.path = requireText(row, "path");
  requireInt(row, "created_at");
  m.fileSize = optInt(row, "file_size");
  m.shootTimeMs = optInt(row, "shoot_time_ms");
  return m;
}

}  // namespace zv
