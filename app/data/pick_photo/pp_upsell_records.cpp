#include "data/pick_photo/pp_upsell_records.h"

#include "data/face_cluster/fc_row_reader.h"
#include "data/pick_photo/pp_json_lists.h"

namespace zv {

namespace {

QVariant orNull(const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); }
QVariant orNull(const std::optional<qint64>& v) { return v ? QVariant(*v) : QVariant(); }

}  // namespace

PpUpsellTemplate PpUpsellTemplate::fromMap(const QVariantMap& row) {
  PpUpsellTemplate t;
  t.id = fc::requireInt(row, "id");
  t.categoryId = fc::optInt(row, "category_id");
  t.name = fc::optText(row, "name").value_or(QString());
  t.photoCount = fc::optInt(row, "photo_count").value_or(0);
  t.services = ppDecodeServices(fc::optText(row, "services_json"));
  t.priceCents = fc::optInt(row, "price_cents").value_or(0);
  t.strikePriceCents = fc::optInt(row, "strike_price_cents");
  t.createdAt = fc::requireInt(row, "created_at");
  t.updatedAt = fc::requireInt(row, "updated_at");
  return t;
}

QVariantMap PpUpsellTemplate::toMap() const {
  return {{"category_id", orNull(categoryId)},
          {"name", name},
          {"photo_count", photoCount},
          {"services_json", orNull(ppEncodeServices(services))},
          {"price_cents", priceCents},
          {"strike_price_cents", orNull(strikePriceCents)},
          {"updated_at", updatedAt}};
}

PpUpsellTemplateCategory PpUpsellTemplateCategory::fromMap(const QVariantMap& row) {
  return {fc::requireInt(row, "id"), fc::requireText(row, "name"), fc::optInt(row, "sort_order").value_or(0)};
}

void PpUpsellPackageFields::readFields(const QVariantMap& row) {
  id = fc::requireInt(row, "id");
  name = fc::optText(row, "name").value_or(QString());
  photoCount = fc::optInt(row, "photo_count").value_or(0);
  services = ppDecodeServices(fc::optText(row, "services_json"));
  priceCents = fc::optInt(row, "price_cents").value_or(0);
  strikePriceCents = fc::optInt(row, "strike_price_cents");
  isRecommended = int(fc::optInt(row, "is_recommended").value_or(0));
  isRequired = int(fc::optInt(row, "is_required").value_or(0));
  sortOrder = fc::optInt(row, "sort_order").value_or(0);
}

QVariantMap PpUpsellPackageFields::fieldsMap() const {
  return {{"name", name},
          {"photo_count", photoCount},
          {"services_json", orNull(ppEncodeServices(services))},
          {"price_cents", priceCents},
          {"strike_price_cents", orNull(strikePriceCents)},
          {"is_recommended", isRecommended},
          {"is_required", isRequired},
          {"sort_order", sortOrder}};
}

void PpUpsellPackageFields::copyFromTemplate(const PpUpsellTemplate& t, qint64 order) {
  id = 0;
  name = t.name;
  photoCount = t.photoCount;
  services = t.services;
  priceCents = t.priceCents;
  strikePriceCents = t.strikePriceCents;
  isRecommended = 0;
  isRequired = 0;
  sortOrder = order;
}

PpProjectUpsellPackage PpProjectUpsellPackage::fromMap(const QVariantMap& row) {
  PpProjectUpsellPackage p;
  p.readFields(row);
  p.projectId = fc::requireInt(row, "project_id");
  return p;
}

QVariantMap PpProjectUpsellPackage::toMap() const {
  QVariantMap m = fieldsMap();
  m.insert(QStringLiteral("project_id"), projectId);
  return m;
}

PpProjectUpsellPackage PpProjectUpsellPackage::fromTemplate(qint64 projectId, const PpUpsellTemplate& t,
                                                            qint64 sortOrder) {
  PpProjectUpsellPackage p;
  p.copyFromTemplate(t, sortOrder);
  p.projectId = projectId;
  return p;
}

PpGlobalDefaultUpsellPackage PpGlobalDefaultUpsellPackage::fromMap(const QVariantMap& row) {
  PpGlobalDefaultUpsellPackage p;
  p.readFields(row);
  p.pickPresetId = fc::requireInt(row, "pick_preset_id");
  return p;
}

QVariantMap PpGlobalDefaultUpsellPackage::toMap() const {
  QVariantMap m = fieldsMap();
  m.insert(QStringLiteral("pick_preset_id"), pickPresetId);
  return m;
}

PpGlobalDefaultUpsellPackage PpGlobalDefaultUpsellPackage::fromTemplate(qint64 presetId, const PpUpsellTemplate& t,
                                                                        qint64 sortOrder) {
  PpGlobalDefaultUpsellPackage p;
  p.copyFromTemplate(t, sortOrder);
  p.pickPresetId = presetId;
  return p;
}

}  // namespace zv
