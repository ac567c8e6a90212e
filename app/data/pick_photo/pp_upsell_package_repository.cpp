/*
 * Stores and reads upsell packages for projects and for pick presets, two tables handled by one
 * set of helpers. Each public method picks a PackageTable and a record type, then queues a helper
 * on the database through read or runWrite and returns the future. Records turn into column maps
 * and back through their own toMap and fromMap. The copy from preset to project joins the two
 * sides, reading one table and inserting into the other on a single connection.
 */
#include "data/pick_photo/pp_upsell_package_repository.h"

#include "data/database.h"

namespace zv {

namespace {

// The two package tables differ in their name and owner column alone.
struct PackageTable {
  // Both names are spliced into the SQL text, since a placeholder can bind a value but not a table
  // or column name. They come from the two constants below; ids are bound with ?.
  const char* table;
  const char* owner;
};
constexpr PackageTable kProjectPackages{"pp_project_upsell_package", "project_id"};
constexpr PackageTable kPresetPackages{"pp_global_default_upsell_package", "pick_preset_id"};

// P appears in no parameter, so callers must name it, and it has to match the table. Equal
// sort_order values fall back to id, which keeps the order stable. An owner without packages gives
// an empty list.
template <typename P>
QList<P> listOf(SqliteConnection& c, const PackageTable& t, qint64 owner) {
  QList<P> out;
  const QString sql = QStringLiteral("SELECT * FROM %1 WHERE %2 = ? ORDER BY sort_order ASC, id ASC")
                          .arg(QLatin1String(t.table), QLatin1String(t.owner));
  for (const QVariantMap& row : c.query(sql, {owner})) out << P::fromMap(row);
  return out;
}

// An unknown id gives nullopt, not an error; fromMap can still throw on a row that lacks a
// required column.
template <typename P>
std::optional<P> byId(SqliteConnection& c, const PackageTable& t, qint64 id) {
  const QList<QVariantMap> rows = c.query(QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(QLatin1String(t.table)), {id});
  if (rows.isEmpty()) return std::nullopt;
  return P::fromMap(rows.first());
}

// MAX over no rows is NULL, which COALESCE turns into -1, so the first package gets 0. Orders 0
// and 2 give 3: gaps are not filled. The number is not reserved, so two reads before an insert
// return the same one, and listOf then orders those packages by id.
qint64 nextOrder(SqliteConnection& c, const PackageTable& t, qint64 owner) {
  const QVariant n = c.queryValue(QStringLiteral("SELECT COALESCE(MAX(sort_order), -1) + 1 AS n FROM %1 WHERE %2 = ?")
                                      .arg(QLatin1String(t.table), QLatin1String(t.owner)),
                                  {owner});
  return n.isValid() && !n.isNull() ? n.toLongLong() : 0;
}

// values replaces every column it holds, the owner included, so pass a map from a fully loaded
// record. A record whose owner field was left at 0 would move the package to owner 0.
void updateRow(SqliteConnection& c, const PackageTable& t, const QVariantMap& values, qint64 id) {
  c.update(QLatin1String(t.table), values, QStringLiteral("id = ?"), {id});
}

void removeRow(SqliteConnection& c, const PackageTable& t, qint64 id) {
  c.execute(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(QLatin1String(t.table)), {id});
}

}  // namespace

PpProjectUpsellPackageRepository::PpProjectUpsellPackageRepository(AppDatabase& db) : db_(db) {}
PpProjectUpsellPackageRepository::PpProjectUpsellPackageRepository() : db_(AppDatabase::instance()) {}

QFuture<QList<PpProjectUpsellPackage>> PpProjectUpsellPackageRepository::listByProject(qint64 projectId) {
  // The lambda holds its own copy of the id, so it does not depend on the caller's variables when
  // it runs.
  return db_.read([projectId](SqliteConnection& c) { return listOf<PpProjectUpsellPackage>(c, kProjectPackages, projectId); });
}
QFuture<std::optional<PpProjectUpsellPackage>> PpProjectUpsellPackageRepository::getById(qint64 id) {
  return db_.read([id](SqliteConnection& c) { return byId<PpProjectUpsellPackage>(c, kProjectPackages, id); });
}
QFuture<qint64> PpProjectUpsellPackageRepository::insert(PpProjectUpsellPackage package) {
  // toMap leaves out the id, so the database assigns one. The package was passed by value: the
  // caller's record keeps its old id, and the result arrives through the future.
  return db_.runWrite([package](SqliteConnection& c) { return c.insert(QLatin1String(kProjectPackages.table), package.toMap()); });
}
QFuture<void> PpProjectUpsellPackageRepository::update(PpProjectUpsellPackage package) {
  return db_.runWrite([package](SqliteConnection& c) { updateRow(c, kProjectPackages, package.toMap(), package.id); });
}
QFuture<void> PpProjectUpsellPackageRepository::remove(qint64 id) {
  return db_.runWrite([id](SqliteConnection& c) { removeRow(c, kProjectPackages, id); });
}
QFuture<qint64> PpProjectUpsellPackageRepository::nextSortOrder(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) { return nextOrder(c, kProjectPackages, projectId); });
}

PpGlobalDefaultUpsellPackageRepository::PpGlobalDefaultUpsellPackageRepository(AppDatabase& db) : db_(db) {}
PpGlobalDefaultUpsellPackageRepository::PpGlobalDefaultUpsellPackageRepository() : db_(AppDatabase::instance()) {}

QFuture<QList<PpGlobalDefaultUpsellPackage>> PpGlobalDefaultUpsellPackageRepository::listByPickPresetId(qint64 presetId) {
  return db_.read([presetId](SqliteConnection& c) { return listOf<PpGlobalDefaultUpsellPackage>(c, kPresetPackages, presetId); });
}
QFuture<std::optional<PpGlobalDefaultUpsellPackage>> PpGlobalDefaultUpsellPackageRepository::getById(qint64 id) {
  return db_.read([id](SqliteConnection& c) { return byId<PpGlobalDefaultUpsellPackage>(c, kPresetPackages, id); });
}
QFuture<qint64> PpGlobalDefaultUpsellPackageRepository::insert(PpGlobalDefaultUpsellPackage package) {
  return db_.runWrite([package](SqliteConnection& c) { return c.insert(QLatin1String(kPresetPackages.table), package.toMap()); });
}
QFuture<void> PpGlobalDefaultUpsellPackageRepository::update(PpGlobalDefaultUpsellPackage package) {
  return db_.runWrite([package](SqliteConnection& c) { updateRow(c, kPresetPackages, package.toMap(), package.id); });
}
QFuture<void> PpGlobalDefaultUpsellPackageRepository::remove(qint64 id) {
  return db_.runWrite([id](SqliteConnection& c) { removeRow(c, kPresetPackages, id); });
}
QFuture<qint64> PpGlobalDefaultUpsellPackageRepository::nextSortOrder(qint64 presetId) {
  return db_.read([presetId](SqliteConnection& c) { return nextOrder(c, kPresetPackages, presetId); });
}

// Works on the connection it is given, so it can be part of a write that is already running. The
// preset's list is read in full before the first insert. Packages the project already has are not
// looked at: a second call adds a second set.
void PpGlobalDefaultUpsellPackageRepository::copyPresetPackagesToProject(SqliteConnection& c, qint64 presetId,
                                                                        qint64 projectId) {
  for (const PpGlobalDefaultUpsellPackage& from : listOf<PpGlobalDefaultUpsellPackage>(c, kPresetPackages, presetId)) {
    PpProjectUpsellPackage to;
    // Assigning through the base class copies just the shared fields; the two record types are
    // otherwise unrelated and differ in their owner.
    static_cast<PpUpsellPackageFields&>(to) = from;
    // The copied id belongs to the preset's table and means nothing in the project's.
    to.id = 0;
    to.projectId = projectId;
    c.insert(QLatin1String(kProjectPackages.table), to.toMap());
  }
}

QFuture<void> PpGlobalDefaultUpsellPackageRepository::copyPresetPackagesToProject(qint64 presetId, qint64 projectId) {
  // Passing the connection selects the static overload, so this does not call itself.
  return db_.runWrite([presetId, projectId](SqliteConnection& c) { copyPresetPackagesToProject(c, presetId, projectId); });
}

}  // namespace zv
