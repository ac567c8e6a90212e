#pragma once

#include <QFuture>
#include <QMutex>
#include <QPromise>
#include <QString>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

#include "utils/data_errors.h"
#include "data/database_backup.h"
#include "data/database_location.h"
#include "data/sqlite/sqlite_connection.h"

namespace zv {

// The one owner of the local SQLite database (zorvik_ai.db, schema version
// 51) for the whole process.
//
// Threading: the connection lives on a worker thread of its own. Every call
// below returns at once with a QFuture and never blocks the caller's event
// loop; the work runs on that worker, one job after another, in the order
// the calls were made. Wait on the futures with QFutureWatcher, .then(), or
// (in tests) waitForFinished()/result().
//
// Opening: the first job opens the file (finding it under the data root,
// guarding the folder, backing up and upgrading an older schema). Jobs
// queued while an open is pending share its outcome; after a failed open the
// next call tries again. Open failures arrive through the future as
// DatabaseIncompatibleException (file from a newer application),
// DatabaseReadonlyException (folder or files not writable),
// DatabaseCorruptException (damaged file, left untouched) or another
// DataError.
//
// Errors thrown by actions reach the caller through the future; throw
// DataError subclasses (SqliteError, StateError, ...) so they keep their
// type. Any other std::exception arrives as a DataError with its text.
//
// Example (a usage-event queue):
//   AppDatabase::instance().runWrite([event](SqliteConnection& db) {
//     return db.insert("tracking_events", {{"event_id", event.id}, {"payload", event.json},
//                                          {"created_at", nowMs}});
//   });
class AppDatabase {
 public:
  struct Options {
    // A fixed database file instead of the one found under the data root.
    QString databasePath;
    // The version name named by DatabaseIncompatibleException; empty: the
    // application's own.
    QString appVersion;
  };

  // The process-wide instance, created on first use.
  static AppDatabase& instance();

  // A separate instance (tests, tools); the process uses instance().
  explicit AppDatabase(Options options = {});
  // Waits for queued jobs, then closes the connection.
  ~AppDatabase();
  AppDatabase(const AppDatabase&) = delete;
  AppDatabase& operator=(const AppDatabase&) = delete;

  // Opens the shared connection when it is not open yet.
  QFuture<void> database();

  // Runs `action(SqliteConnection&)` on the database worker and gives its
  // result. Reads and writes alike go through the one connection.
  template <typename F>
  auto read(F action) -> QFuture<std::invoke_result_t<F, SqliteConnection&>> {
    return submit(std::move(action));
  }

  // Runs a write after every write (and read) submitted before it; a failed
  // write never blocks the next one. Wrap several statements in
  // db.transaction(...) inside the action to make them atomic. The action
  // must not wait for another AppDatabase call: it would wait for itself.
  template <typename F>
  auto runWrite(F action) -> QFuture<std::invoke_result_t<F, SqliteConnection&>> {
    return submit(std::move(action));
  }

  // The database file path (resolved on first use).
  QFuture<QString> databasePath();

  // Closes the connection and forgets it, any pending open and the resolved
  // path (full data reset).
  QFuture<void> releaseForFullReset();

  // The backup taken before the last upgrade, when this application can
  // open it; none otherwise.
  QFuture<std::optional<DatabaseBackupInfo>> findBestCompatibleBackup();

  // Closes the connection, makes `info` the live database and deletes all
  // backups. Fails with StateError for a backup above version 51 (nothing
  // touched) and with the errors of DatabaseBackupManager::restoreToLive.
  // The application restarts afterwards.
  QFuture<void> restoreFromBackup(DatabaseBackupInfo info);

  // Closes the connection, deletes zorvik_ai.db with its -wal and -shm and
  // every backup, and forgets the resolved path. Nothing outside the
  // database folder is touched. The application restarts afterwards.
  QFuture<void> wipeLocalDatabase();

 private:
  struct OpenAttempt {
    bool done = false;
    std::exception_ptr error;
  };

  template <typename F>
  auto submit(F action) -> QFuture<std::invoke_result_t<F, SqliteConnection&>> {
    std::shared_ptr<OpenAttempt> attempt = currentOpenAttempt();
    return runOnWorker([this, attempt, action = std::move(action)]() mutable {
      return action(connectionOnWorker(attempt));
    });
  }

  // Runs `fn` and turns foreign exceptions into DataError, so that every
  // failure keeps a readable type through QFuture.
  template <typename Fn>
  static auto guarded(Fn&& fn) -> decltype(fn()) {
    try {
      return fn();
    } catch (const QException&) {
      throw;
    } catch (const std::exception& e) {
      throw DataError(QString::fromUtf8(e.what()));
    }
  }

  // Queues `fn` on the worker. The future is fed through a promise, not
  // tied to the queued job: waiting on it never runs the job on the waiting
  // thread (as a QtConcurrent future may), so jobs keep their order and the
  // connection stays on the worker.
  template <typename Fn>
  QFuture<std::invoke_result_t<Fn>> runOnWorker(Fn fn) {
    using T = std::invoke_result_t<Fn>;
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    auto job = std::make_shared<Fn>(std::move(fn));
    pool_.start([promise, job] {
      try {
        if constexpr (std::is_void_v<T>) {
          guarded(*job);
        } else {
          promise->addResult(guarded(*job));
        }
      } catch (const QException& e) {
        promise->setException(e);
      } catch (...) {
        promise->setException(std::current_exception());
      }
      promise->finish();
    });
    return future;
  }

  std::shared_ptr<OpenAttempt> currentOpenAttempt();
  SqliteConnection& connectionOnWorker(std::shared_ptr<OpenAttempt> attempt);
  std::unique_ptr<SqliteConnection> initDatabase();
  std::unique_ptr<SqliteConnection> openExisting(const QString& path, const QString& appVersion);
  QString resolvePathOnWorker();
  QString appVersion() const;
  void closeOnWorker();

  Options options_;
  QThreadPool pool_;

  QMutex mutex_;  // guards open_ and pending_
  bool open_ = false;
  std::shared_ptr<OpenAttempt> pending_;

  // Worker thread only.
  std::unique_ptr<SqliteConnection> connection_;
  DatabaseLocation location_;
};

}  // namespace zv
