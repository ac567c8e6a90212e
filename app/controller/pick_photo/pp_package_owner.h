// The discount packages of one owner, a pick project or a pick preset, read
// and written through the owner's own store, so that the settings screens
// handle both alike.
#pragma once

#include <QFuture>
#include <QList>

#include <optional>

#include "data/pick_photo/pp_upsell_records.h"
#include "service/model/async_task.h"

namespace zv {

class AppDatabase;

struct PpPackageOwner {
  std::optional<qint64> presetId;  // a preset's default packages when given
  qint64 projectId = 0;
};

// In sort order, then id.
AsyncTask<QList<PpUpsellPackageFields>> ppListOwnerPackages(AppDatabase& db, PpPackageOwner owner);
// Appended after the owner's packages; gives the new id.
AsyncTask<qint64> ppInsertOwnerPackage(AppDatabase& db, PpPackageOwner owner, PpUpsellPackageFields package);
// Written back by id (a row deleted meanwhile stays deleted).
QFuture<void> ppUpdateOwnerPackage(AppDatabase& db, PpPackageOwner owner, const PpUpsellPackageFields& package);
QFuture<void> ppRemoveOwnerPackage(AppDatabase& db, PpPackageOwner owner, qint64 id);

}  // namespace zv
