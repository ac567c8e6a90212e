#pragma once

namespace zv {

// The schema version this application creates, upgrades to and accepts at
// most (PRAGMA user_version).
inline constexpr int kDatabaseSchemaVersion = 52;

}  // namespace zv
