#pragma once

#include <QFuture>
#include <QList>

#include <optional>

#include "data/pick_photo/pp_upsell_records.h"

namespace zv {

class AppDatabase;
class SqliteConnection;

// A project's upsell packages (pp_project_upsell_package). Lists are by
// sort_order, then id; new packages are appended with nextSortOrder.
class PpProjectUpsellPackageRepository {
 public:
  explicit PpProjectUpsellPackageRepository(AppDatabase& db);
  PpProjectUpsellPackageRepository();  // the process-wide database

  QFuture<QList<PpProjectUpsellPackage>> listByProject(qint64 projectId);
  QFuture<std::optional<PpProjectUpsellPackage>> getById(qint64 id);
  QFuture<qint64> insert(PpProjectUpsellPackage package);
  QFuture<void> update(PpProjectUpsellPackage package);
  QFuture<void> remove(qint64 id);
  // One above the highest sort order of the project's packages; 0 for none.
  QFuture<qint64> nextSortOrder(qint64 projectId);

 private:
  AppDatabase& db_;
};

// A pick preset's default packages (pp_global_default_upsell_package),
// copied into every project made from the preset.
class PpGlobalDefaultUpsellPackageRepository {
 public:
  explicit PpGlobalDefaultUpsellPackageRepository(AppDatabase& db);
  PpGlobalDefaultUpsellPackageRepository();  // the process-wide database

  QFuture<QList<PpGlobalDefaultUpsellPackage>> listByPickPresetId(qint64 presetId);
  QFuture<std::optional<PpGlobalDefaultUpsellPackage>> getById(qint64 id);
  QFuture<qint64> insert(PpGlobalDefaultUpsellPackage package);
  QFuture<void> update(PpGlobalDefaultUpsellPackage package);
  QFuture<void> remove(qint64 id);
  QFuture<qint64> nextSortOrder(qint64 presetId);
  // Inserts a project package per preset package, in the preset's order,
  // one after another; a failure keeps those inserted so far.
  QFuture<void> copyPresetPackagesToProject(qint64 presetId, qint64 projectId);
  static void copyPresetPackagesToProject(SqliteConnection& c, qint64 presetId, qint64 projectId);

 private:
  AppDatabase& db_;
};

}  // namespace zv
