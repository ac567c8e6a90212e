#include "data/pick_photo/pp_project.h"
#include "data/sql_null.h"

#include "data/face_cluster/fc_row_reader.h"

namespace zv {

namespace {


}  // namespace

PpProject PpProject::fromMap(const QVariantMap& row) {
  PpProject p;
  p.id = fc::requireInt(row, "id");
  p.name = fc::requireText(row, "name");
  p.path = fc::requireText(row, "path");
  p.createdAt = fc::requireInt(row, "created_at");
  fc::requireInt(row, "updated_at");
  p.imageCount = fc::optInt(row, "image_count").value_or(0);
  p.selectedCount = fc::optInt(row, "selected_count").value_or(0);
  p.pickPhase = int(fc::optInt(row, "pick_phase").value_or(0));
  p.presetId = fc::optInt(row, "preset_id");
  return p;
}

PpProject PpProject::copyWith(int phase) const {
  PpProject copy = *this;
  copy.pickPhase = phase;
  return copy;
}

int ppNormalizedValidity(qint64 code) { return code >= 0 && code <= 5 ? int(code) : 1; }

namespace {

template <typename Row>
PpImage readPpImage(const Row& row) {
  PpImage i;
  i.id = fc::requireInt(row, "id");
  i.projectId = fc::requireInt(row, "project_id");
  i.path = fc::requireText(row, "path");
  i.name = fc::requireText(row, "name");
  i.width = fc::optInt(row, "width").value_or(0);
  i.height = fc::optInt(row, "height").value_or(0);
  i.status = int(fc::optInt(row, "status").value_or(0));
  i.stars = int(fc::optInt(row, "stars").value_or(0));
  i.flag = int(fc::optInt(row, "flag").value_or(0));
  i.recommended = int(fc::optInt(row, "recommended").value_or(0));
  i.tags = fc::optText(row, "tags");
  i.remark = fc::optText(row, "remark");
  i.orderNum = fc::optInt(row, "order_num").value_or(0);
  i.retouchedPath = fc::optText(row, "retouched_path");
  i.createdAt = fc::requireInt(row, "created_at");
  return i;
}

}  // namespace

PpImage PpImage::fromMap(const QVariantMap& row) { return readPpImage(row); }

PpImage PpImage::fromRow(const fc::StatementRow& row) { return readPpImage(row); }

PpImageMarks PpImageMarks::of(const PpImage& i) {
  return {i.id, i.name, i.width, i.height, i.status, i.stars, i.flag, i.recommended, i.tags, i.remark};
}

PpImageMarks PpImageMarks::of(const PpImageMarksView& r) {
  auto text = [](const std::optional<QUtf8StringView>& t) -> std::optional<QString> {
    if (!t) return std::nullopt;
    return t->toString();
  };
  return {r.id, r.name.toString(), r.width, r.height, r.status, r.stars, r.flag, r.recommended,
          text(r.tags), text(r.remark)};
}

QVariantMap PpImage::insertMap() const {
  return {{"project_id", projectId}, {"path", path},         {"name", name},
          {"width", width},          {"height", height},     {"status", status},
          {"stars", stars},          {"flag", flag},         {"recommended", recommended},
          {"tags", sqlOrNull(tags)},    {"remark", sqlOrNull(remark)}, {"order_num", orderNum},
          {"created_at", createdAt}};
}

}  // namespace zv
