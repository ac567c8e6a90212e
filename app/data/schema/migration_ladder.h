#pragma once

namespace zv {

class SqliteConnection;

// Runs ladder step `step` (2 to 51) on the open database.
void runMigrationStep(SqliteConnection& db, int step);

// Runs every step above `oldVersion` (1 to 50) in ascending order, bringing
// the file to the version-51 schema. The caller holds the transaction.
void upgradeDatabaseSchema(SqliteConnection& db, int oldVersion);

}  // namespace zv
