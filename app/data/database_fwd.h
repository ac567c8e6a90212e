// Forward declarations of the database handles, for headers that only name
// them in signatures.
#pragma once

namespace zv {
class AppDatabase;
class SqliteConnection;
}  // namespace zv
