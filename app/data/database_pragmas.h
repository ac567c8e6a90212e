#pragma once

namespace zv {

class SqliteConnection;

// The configure step of every connection AppDatabase opens, run before the
// version is read or the schema touched: PRAGMA busy_timeout = 10000.
void configureDatabaseConnection(SqliteConnection& db);

// The pragmas of the shared connection, in order, each timed on the console:
// foreign_keys ON, journal_mode WAL, busy_timeout 10000, synchronous NORMAL.
// Throws SqliteError when one fails.
void configureSqlitePragmas(SqliteConnection& db);

}  // namespace zv
