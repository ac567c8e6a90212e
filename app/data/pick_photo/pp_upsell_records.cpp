/*
 * Converts template, category and package records to and from database column maps. Reading goes
 * through the fc readers, which either demand a column or supply an optional value that falls back
 * to a default here. Both package types share their fields through PpUpsellPackageFields, and
 * small templates add the one owner field each has of its own. A package can also be built from a
 * template, which copies the values and keeps no link to it.
 */
#include "data/pick_photo/pp_upsell_records.h"
#include "data/sql_null.h"

#include "data/face_cluster/fc_row_reader.h"
#include "data/pick_photo/pp_json_lists.h"

namespace zv {

namespace {


}  // namespace

// Only id and the two timestamps are required; a null name, count or price becomes empty or 0.
// categoryId and strikePriceCents stay optional, so "none" remains distinct from 0.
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

// id and created_at are left out, so an update made from this map cannot change them. An insert
// has to supply created_at separately.
QVariantMap PpUpsellTemplate::toMap() const {
  return {{"category_id", sqlOrNull(categoryId)},
          {"name", name},
          {"photo_count", photoCount},
          {"services_json", sqlOrNull(ppEncodeServices(services))},
          {"price_cents", priceCents},
          {"strike_price_cents", sqlOrNull(strikePriceCents)},
          {"updated_at", updatedAt}};
}

// The values are matched to members by position, so they must follow the declaration order id,
// name, sortOrder. Unlike a template's name, a category's name is required.
PpUpsellTemplateCategory PpUpsellTemplateCategory::fromMap(const QVariantMap& row) {
  return {fc::requireInt(row, "id"), fc::requireText(row, "name"), fc::optInt(row, "sort_order").value_or(0)};
}

// Leaves the owner alone, since its column differs by table; packageFromRow reads it afterwards.
// The two flags are narrowed from 64 bits to int.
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

// Without the id, the same map serves inserts and updates. An absent strike price is written as
// NULL, not 0.
QVariantMap PpUpsellPackageFields::fieldsMap() const {
  return {{"name", name},
          {"photo_count", photoCount},
          {"services_json", sqlOrNull(ppEncodeServices(services))},
          {"price_cents", priceCents},
          {"strike_price_cents", sqlOrNull(strikePriceCents)},
          {"is_recommended", isRecommended},
          {"is_required", isRequired},
          {"sort_order", sortOrder}};
}

// The id becomes 0 because the template's id belongs to another table. Templates have no flags, so
// both start at 0. A template with id 7 and 25 photos gives an unsaved package with id 0 and 25
// photos.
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

namespace {

// The two package records differ in their owner field and column alone.
template <typename P>
P packageFromRow(const QVariantMap& row, qint64 P::*owner, const char* ownerColumn) {
  P p;
  p.readFields(row);
  p.*owner = fc::requireInt(row, ownerColumn);
  return p;
}

// Adds the owner to the shared columns, so an update writes it back too.
template <typename P>
QVariantMap packageRow(const P& p, qint64 P::*owner, const char* ownerColumn) {
  QVariantMap m = p.fieldsMap();
  m.insert(QLatin1String(ownerColumn), p.*owner);
  return m;
}

// The order comes from the caller, for example from nextSortOrder, because a record cannot see its
// neighbours.
template <typename P>
P packageFromTemplate(qint64 P::*owner, qint64 ownerId, const PpUpsellTemplate& t, qint64 sortOrder) {
  P p;
  p.copyFromTemplate(t, sortOrder);
  p.*owner = ownerId;
  return p;
}

}  // namespace

// The column name must stay the same here, in toMap and in the repository's PackageTable, which
// filters lists by it. The same holds for pick_preset_id below.
PpProjectUpsellPackage PpProjectUpsellPackage::fromMap(const QVariantMap& row) {
  return packageFromRow(row, &PpProjectUpsellPackage::projectId, "project_id");
}
QVariantMap PpProjectUpsellPackage::toMap() const {
  return packageRow(*this, &PpProjectUpsellPackage::projectId, "project_id");
}
PpProjectUpsellPackage PpProjectUpsellPackage::fromTemplate(qint64 projectId, const PpUpsellTemplate& t,
                                                            qint64 sortOrder) {
  return packageFromTemplate(&PpProjectUpsellPackage::projectId, projectId, t, sortOrder);
}

PpGlobalDefaultUpsellPackage PpGlobalDefaultUpsellPackage::fromMap(const QVariantMap& row) {
  return packageFromRow(row, &PpGlobalDefaultUpsellPackage::pickPresetId, "pick_preset_id");
}
QVariantMap PpGlobalDefaultUpsellPackage::toMap() const {
  return packageRow(*this, &PpGlobalDefaultUpsellPackage::pickPresetId, "pick_preset_id");
}
// Builds the record in memory only; it reaches the table when the repository inserts it.
PpGlobalDefaultUpsellPackage PpGlobalDefaultUpsellPackage::fromTemplate(qint64 presetId, const PpUpsellTemplate& t,
                                                                        qint64 sortOrder) {
  return packageFromTemplate(&PpGlobalDefaultUpsellPackage::pickPresetId, presetId, t, sortOrder);
}

}  // namespace zv
