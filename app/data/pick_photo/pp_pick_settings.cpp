#include "data/pick_photo/pp_pick_settings.h"
#include "data/sql_null.h"

#include "data/face_cluster/fc_row_reader.h"

namespace zv {

namespace {


int intOr(const QVariantMap& row, const char* column, int fallback) {
  return int(fc::optInt(row, column).value_or(fallback));
}

// Any non-null value that is no integer is read through its text.
qint64 lenientColor(const QVariant& v) {
  constexpr qint64 kWhite = 0xFFFFFFFFLL;
  if (!v.isValid() || v.isNull()) return kWhite;
  if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) return v.toLongLong();
  bool ok = false;
  const qint64 parsed = v.toString().trimmed().toLongLong(&ok);
  return ok ? parsed : kWhite;
}

}  // namespace

PpPickRules PpPickRules::fromMap(const QVariantMap& row) {
  PpPickRules r;
  r.pickMode = intOr(row, "pick_mode", 1);
  r.statusRemark = intOr(row, "status_remark", 0);
  r.statusTags = intOr(row, "status_tags", 1);
  r.tags = fc::optText(row, "tags");
  r.randomOrder = intOr(row, "random_order", 0);
  r.isPassMode = intOr(row, "is_pass_mode", 0);
  r.recommendPinFirst = intOr(row, "recommend_pin_first", 0);
  r.baseSelectableCount = fc::optInt(row, "base_selectable_count");
  r.upsellEnabled = intOr(row, "upsell_enabled", 0);
  r.upsellPerPhotoExtra = fc::optInt(row, "upsell_per_photo_extra").value_or(0);
  r.upsellPackagesAllowMulti = intOr(row, "upsell_packages_allow_multi", 1);
  r.wmEnabled = intOr(row, "wm_enabled", 0);
  r.wmType = intOr(row, "wm_type", 0);
  r.wmLayout = intOr(row, "wm_layout", 0);
  r.wmGridIndex = intOr(row, "wm_grid_index", 4);
  r.wmOpacity = intOr(row, "wm_opacity", 30);
  r.wmText = fc::optText(row, "wm_text");
  r.wmTextColor = lenientColor(row.value(QStringLiteral("wm_text_color")));
  r.wmImageFile = fc::optText(row, "wm_image_file");
  return r;
}

QVariantMap PpPickRules::toMap() const {
  return {{"pick_mode", pickMode},
          {"status_remark", statusRemark},
          {"status_tags", statusTags},
          {"tags", sqlOrNull(tags)},
          {"random_order", randomOrder},
          {"is_pass_mode", isPassMode},
          {"recommend_pin_first", recommendPinFirst},
          {"base_selectable_count", sqlOrNull(baseSelectableCount)},
          {"upsell_enabled", upsellEnabled},
          {"upsell_per_photo_extra", upsellPerPhotoExtra},
          {"upsell_packages_allow_multi", upsellPackagesAllowMulti},
          {"wm_enabled", wmEnabled},
          {"wm_type", wmType},
          {"wm_layout", wmLayout},
          {"wm_grid_index", wmGridIndex},
          {"wm_opacity", wmOpacity},
          {"wm_text", sqlOrNull(wmText)},
          {"wm_text_color", wmTextColor},
          {"wm_image_file", sqlOrNull(wmImageFile)}};
}

QVariantMap PpTrackedRow::changedColumns(const QVariantMap& current) const {
  QVariantMap changed;
  for (auto it = current.cbegin(); it != current.cend(); ++it) {
    const auto old = saved_.constFind(it.key());
    const bool same = old != saved_.cend() && old->isNull() == it->isNull() &&
                      (it->isNull() || old->toString() == it->toString());
    if (!same) changed.insert(it.key(), *it);
  }
  return changed;
}

PpProjectSettings PpProjectSettings::fromMap(const QVariantMap& row) {
  PpProjectSettings s;
  static_cast<PpPickRules&>(s) = PpPickRules::fromMap(row);
  s.id = fc::requireInt(row, "id");
  s.projectId = fc::requireInt(row, "project_id");
  s.pickListLayout = intOr(row, "pick_list_layout", 0);
  s.pickThumbFit = intOr(row, "pick_thumb_fit", 1);
  s.pickShowPhotoInfo = intOr(row, "pick_show_photo_info", 0);
  s.selectedUpsellPackageIds = fc::optText(row, "selected_upsell_package_ids");
  s.remember(s.toMap());
  return s;
}

QVariantMap PpProjectSettings::toMap() const {
  QVariantMap m = PpPickRules::toMap();
  m.insert(QStringLiteral("project_id"), projectId);
  m.insert(QStringLiteral("pick_list_layout"), pickListLayout);
  m.insert(QStringLiteral("pick_thumb_fit"), pickThumbFit);
  m.insert(QStringLiteral("pick_show_photo_info"), pickShowPhotoInfo);
  m.insert(QStringLiteral("selected_upsell_package_ids"), sqlOrNull(selectedUpsellPackageIds));
  return m;
}

PpPickPreset PpPickPreset::fromMap(const QVariantMap& row) {
  PpPickPreset p;
  static_cast<PpPickRules&>(p) = PpPickRules::fromMap(row);
  p.id = fc::requireInt(row, "id");
  p.name = fc::optText(row, "name").value_or(QStringLiteral("默认"));
  p.isDefault = intOr(row, "is_default", 0);
  p.remember(p.toMap());
  return p;
}

QVariantMap PpPickPreset::toMap() const {
  QVariantMap m = PpPickRules::toMap();
  m.insert(QStringLiteral("name"), name);
  m.insert(QStringLiteral("is_default"), isDefault);
  return m;
}

}  // namespace zv
