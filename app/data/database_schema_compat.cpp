/*
 * Compares the schema version stored in a file with the highest supported one, and finds the
 * application version quoted in a refusal.
 */
#include "data/database_schema_compat.h"

#include <QCoreApplication>

#include "data/schema/schema_version.h"
#include "data/sqlite/sqlite_connection.h"

namespace zv {

int DatabaseSchemaCompat::readDbVersion(SqliteConnection& db) { return db.userVersion(); }

QString DatabaseSchemaCompat::readAppVersion() {
  const QString version = QCoreApplication::applicationVersion();
  // A name set at run time wins over the compiled-in one; with neither, the result is empty.
  if (!version.isEmpty()) return version;
#ifdef ZV_APP_VERSION
  return QStringLiteral(ZV_APP_VERSION);
#else
  return {};
#endif
}

std::optional<DatabaseIncompatibleException> DatabaseSchemaCompat::detectIncompatibility(const QString& appVersion,
                                                                                         int dbVersion) {
  // Equal and older versions pass.
  if (dbVersion <= kDatabaseSchemaVersion) return std::nullopt;
  return DatabaseIncompatibleException(dbVersion, appVersion, kDatabaseSchemaVersion);
}

}  // namespace zv
