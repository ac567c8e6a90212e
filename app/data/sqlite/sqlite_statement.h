#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace zv {

// One column of a statement's current row, valid until the next step or
// reset. Its reads take no lock, where each SqliteStatement::column* call
// takes the connection's: a reader of many rows takes each value once.
// SQLite leaves such a value unprotected, so it is read only where the
// connection's lock is held (inside queryEach) or by its only thread.
class SqliteColumnValue {
 public:
  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
  int type() const;
  qint64 int64() const;
  // A TEXT value's UTF-8 bytes in place.
  QByteArrayView utf8() const;

 private:
  friend class SqliteStatement;
  explicit SqliteColumnValue(sqlite3_value* value) : value_(value) {}
  sqlite3_value* value_;
};

// One prepared statement (RAII over sqlite3_stmt). Values are only ever
// bound, never spliced into the SQL text. Used on the thread that owns its
// connection; it must not outlive the connection.
//
// Binding a QVariant: invalid (QVariant()) binds NULL; bool and integer
// types bind INTEGER; float and double bind REAL; QString binds TEXT (UTF-8;
// a null QString binds the empty text, pass QVariant() for NULL); QByteArray
// binds BLOB. Any other type throws StateError.
//
// Reading a column: INTEGER gives qlonglong, REAL double, TEXT QString,
// BLOB QByteArray and NULL an invalid QVariant.
class SqliteStatement {
 public:
  // Prepares `sql` (a single statement); throws SqliteError.
  SqliteStatement(sqlite3* db, const QString& sql);
  ~SqliteStatement();
  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // How a QByteArray value reaches SQLite: Copied (SQLite takes its own
  // copy) or Borrowed (bound in place, no copy: the QVariant must stay alive
  // and unchanged until the statement is reset or finalised).
  enum class Blobs { Copied, Borrowed };

  // Parameter indexes start at 1, as in SQLite.
  void bind(int index, const QVariant& value, Blobs blobs = Blobs::Copied);
  void bindInt64(int index, qint64 value);
  void bindDouble(int index, double value);
  void bindText(int index, const QString& value);
  void bindBlob(int index, const QByteArray& value);
  // Binds a raw byte range without copying; it must stay valid until the
  // next step() or reset().
  void bindBlobNoCopy(int index, const void* data, int size);
  void bindNull(int index);
  // Binds args[0] to ?1, args[1] to ?2, ...; the count must match.
  void bindAll(const QVariantList& args, Blobs blobs = Blobs::Copied);
  // The number of ? parameters of the statement.
  int parameterCount() const;

  // Runs one step: true while a row is available, false when done.
  // Throws SqliteError.
  bool step();
  // Steps to the end and ignores any rows.
  void run();
  // Makes the statement ready to run again; bindings are cleared.
  void reset();

  int columnCount() const;
  QString columnName(int column) const;
  QVariant column(int column) const;
  qint64 columnInt64(int column) const;
  double columnDouble(int column) const;
  QString columnText(int column) const;
  QByteArray columnBlob(int column) const;
  bool columnIsNull(int column) const;
  bool columnIsText(int column) const;
  // The column's storage class: SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT,
  // SQLITE_BLOB or SQLITE_NULL.
  int columnType(int column) const;
  // A TEXT column's UTF-8 bytes in place, valid until the next step or reset.
  QByteArrayView columnUtf8(int column) const;
  SqliteColumnValue value(int column) const;
  // The current row keyed by column name.
  QVariantMap row() const;

 private:
  void check(int rc) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace zv
