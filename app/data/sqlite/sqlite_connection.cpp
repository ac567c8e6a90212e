/*
 * Wraps one SQLite handle and turns its result codes into thrown SqliteError. Calls with arguments
 * lease a compiled statement from the cache, bind, step and give it back when the lease ends; the
 * call without arguments goes through sqlite3_exec and skips the cache. insert and update build
 * their SQL from map keys, which pass checkedIdentifier before they enter the text. The header's
 * transaction template drives begin, commit and rollback, with the savepoint name telling them
 * which level they act on.
 */
#include "data/sqlite/sqlite_connection.h"

#include <sqlite3.h>

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

#include "data/sqlite/sqlite_error.h"

namespace zv {

// The connection mutex is recursive, so the column reads made while this is held can enter it
// again on the same thread. It exists because the constructor opens with SQLITE_OPEN_FULLMUTEX.
SqliteConnection::RowsLock::RowsLock(sqlite3* db) : mutex_(sqlite3_db_mutex(db)) { sqlite3_mutex_enter(mutex_); }
SqliteConnection::RowsLock::~RowsLock() { sqlite3_mutex_leave(mutex_); }

SqliteConnection::SqliteConnection(const QString& path, OpenMode mode) : path_(path) {
  int flags = SQLITE_OPEN_FULLMUTEX;
  switch (mode) {
    case OpenMode::ReadWriteCreate:
      flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
      break;
    case OpenMode::ReadWrite:
      flags |= SQLITE_OPEN_READWRITE;
      break;
    case OpenMode::ReadOnly:
      flags |= SQLITE_OPEN_READONLY;
      break;
  }
  const QByteArray file = path.toUtf8();
  const int rc = sqlite3_open_v2(file.constData(), &db_, flags, nullptr);
  // SQLite usually hands back a handle even when opening fails. The error has to be read from it
  // before it is closed, and it must be closed here because the destructor doesn't run for a
  // constructor that throws.
  if (rc != SQLITE_OK) {
    SqliteError error = SqliteError::fromConnection(db_, rc);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw error;
  }
  sqlite3_extended_result_codes(db_, 1);
}

SqliteConnection::~SqliteConnection() { close(); }

void SqliteConnection::close() {
  if (db_ == nullptr) return;
  statements_.reset();  // a statement left unfinalised would keep the file open
  insert_shapes_.clear();
  // With close_v2, a statement still held by a caller of prepare doesn't make closing fail; SQLite
  // frees the connection once that statement is finalised.
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

void SqliteConnection::execute(const QString& sql) {
  const QByteArray text = sql.toUtf8();
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, text.constData(), nullptr, nullptr, &message);
  // The message is a separate allocation that must be freed on each path. The thrown error takes
  // its details from the connection instead.
  sqlite3_free(message);
  if (rc != SQLITE_OK) throw SqliteError::fromConnection(db_, rc);
}

SqliteStatementCache& SqliteConnection::statements() {
  // Made on first use: after close() a call fails in prepare, as SQLite
  // reports a closed connection.
  if (!statements_) statements_ = std::make_unique<SqliteStatementCache>(db_);
  return *statements_;
}

// `args` outlive the statement's run (the lease resets it before returning),
// so their blobs are bound in place.
int SqliteConnection::execute(const QString& sql, const QVariantList& args) {
  auto statement = statements().acquire(sql);
  statement->bindAll(args, SqliteStatement::Blobs::Borrowed);
  statement->run();
  // SQLite updates this count for INSERT, UPDATE and DELETE only, so after another kind of
  // statement the number says nothing about it.
  return changes();
}

// Collects all rows before returning, so the statement is back in the cache by the time the caller
// looks at them.
QList<QVariantMap> SqliteConnection::query(const QString& sql, const QVariantList& args) {
  auto statement = statements().acquire(sql);
  statement->bindAll(args, SqliteStatement::Blobs::Borrowed);
  QList<QVariantMap> rows;
  while (statement->step()) rows.append(statement->row());
  return rows;
}

QVariant SqliteConnection::queryValue(const QString& sql, const QVariantList& args) {
  auto statement = statements().acquire(sql);
  statement->bindAll(args, SqliteStatement::Blobs::Borrowed);
  // Steps once at most; further rows are never read, and the lease resets the statement.
  if (!statement->step() || statement->columnCount() == 0) return {};
  return statement->column(0);
}

SqliteStatement SqliteConnection::prepare(const QString& sql) { return SqliteStatement(db_, sql); }

qint64 SqliteConnection::insert(const QString& table, const QVariantMap& values) {
  const QString sql = insertSql(table, values);
  auto statement = statements().acquire(sql);
  // The map's values bind in key order, the order of the columns in `sql`.
  int index = 0;
  // QVariantMap iterates in sorted key order, and insertSql lists the columns the same way. For
  // keys path and name, name binds to 1 and path to 2; SQLite counts parameters from 1.
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    statement->bind(++index, it.value(), SqliteStatement::Blobs::Borrowed);
  }
  statement->run();
  return lastInsertRowId();
}

// The reference points into insert_shapes_ and holds only until the next call that adds or drops a
// shape.
const QString& SqliteConnection::insertSql(const QString& table, const QVariantMap& values) {
  for (const InsertShape& shape : insert_shapes_) {
    // Sizes are compared first because std::equal with three iterators would run past the end of a
    // shorter map. A match needs no identifier check, since the stored names passed it when the
    // shape was built.
    if (shape.table == table && shape.columns.size() == values.size() &&
        std::equal(shape.columns.cbegin(), shape.columns.cend(), values.keyBegin())) {
      return shape.sql;
    }
  }
  QStringList names;
  QStringList marks;
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    names.append(checkedIdentifier(it.key()));
    marks.append(QStringLiteral("?"));
  }
  QString sql = QStringLiteral("INSERT INTO %1 ").arg(checkedIdentifier(table));
  // An empty map has no column list to write, and "() VALUES ()" isn't valid SQLite.
  sql += names.isEmpty() ? QStringLiteral("DEFAULT VALUES")
                         : QStringLiteral("(%1) VALUES (%2)").arg(names.join(u", "), marks.join(u", "));
  constexpr std::size_t kShapes = 8;
  // Drops the shape added first, even if it was used recently. A ninth column list pushes out the
  // first, which is simply rebuilt when needed again.
  if (insert_shapes_.size() == kShapes) insert_shapes_.erase(insert_shapes_.begin());
  insert_shapes_.push_back({table, names, std::move(sql)});
  return insert_shapes_.back().sql;
}

int SqliteConnection::update(const QString& table, const QVariantMap& values, const QString& where,
                             const QVariantList& whereArgs) {
  // Without columns the text would end in a bare SET, so this is refused before any SQL is built.
  if (values.isEmpty()) throw StateError(QStringLiteral("更新内容为空"));
  QStringList sets;
  QVariantList args;
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    sets.append(checkedIdentifier(it.key()) + QStringLiteral(" = ?"));
    args.append(it.value());
  }
  QString sql = QStringLiteral("UPDATE %1 SET %2").arg(checkedIdentifier(table), sets.join(u", "));
  // An empty `where` updates the whole table.
  if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
  // Placeholders are numbered from left to right, so the WHERE values must follow the SET values:
  // for "SET name = ?, path = ? WHERE id = ?" the id is third.
  args.append(whereArgs);
  return execute(sql, args);
}

qint64 SqliteConnection::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

int SqliteConnection::changes() const { return sqlite3_changes(db_); }

// Autocommit is off exactly while a transaction is open, whether it was begun here or by plain
// SQL.
bool SqliteConnection::inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

int SqliteConnection::userVersion() {
  const QVariant value = queryValue(QStringLiteral("PRAGMA user_version"));
  return value.isValid() ? value.toInt() : 0;
}

void SqliteConnection::setUserVersion(int version) {
  // PRAGMA takes no bound parameters; the value is our own integer.
  execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

QString SqliteConnection::begin(TransactionKind kind) {
  // Inside an open transaction `kind` has no effect, as the outer BEGIN has already set the
  // locking. The counter gives each nested level its own name, such as zv_sp_1 and zv_sp_2.
  if (inTransaction()) {
    const QString savepoint = QStringLiteral("zv_sp_%1").arg(++savepoint_counter_);
    execute(QStringLiteral("SAVEPOINT ") + savepoint);
    return savepoint;
  }
  switch (kind) {
    case TransactionKind::Deferred:
      execute(QStringLiteral("BEGIN DEFERRED"));
      break;
    case TransactionKind::Immediate:
      execute(QStringLiteral("BEGIN IMMEDIATE"));
      break;
    case TransactionKind::Exclusive:
      execute(QStringLiteral("BEGIN EXCLUSIVE"));
      break;
  }
  // An empty name tells commit and rollback that this level owns the real transaction.
  return {};
}

void SqliteConnection::commit(const QString& savepoint) {
  // RELEASE only folds the changes into the enclosing transaction; they become permanent when that
  // one commits.
  execute(savepoint.isEmpty() ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ") + savepoint);
}

void SqliteConnection::rollback(const QString& savepoint) noexcept {
  // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE has to follow to
  // remove it. Both places take the same name.
  const QByteArray sql = savepoint.isEmpty()
                             ? QByteArrayLiteral("ROLLBACK")
                             : (QStringLiteral("ROLLBACK TO %1; RELEASE %1").arg(savepoint)).toUtf8();
  // A failed commit may already have ended the transaction; nothing to undo then.
  if (savepoint.isEmpty() && !inTransaction()) return;
  // The result is ignored because the caller is already passing on an error, and that first one is
  // what should arrive.
  sqlite3_exec(db_, sql.constData(), nullptr, nullptr, nullptr);
}

// Names can't be bound as parameters, so they are limited to letters, digits and underscores.
// "sp_images" passes; "2nd", "a b" and an empty name throw.
const QString& SqliteConnection::checkedIdentifier(const QString& name) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  if (!pattern.match(name).hasMatch()) throw StateError(QStringLiteral("无效的 SQL 标识符：") + name);
  return name;
}

}  // namespace zv
