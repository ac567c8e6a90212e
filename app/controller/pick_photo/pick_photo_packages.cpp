// The upsell package selection of the pick and its four rules.
#include "controller/pick_photo/pick_photo_controller.h"

#include <algorithm>

#include "service/pick_photo/pick_server_bridge.h"

namespace zv {

namespace {

// A project without a settings row counts as single choice, as does a stored value of 0 or below;
// from 1 on several packages may be chosen.
bool singleChoice(const std::optional<PpProjectSettings>& s) { return !s || s->upsellPackagesAllowMulti < 1; }

}  // namespace

bool PickPhotoController::isUpsellPackageRequired(qint64 id) const {
  return std::any_of(upsell_packages_.begin(), upsell_packages_.end(),
                     [id](const PpProjectUpsellPackage& p) { return p.id == id && p.isRequired > 0; });
}

// Replaces the whole set, so anything held only in memory is lost. Without settings the current
// set stays as it is.
void PickPhotoController::applySelectedUpsellPackageIdsFromDb() {
  if (settings_) selected_upsell_package_ids_ = PpSettingsRepository::decodeSelectedUpsellPackageIds(settings_->selectedUpsellPackageIds);
}

void PickPhotoController::pruneSelectedUpsellPackageIds() {
  if (selected_upsell_package_ids_.isEmpty()) return;
  QSet<qint64> existing;
  for (const PpProjectUpsellPackage& p : upsell_packages_) existing.insert(p.id);
  selected_upsell_package_ids_.intersect(existing);
}

void PickPhotoController::ensureRequiredUpsellPackages() {
  for (const PpProjectUpsellPackage& p : upsell_packages_) {
    if (p.isRequired > 0) selected_upsell_package_ids_.insert(p.id);
  }
}

// Keeps exactly the required packages the set already holds: with two required ones both stay,
// even in single choice. With none required the stored selection passes unchanged.
void PickPhotoController::clampSelectedUpsellWhenSingleModeWithRequired() {
  if (!singleChoice(settings_)) return;
  QSet<qint64> required;
  for (const PpProjectUpsellPackage& p : upsell_packages_) {
    if (p.isRequired > 0) required.insert(p.id);
  }
  if (!required.isEmpty()) selected_upsell_package_ids_.intersect(required);
}

// The read has to come first because it replaces the set the other steps correct. Stored [a,999]
// with r required and single choice goes {a,999}, {a}, {a,r}, {r}. The result stays in memory;
// nothing is written back here.
void PickPhotoController::syncSelectedUpsellPackagesFromProjectSettings() {
  applySelectedUpsellPackageIdsFromDb();
  pruneSelectedUpsellPackageIds();
  ensureRequiredUpsellPackages();
  clampSelectedUpsellWhenSingleModeWithRequired();
}

void PickPhotoController::toggleSelectedUpsellPackage(qint64 id) {
  const bool known = std::any_of(upsell_packages_.begin(), upsell_packages_.end(),
                                 [id](const PpProjectUpsellPackage& p) { return p.id == id; });
  if (!known) return;
  const bool selected = selected_upsell_package_ids_.contains(id);
  const bool required = isUpsellPackageRequired(id);
  if (selected && required) {
    say(PickNotice::Severity::Warning, QStringLiteral("提示"), QStringLiteral("必选套餐不支持取消"));
    return;
  }
  if (singleChoice(settings_)) {
    if (selected) {
      // A selected package that reaches this branch is not required, so it may go.
      selected_upsell_package_ids_.clear();
    } else {
      const bool someRequired = std::any_of(upsell_packages_.begin(), upsell_packages_.end(),
                                            [](const PpProjectUpsellPackage& p) { return p.isRequired > 0; });
      // A required package takes up the single choice, so an optional one is refused instead of
      // replacing it.
      if (someRequired && !required) {
        say(PickNotice::Severity::Warning, QStringLiteral("提示"), QStringLiteral("不支持选择多个套餐"));
        return;
      }
      selected_upsell_package_ids_ = {id};
    }
    // Both branches above can drop required packages, for instance the second of two when the
    // first is picked; this puts them back.
    ensureRequiredUpsellPackages();
  } else if (selected) {
    selected_upsell_package_ids_.remove(id);
  } else {
    selected_upsell_package_ids_.insert(id);
  }
  emit changed();
  persistSelectedUpsellPackagesToDb();
}

AsyncTask<void> PickPhotoController::persistSelectedUpsellPackagesToDb() {
  if (is_disposed_ || !settings_) co_return;
  // The settings in memory take the new ids before the row is written, so decoding them again
  // gives the same selection.
  settings_->selectedUpsellPackageIds = PpSettingsRepository::encodeSelectedUpsellPackageIds(selected_upsell_package_ids_);
  co_await settings_repo_.updateProjectSettings(*settings_);
  PickServerBridge::afterProjectStructureChange(project_.id);
}

AsyncTask<void> PickPhotoController::refreshUpsellPackagesAndSelection() {
  if (is_disposed_) co_return;
  co_await loadSettingsAndPackages(false);
  // The page may have closed during the load.
  if (is_disposed_) co_return;
  emit changed();
}

}  // namespace zv
