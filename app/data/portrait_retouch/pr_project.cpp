#include "data/portrait_retouch/pr_project.h"

#include "data/face_cluster/fc_row_reader.h"

namespace zv {

using fc::optInt;
using fc::requireInt;
using fc::requireText;

PrProject PrProject::fromMap(const QVariantMap& row) {
  PrProject p;
  p.readColumns(row);
  p.currentPanel = int(optInt(row, "current_panel").value_or(1));
  p.realtimeColorAdjust = optInt(row, "realtime_color_adjust").value_or(0) == 1;
  return p;
}

QVariantMap PrProject::toMap() const {
  QVariantMap row = columnsMap();
  row.insert("current_panel", currentPanel);
  row.insert("realtime_color_adjust", realtimeColorAdjust ? 1 : 0);
  return row;
}

PrProject PrProject::copyWith(const Changes& changes) const {
  PrProject p = *this;
  p.applyColumnChanges(changes.row);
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
