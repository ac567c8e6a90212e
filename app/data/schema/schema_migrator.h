#pragma once

#include <QString>

#include <memory>

namespace zv {

class SqliteConnection;

// Opens (creating when missing) the database file at schema version 51 and
// returns the configured connection:
//  - busy_timeout first, then the version is read;
//  - at 51 nothing is touched; otherwise one exclusive transaction reads the
//    version again and creates the schema (0), runs the ladder (1 to 50) or
//    throws DatabaseIncompatibleException (above 51), then sets 51;
//  - any error rolls the transaction back (the file keeps its version and
//    content), closes the connection and is passed on;
//  - finally the connection pragmas (foreign keys, WAL, ...) are applied.
// `appVersion` names this application in DatabaseIncompatibleException.
std::unique_ptr<SqliteConnection> openDatabaseWithMigrations(const QString& path, const QString& appVersion);

}  // namespace zv
