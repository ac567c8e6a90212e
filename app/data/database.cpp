/*
 * Opens, upgrades, restores and wipes the SQLite database on a single worker thread. A submitted
 * action carries the open attempt that was current when it was queued; on the worker it either
 * uses the live connection or performs that attempt, and the outcome is shared with the other jobs
 * holding it. Opening resolves the path, makes it writable, then creates the file, opens it as it
 * is, or backs it up and migrates it. Maintenance jobs bypass the opening step, so they can run
 * when the database cannot be opened. The connection and the resolved path are touched by jobs on
 * the worker, while the open flag and the pending attempt are shared with callers under the mutex.
 */
#include "data/database.h"

#include <sqlite3.h>

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include "data/database_exceptions.h"
#include "data/database_path_guard.h"
#include "data/database_pragmas.h"
#include "data/database_readonly_hint.h"
#include "data/database_schema_compat.h"
#include "data/schema/schema_migrator.h"
#include "data/schema/schema_version.h"
#include "data/sqlite/sqlite_error.h"
#include "utils/app_documents_path.h"

namespace zv {

namespace {

void log(const QString& line) { qInfo().noquote() << line; }

// Recognises the guard's error by its text, so the wording here and in the guard's message must
// change together; otherwise an unwritable folder no longer surfaces as DatabaseReadonlyException.
bool isDbDirNotWritable(const std::exception& error) {
  const auto* state = dynamic_cast<const StateError*>(&error);
  return state != nullptr && state->message().contains(QStringLiteral("数据库目录不可写"));
}

// The static runs the initialisation once, even with several threads arriving together. A failure
// is remembered too: every later call throws until the process restarts.
void ensureSqliteReady() {
  static const bool ready = [] {
    QElapsedTimer timer;
    timer.start();
    const int rc = sqlite3_initialize();
    log(QStringLiteral("[DB-OPEN] sqlite3_initialize rc=%1 %2ms").arg(rc).arg(timer.elapsed()));
    return rc == SQLITE_OK;
  }();
  if (!ready) throw DataError(QStringLiteral("SQLite 初始化失败"));
}

// A damaged file must not replace the last good backup before the upgrade.
void checkIntegrity(SqliteConnection& db, const QString& path) {
  // A sound file yields the single row "ok"; otherwise each row describes a problem, and the first
  // three go into the exception.
  const auto rows = db.query(QStringLiteral("PRAGMA quick_check"));
  QStringList problems;
  for (const auto& row : rows) {
    const QString text = row.cbegin().value().toString();
    if (text != QLatin1String("ok")) problems.append(text);
  }
  if (!problems.isEmpty()) throw DatabaseCorruptException(path, problems.mid(0, 3).join(QStringLiteral("; ")));
}

}  // namespace

AppDatabase& AppDatabase::instance() {
  static AppDatabase database;
  return database;
}

AppDatabase::AppDatabase(Options options) : options_(std::move(options)) {
  // One thread is what keeps jobs in order, and a negative expiry keeps that thread alive when
  // idle, so the connection is not passed to a new one.
  pool_.setMaxThreadCount(1);
  pool_.setExpiryTimeout(-1);
}

AppDatabase::~AppDatabase() {
  // Queued jobs capture `this` and may use the connection, so they must finish before it is
  // closed.
  pool_.waitForDone();
  connection_.reset();
}

QFuture<void> AppDatabase::database() {
  // The action is empty because submit already opens the connection before running it.
  return submit([](SqliteConnection&) {});
}

QFuture<QString> AppDatabase::databasePath() {
  return runOnWorker([this] { return resolvePathOnWorker(); });
}

std::shared_ptr<AppDatabase::OpenAttempt> AppDatabase::currentOpenAttempt() {
  // Called on the submitting thread as well as on the worker, hence the lock. Null means the
  // database is open and there is no outcome to share.
  QMutexLocker lock(&mutex_);
  if (open_) return nullptr;
  if (!pending_) pending_ = std::make_shared<OpenAttempt>();
  return pending_;
}

SqliteConnection& AppDatabase::connectionOnWorker(std::shared_ptr<OpenAttempt> attempt) {
  // A live connection wins over whatever attempt the job carries, even one that failed.
  if (connection_) return *connection_;
  // Queued before a release, or after an open that has since been closed.
  if (!attempt || (attempt->done && !attempt->error)) attempt = currentOpenAttempt();
  // If three jobs are queued during one pending open and it fails, the first records the error
  // here and the other two skip the open and rethrow it. `done` and `error` need no lock, being
  // used on the worker alone.
  if (!attempt->done) {
    try {
      connection_ = initDatabase();
    } catch (...) {
      attempt->error = std::current_exception();
    }
    attempt->done = true;
    QMutexLocker lock(&mutex_);
    // A release may have dropped this attempt and a later call started another; the comparison
    // keeps that newer one in place.
    if (pending_ == attempt) pending_.reset();
    open_ = connection_ != nullptr;
  }
  if (attempt->error) std::rethrow_exception(attempt->error);
  return *connection_;
}

QString AppDatabase::appVersion() const {
  return options_.appVersion.isEmpty() ? DatabaseSchemaCompat::readAppVersion() : options_.appVersion;
}

QString AppDatabase::resolvePathOnWorker() {
  return options_.databasePath.isEmpty() ? location_.resolve() : options_.databasePath;
}

std::unique_ptr<SqliteConnection> AppDatabase::initDatabase() {
  log(QStringLiteral("[DB-OPEN] _initDatabase 开始"));
  QElapsedTimer total;
  total.start();
  QElapsedTimer step;
  step.start();

  ensureSqliteReady();
  log(QStringLiteral("[DB-OPEN] ensureFfi %1ms").arg(step.restart()));

  const QString path = resolvePathOnWorker();
  // Done before the open so that other users of the documents root agree with the database's
  // location. A path of another shape, such as a custom test file, registers nothing.
  registerAppDocumentsRootFromDbPath(path);
  log(QStringLiteral("[DB-OPEN] resolvePath %1ms → %2").arg(step.restart()).arg(path));

  try {
    DatabasePathGuard::ensureWritable(path);
    log(QStringLiteral("[DB-OPEN] ensureWritable %1ms").arg(step.restart()));

    // An empty file is what an interrupted first start leaves: nothing to
    // back up, it is created afresh.
    const QFileInfo file(path);
    const bool exists = file.exists() && file.size() > 0;
    log(QStringLiteral("[DB-OPEN] fileExists=%1 %2ms").arg(exists ? "true" : "false").arg(step.restart()));
    if (exists) {
      auto db = openExisting(path, appVersion());
      log(QStringLiteral("[DB-OPEN] open total %1ms").arg(total.elapsed()));
      return db;
    }
    auto db = openDatabaseWithMigrations(path, appVersion());
    log(QStringLiteral("[DB-OPEN] create+migrate %1ms, total %2ms").arg(step.restart()).arg(total.elapsed()));
    return db;
  } catch (const std::exception& e) {
    log(QStringLiteral("[DB-OPEN] _initDatabase 失败 %1ms: %2").arg(total.elapsed()).arg(errorText(e)));
    // These already have the type callers expect; a bare `throw` keeps it.
    // DatabaseCorruptException from the integrity check falls through to the last `throw`
    // unchanged.
    if (dynamic_cast<const DatabaseIncompatibleException*>(&e) || dynamic_cast<const DatabaseReadonlyException*>(&e)) {
      throw;
    }
    if (isReadonlyDatabaseFailure(e) || isDbDirNotWritable(e)) throw DatabaseReadonlyException(path);
    if (const auto* sqlite = dynamic_cast<const SqliteError*>(&e); sqlite != nullptr && sqlite->isCorruption()) {
      throw DatabaseCorruptException(path, sqlite->message());
    }
    throw;
  }
}

// A file at version 51 is returned from the first connection. One at version 50 is checked,
// closed, backed up and reopened with migrations.
std::unique_ptr<SqliteConnection> AppDatabase::openExisting(const QString& path, const QString& version) {
  QElapsedTimer step;
  step.start();
  int dbVersion = 0;
  {
    auto db = std::make_unique<SqliteConnection>(path, SqliteConnection::OpenMode::ReadWrite);
    configureDatabaseConnection(*db);
    log(QStringLiteral("[DB-OPEN] openDatabase(无 version) %1ms").arg(step.restart()));
    dbVersion = DatabaseSchemaCompat::readDbVersion(*db);
    log(QStringLiteral("[DB-OPEN] readUserVersion=%1 %2ms").arg(dbVersion).arg(step.restart()));
    // Refusing here, ahead of the backup and migration, keeps a file from a newer application from
    // being upgraded.
    if (auto refusal = DatabaseSchemaCompat::detectIncompatibility(version, dbVersion)) throw *refusal;
    if (dbVersion == kDatabaseSchemaVersion) {
      configureSqlitePragmas(*db);
      log(QStringLiteral("[DB-OPEN] configurePragmas %1ms").arg(step.restart()));
      return db;
    }
    checkIntegrity(*db, path);
  }  // the first connection closes before the backup copies the file

  // Takes the version read before the upgrade, since that is the schema the copy holds. If the
  // backup throws, the migration does not start.
  DatabaseBackupManager::backupAtRest(version, path, dbVersion);
  log(QStringLiteral("[DB-OPEN] backupAtRest %1ms").arg(step.restart()));
  auto db = openDatabaseWithMigrations(path, version);
  log(QStringLiteral("[DB-OPEN] upgrade migrate %1ms").arg(step.restart()));
  return db;
}

// Jobs already queued may still hold the dropped attempt; connectionOnWorker replaces it if it had
// succeeded. Clearing open_ makes the next submit create a new attempt.
void AppDatabase::closeOnWorker() {
  connection_.reset();
  QMutexLocker lock(&mutex_);
  open_ = false;
  pending_.reset();
}

QFuture<void> AppDatabase::releaseForFullReset() {
  return runOnWorker([this] {
    closeOnWorker();
    location_.clearCache();
  });
}

QFuture<std::optional<DatabaseBackupInfo>> AppDatabase::findBestCompatibleBackup() {
  return runOnWorker([this] {
    // No open may have happened yet in this process, so SQLite has to be initialised here.
    ensureSqliteReady();
    return DatabaseBackupManager::findBestCompatible(resolvePathOnWorker());
  });
}

QFuture<void> AppDatabase::restoreFromBackup(DatabaseBackupInfo info) {
  return runOnWorker([this, info] {
    // Checked before closing, so a refused backup, say version 52 against 51, leaves the current
    // connection in use.
    if (info.schemaVersion > kDatabaseSchemaVersion) {
      throw StateError(QStringLiteral("备份数据库版本 %1 高于当前客户端支持的上限 %2")
                           .arg(info.schemaVersion)
                           .arg(kDatabaseSchemaVersion));
    }
    closeOnWorker();
    ensureSqliteReady();
    const QString livePath = resolvePathOnWorker();
    DatabaseBackupManager::restoreToLive(info, livePath);
    // Backups go only once the restore has returned; if it throws, they are all still there for
    // another try.
    DatabaseBackupManager::clearAll(livePath);
    log(QStringLiteral("♻️ 已从 v%1 备份恢复数据库: %2").arg(info.schemaVersion).arg(livePath));
  });
}

QFuture<void> AppDatabase::wipeLocalDatabase() {
  return runOnWorker([this] {
    closeOnWorker();
    ensureSqliteReady();
    const QString livePath = resolvePathOnWorker();
    // A missing side file is normal and skipped. A file that cannot be removed stops the job
    // before the backups are deleted.
    for (const QString& file : {livePath, livePath + QStringLiteral("-wal"), livePath + QStringLiteral("-shm")}) {
      if (QFileInfo::exists(file) && !QFile::remove(file)) {
        throw FileSystemError(QStringLiteral("无法删除数据库文件：") + file);
      }
    }
    DatabaseBackupManager::clearAll(livePath);
    location_.clearCache();
    log(QStringLiteral("🗑️ 已清空本地数据库: %1").arg(livePath));
  });
}

}  // namespace zv
