#pragma once

namespace zv {

class SqliteConnection;

// Creates the whole version-51 schema in a new, empty file (41 tables).
void createDatabaseSchema(SqliteConnection& db);

}  // namespace zv
