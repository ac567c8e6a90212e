/*
 * Turns rows into project and image records, and projects back into rows; the base types handle
 * the shared columns.
 */
#include "data/inpaint/ip_records.h"

#include "data/face_cluster/fc_row_reader.h"

namespace zv {

IpProject IpProject::fromMap(const QVariantMap& row) {
  IpProject p;
  p.readColumns(row);
  // Null gives 0.15 and an integer 1 reads as 1.0, but a text throws StateError.
  p.brushRatio = fc::optReal(row, "brush_ratio").value_or(kDefaultBrushRatio);
  return p;
}

QVariantMap IpProject::toMap() const {
  QVariantMap row = columnsMap();
  row.insert("brush_ratio", brushRatio);
  return row;
}

IpProject IpProject::copyWith(const Changes& changes) const {
  IpProject p = *this;
  p.applyColumnChanges(changes.row);
  // Unset keeps the copied ratio.
  if (changes.brushRatio) p.brushRatio = *changes.brushRatio;
  return p;
}

IpImage IpImage::fromMap(const QVariantMap& row) {
  IpImage m;
  m.readColumns(row);
  m.fileSize = fc::optInt(row, "file_size");
  m.createdAt = fc::requireInt(row, "created_at");
  return m;
}

}  // namespace zv
