#pragma once

#include <QString>

#include <optional>

namespace zv {

// Finds the database file once per process: an existing
// <root>/zorvik_ai/db/zorvik_ai.db under the first candidate root that has
// one, else a new one under the data root, else (when that folder cannot be
// made writable) under the application-support folder. Not thread-safe:
// AppDatabase uses it from its worker thread only.
class DatabaseLocation {
 public:
  // The remembered path, else resolves it and remembers it.
  QString resolve();
  // Forgets the remembered path (full reset and wipe).
  void clearCache() { resolved_.reset(); }

  // The search and fallback, without the cache.
  static QString resolveWithoutCache();
  // The first existing database among the candidate roots (its folder is
  // created if missing), or none.
  static std::optional<QString> findExistingDatabasePath();
  // <root>/zorvik_ai/db/zorvik_ai.db
  static QString databasePathUnder(const QString& root);

 private:
  std::optional<QString> resolved_;
};

}  // namespace zv
