#include "data/portrait_matting/pm_records.h"

#include "data/face_cluster/fc_row_reader.h"

namespace zv {

PmProject PmProject::fromMap(const QVariantMap& row) {
  PmProject p;
  p.readColumns(row);
  return p;
}

QVariantMap PmProject::toMap() const { return columnsMap(); }

PmProject PmProject::copyWith(const Changes& changes) const {
  PmProject p = *this;
  p.applyColumnChanges(changes);
  return p;
}

PmImage PmImage::fromMap(const QVariantMap& row) {
  PmImage m;
  m.readColumns(row);
  fc::requireInt(row, "created_at");
  fc::optInt(row, "file_size");  // an integer or NULL
  m.backgroundIndex = int(fc::optInt(row, "background_index").value_or(0));
  m.edgeAdjust = fc::optReal(row, "edge_adjust").value_or(0);
  m.subjectOffsetX = fc::optReal(row, "subject_offset_x").value_or(0);
  m.subjectOffsetY = fc::optReal(row, "subject_offset_y").value_or(0);
  m.subjectScale = fc::optReal(row, "subject_scale").value_or(1);
  m.hasPreview = fc::optInt(row, "has_preview").value_or(0) == 1;
  m.previewEdgeAdjust = fc::optReal(row, "preview_edge_adjust").value_or(0);
  m.idPhotoCropEnabled = fc::optInt(row, "id_photo_crop_enabled").value_or(0) == 1;
  m.idPhotoSpecId = fc::optText(row, "id_photo_spec_id").value_or(QString());
  return m;
}

}  // namespace zv
