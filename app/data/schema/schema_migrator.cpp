/*
 * Opens the file, compares its version with kDatabaseSchemaVersion and, if they differ, creates,
 * upgrades or refuses it inside one transaction. The first version check takes no exclusive lock,
 * so an up-to-date file opens without waiting for one.
 */
#include "data/schema/schema_migrator.h"

#include <QDebug>
#include <QElapsedTimer>

#include "data/database_pragmas.h"
#include "data/database_schema_compat.h"
#include "data/schema/migration_ladder.h"
#include "data/schema/schema_creator.h"
#include "data/schema/schema_version.h"
#include "data/sqlite/sqlite_connection.h"

namespace zv {

std::unique_ptr<SqliteConnection> openDatabaseWithMigrations(const QString& path, const QString& appVersion) {
  QElapsedTimer timer;
  timer.start();
  auto db = std::make_unique<SqliteConnection>(path, SqliteConnection::OpenMode::ReadWriteCreate);
  try {
    configureDatabaseConnection(*db);
    if (DatabaseSchemaCompat::readDbVersion(*db) != kDatabaseSchemaVersion) {
      // Creation and migration run without foreign-key enforcement, so that
      // dropping and renaming tables during a rebuild cascades nowhere.
      db->execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
      // SQLite ignores changes to foreign_keys inside a transaction, so the switch has to come
      // before this call.
      db->transaction(
          [&] {
            // Another process may have created or upgraded the file since the first check, so only
            // this reading, made under the exclusive lock, decides the branch.
            const int version = DatabaseSchemaCompat::readDbVersion(*db);
            if (version == 0) {
              createDatabaseSchema(*db);
            } else if (version < kDatabaseSchemaVersion) {
              upgradeDatabaseSchema(*db, version);
            } else if (auto refusal = DatabaseSchemaCompat::detectIncompatibility(appVersion, version)) {
              throw *refusal;
            }
            // user_version is part of the transaction, so tables and version number are committed
            // or rolled back together.
            db->setUserVersion(kDatabaseSchemaVersion);
          },
          SqliteConnection::TransactionKind::Exclusive);
    }
    qInfo().noquote() << QStringLiteral("[DB-OPEN] openDatabase(version=%1) %2ms")
                             .arg(kDatabaseSchemaVersion)
                             .arg(timer.restart());
    // Must follow the commit, because foreign keys cannot be switched back on within the
    // transaction.
    configureSqlitePragmas(*db);
    qInfo().noquote() << QStringLiteral("[DB-OPEN] configurePragmas(after migrate) %1ms").arg(timer.restart());
  } catch (...) {
    db->close();
    throw;
  }
  return db;
}

}  // namespace zv
