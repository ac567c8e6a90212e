#pragma once

#include <QString>

#include <optional>

#include "data/database_exceptions.h"

namespace zv {

class SqliteConnection;

// Reading the schema and application versions, and refusing newer files.
class DatabaseSchemaCompat {
 public:
  // PRAGMA user_version of an open database; a missing value reads as 0.
  static int readDbVersion(SqliteConnection& db);
  // This application's version name (QCoreApplication's, else the build's).
  static QString readAppVersion();
  // None when `dbVersion` is at most the supported schema version, else the
  // exception to raise.
  static std::optional<DatabaseIncompatibleException> detectIncompatibility(const QString& appVersion,
                                                                            int dbVersion);
};

}  // namespace zv
