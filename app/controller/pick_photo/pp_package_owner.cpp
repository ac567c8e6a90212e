/*
 * Sends each request for an owner's packages to one of two repositories, chosen anew on each call
 * by whether the owner carries a preset id; when it does, projectId is not read. Callers see only
 * the shared package fields: rows lose their owner's id on the way out and are given it again on
 * the way in. No state is kept between calls.
 */
#include "controller/pick_photo/pp_package_owner.h"

#include "data/database.h"
#include "data/pick_photo/pp_upsell_package_repository.h"

namespace zv {

namespace {

PpProjectUpsellPackage ppAsProjectPackage(const PpPackageOwner& owner, const PpUpsellPackageFields& f) {
  PpProjectUpsellPackage p;
  static_cast<PpUpsellPackageFields&>(p) = f;
  p.projectId = owner.projectId;
  return p;
}

// Dereferences presetId unchecked, so it may be called only where the owner has one.
PpGlobalDefaultUpsellPackage ppAsPresetPackage(const PpPackageOwner& owner, const PpUpsellPackageFields& f) {
  PpGlobalDefaultUpsellPackage p;
  static_cast<PpUpsellPackageFields&>(p) = f;
  p.pickPresetId = *owner.presetId;
  return p;
}

}  // namespace

AsyncTask<QList<PpUpsellPackageFields>> ppListOwnerPackages(AppDatabase& db, PpPackageOwner owner) {
  QList<PpUpsellPackageFields> out;
  if (owner.presetId) {
    PpGlobalDefaultUpsellPackageRepository repo(db);
    QFuture<QList<PpGlobalDefaultUpsellPackage>> listed = repo.listByPickPresetId(*owner.presetId);
    const QList<PpGlobalDefaultUpsellPackage> rows = co_await listed;
    // Appending to a list of the base type slices the row down to the shared fields, so the caller
    // has to pass the owner again to write it back.
    for (const auto& r : rows) out << r;
  } else {
    PpProjectUpsellPackageRepository repo(db);
    QFuture<QList<PpProjectUpsellPackage>> listed = repo.listByProject(owner.projectId);
    const QList<PpProjectUpsellPackage> rows = co_await listed;
    for (const auto& r : rows) out << r;
  }
  co_return out;
}

// The package is a copy whose id and sort order are overwritten, so whatever the caller had in
// either is ignored.
AsyncTask<qint64> ppInsertOwnerPackage(AppDatabase& db, PpPackageOwner owner, PpUpsellPackageFields package) {
  package.id = 0;
  if (owner.presetId) {
    PpGlobalDefaultUpsellPackageRepository repo(db);
    QFuture<qint64> order = repo.nextSortOrder(*owner.presetId);
    package.sortOrder = co_await order;
    QFuture<qint64> inserted = repo.insert(ppAsPresetPackage(owner, package));
    co_return co_await inserted;
  }
  PpProjectUpsellPackageRepository repo(db);
  QFuture<qint64> order = repo.nextSortOrder(owner.projectId);
  package.sortOrder = co_await order;
  QFuture<qint64> inserted = repo.insert(ppAsProjectPackage(owner, package));
  co_return co_await inserted;
}

QFuture<void> ppUpdateOwnerPackage(AppDatabase& db, PpPackageOwner owner, const PpUpsellPackageFields& package) {
  if (owner.presetId) return PpGlobalDefaultUpsellPackageRepository(db).update(ppAsPresetPackage(owner, package));
  return PpProjectUpsellPackageRepository(db).update(ppAsProjectPackage(owner, package));
}

// The owner only picks the repository and the id picks the row, so an id must be used with the
// owner it was listed for.
QFuture<void> ppRemoveOwnerPackage(AppDatabase& db, PpPackageOwner owner, qint64 id) {
  if (owner.presetId) return PpGlobalDefaultUpsellPackageRepository(db).remove(id);
  return PpProjectUpsellPackageRepository(db).remove(id);
}

}  // namespace zv
