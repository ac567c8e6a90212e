#pragma once

#include <QList>
#include <QStringList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <exception>
#include <memory>
#include <type_traits>
#include <vector>

#include "data/sqlite/sqlite_statement.h"
#include "data/sqlite/sqlite_statement_cache.h"

struct sqlite3;
struct sqlite3_mutex;

namespace zv {

// One SQLite connection (RAII over sqlite3*), with extended result codes on.
// Not thread-safe: use it from one thread at a time (AppDatabase keeps its
// connection on its own worker thread).
//
// execute(sql, args), query and queryValue keep their compiled statements
// for reuse (SqliteStatementCache), so the same SQL run row after row is
// compiled once; their QByteArray arguments are bound without a copy.
//
// Values always travel as bound parameters. The few calls that put names
// into SQL text (insert, update) accept only plain identifiers
// ([A-Za-z_][A-Za-z0-9_]*) and throw StateError on anything else; callers
// pass names from their own constants.
class SqliteConnection {
 public:
  enum class OpenMode { ReadWriteCreate, ReadWrite, ReadOnly };
  enum class TransactionKind { Deferred, Immediate, Exclusive };

  // Opens `path`; throws SqliteError. ReadWrite fails when the file is missing.
  SqliteConnection(const QString& path, OpenMode mode);
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Closes the connection (also done by the destructor); idempotent.
  void close();
  bool isOpen() const { return db_ != nullptr; }
  const QString& path() const { return path_; }
  sqlite3* handle() const { return db_; }

  // Runs SQL text without parameters; several statements may be given.
  void execute(const QString& sql);
  // Runs one statement with bound `args`; returns the number of changed rows.
  int execute(const QString& sql, const QVariantList& args);
  // Runs one query with bound `args`; each row maps column name to value.
  QList<QVariantMap> query(const QString& sql, const QVariantList& args = {});
  // Runs one query with bound `args` and hands each row to `onRow` as the
  // stepping statement, for readers that take columns by index instead of a
  // map per row.
  template <typename F>
  void queryEach(const QString& sql, const QVariantList& args, F&& onRow) {
    auto statement = statements().acquire(sql);
    statement->bindAll(args, SqliteStatement::Blobs::Borrowed);
    const RowsLock held(db_);
    while (statement->step()) onRow(static_cast<const SqliteStatement&>(*statement));
  }
  // The first column of the first row, or an invalid QVariant without rows.
  QVariant queryValue(const QString& sql, const QVariantList& args = {});
  // A statement of the caller's own, not shared with the calls above.
  SqliteStatement prepare(const QString& sql);

  // INSERT INTO table (keys) VALUES (?, ...); returns the new row id.
  qint64 insert(const QString& table, const QVariantMap& values);
  // UPDATE table SET key = ?, ... WHERE `where`; `where` is constant SQL
  // whose ? placeholders take `whereArgs`. Returns the number of changed rows.
  int update(const QString& table, const QVariantMap& values, const QString& where = {},
             const QVariantList& whereArgs = {});

  qint64 lastInsertRowId() const;
  int changes() const;
  bool inTransaction() const;

  // PRAGMA user_version.
  int userVersion();
  void setUserVersion(int version);

  // Runs `fn` in a transaction and returns its result: committed when it
  // returns, rolled back when it throws (the error is passed on). Begun
  // while another transaction is open, it runs inside it as a savepoint.
  template <typename F>
  auto transaction(F&& fn, TransactionKind kind = TransactionKind::Deferred) -> std::invoke_result_t<F> {
    const QString savepoint = begin(kind);
    try {
      if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
        fn();
        commit(savepoint);
      } else {
        auto result = fn();
        commit(savepoint);
        return result;
      }
    } catch (...) {
      rollback(savepoint);
      throw;
    }
  }

  // Throws StateError unless `name` is a plain identifier; returns it.
  static const QString& checkedIdentifier(const QString& name);

 private:
  // The connection's own lock, held across a query's rows: SQLite takes it
  // in each column read, and a thread that already holds it only counts.
  // Thousands of rows of a dozen columns cost more in those locks than in
  // stepping them.
  class RowsLock {
   public:
    explicit RowsLock(sqlite3* db);
    ~RowsLock();
    RowsLock(const RowsLock&) = delete;
    RowsLock& operator=(const RowsLock&) = delete;

   private:
    sqlite3_mutex* mutex_;
  };

  QString begin(TransactionKind kind);
  void commit(const QString& savepoint);
  void rollback(const QString& savepoint) noexcept;

  SqliteStatementCache& statements();
  // The INSERT text for a table and column list, kept for the last few
  // column lists so that a batch of inserts skips building and checking it.
  const QString& insertSql(const QString& table, const QVariantMap& values);

  struct InsertShape {
    QString table;
    QStringList columns;
    QString sql;
  };

  sqlite3* db_ = nullptr;
  QString path_;
  int savepoint_counter_ = 0;
  std::unique_ptr<SqliteStatementCache> statements_;
  std::vector<InsertShape> insert_shapes_;
};

}  // namespace zv
