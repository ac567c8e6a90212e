/*
 * Wraps one sqlite3_stmt from preparation to finalisation, taking QVariant values in as parameters
 * and giving column values out as Qt types. A run binds, steps while reading the current row's
 * columns until step() returns false, then resets before binding again. bindAll() goes through
 * bind(), which picks a typed binder from the QVariant's stored type, and the binders hand their
 * result codes to check(). Misuse that SQLite would let pass, such as a missing parameter, throws
 * StateError.
 */
#include "data/sqlite/sqlite_statement.h"

#include <sqlite3.h>

#include <utility>

#include "data/sqlite/sqlite_error.h"

namespace zv {

SqliteStatement::SqliteStatement(sqlite3* db, const QString& sql) : db_(db) {
  // Must live until the end of the constructor: tail points into these bytes, and the scan below
  // stops at their terminating NUL.
  const QByteArray text = sql.toUtf8();
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(db_, text.constData(), static_cast<int>(text.size()), &stmt_, &tail);
  if (rc != SQLITE_OK) {
    // The error is read first, since finalising can change what the connection reports. The handle
    // is released by hand because a constructor that throws does not run the destructor.
    SqliteError error = SqliteError::fromConnection(db_, rc);
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    throw error;
  }
  // SQLite reports success with a null statement for text that is empty or only a comment.
  if (stmt_ == nullptr) throw StateError(QStringLiteral("SQL 语句为空"));
  // A second statement after the first would be silently ignored.
  for (; tail != nullptr && *tail != '\0'; ++tail) {
    // "SELECT 1; ;" passes, while "SELECT 1; DROP TABLE t" throws at the D. A comment after the
    // semicolon is refused as well.
    if (*tail != ' ' && *tail != '\n' && *tail != '\t' && *tail != '\r' && *tail != ';') {
      sqlite3_finalize(stmt_);
      stmt_ = nullptr;
      throw StateError(QStringLiteral("一次只能准备一条 SQL 语句"));
    }
  }
}

// Finalising null does nothing, so a moved-from statement is destroyed without effect.
SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

// Without the self-assignment test the handle would be finalised and then kept.
SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

// Only for calls that succeed with SQLITE_OK; step() has its own test because SQLITE_ROW and
// SQLITE_DONE are not errors.
void SqliteStatement::check(int rc) const {
  if (rc != SQLITE_OK) throw SqliteError::fromConnection(db_, rc);
}

void SqliteStatement::bind(int index, const QVariant& value, Blobs blobs) {
  // Tests validity, not isNull(): a QVariant holding a null QString is valid and goes on to
  // bindText().
  if (!value.isValid()) return bindNull(index);
  switch (value.metaType().id()) {
    case QMetaType::Nullptr:
      return bindNull(index);
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
      return bindInt64(index, value.toLongLong());
    // Values above 2^63 - 1 wrap: 18446744073709551615 is stored as -1, and a reader must cast
    // back to unsigned.
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
      // Stored as a signed 64-bit integer, as SQLite keeps integers.
      return bindInt64(index, static_cast<qint64>(value.toULongLong()));
    }
    case QMetaType::Double:
    case QMetaType::Float:
      return bindDouble(index, value.toDouble());
    case QMetaType::QString:
      return bindText(index, value.toString());
    case QMetaType::QByteArray: {
      // The copy shares the QVariant's bytes, which outlive it.
      const QByteArray bytes = value.toByteArray();
      if (blobs == Blobs::Borrowed) return bindBlobNoCopy(index, bytes.constData(), static_cast<int>(bytes.size()));
      return bindBlob(index, bytes);
    }
    default:
      throw StateError(QStringLiteral("不支持绑定的数据类型：%1").arg(QString::fromUtf8(value.typeName())));
  }
}

void SqliteStatement::bindInt64(int index, qint64 value) { check(sqlite3_bind_int64(stmt_, index, value)); }

void SqliteStatement::bindDouble(int index, double value) { check(sqlite3_bind_double(stmt_, index, value)); }

void SqliteStatement::bindText(int index, const QString& value) {
  const QByteArray utf8 = value.toUtf8();
  // SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns, as utf8 is destroyed
  // right after. The size counts bytes, not characters.
  check(sqlite3_bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT));
}

// An empty or null QByteArray stores a zero-length BLOB, not NULL, because constData() does not
// return a null pointer.
void SqliteStatement::bindBlob(int index, const QByteArray& value) {
  check(sqlite3_bind_blob(stmt_, index, value.constData(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
}

void SqliteStatement::bindBlobNoCopy(int index, const void* data, int size) {
  check(sqlite3_bind_blob(stmt_, index, data, size, SQLITE_STATIC));
}

void SqliteStatement::bindNull(int index) { check(sqlite3_bind_null(stmt_, index)); }

// SQLite gives the largest parameter index, so a statement whose only parameter is ?3 counts as 3.
int SqliteStatement::parameterCount() const { return sqlite3_bind_parameter_count(stmt_); }

void SqliteStatement::bindAll(const QVariantList& args, Blobs blobs) {
  const int expected = parameterCount();
  // SQLite reads an unbound parameter as NULL, so a short list would otherwise store NULLs
  // unnoticed. One ? with an empty list gives expected 1, actual 0, and throws before anything is
  // bound.
  if (expected != args.size()) {
    throw StateError(QStringLiteral("SQL 参数个数不符：需要 %1，实际 %2").arg(expected).arg(args.size()));
  }
  for (int i = 0; i < args.size(); ++i) bind(i + 1, args[i], blobs);
}

bool SqliteStatement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw SqliteError::fromConnection(db_, rc);
}

// Stepping once is not enough for a statement that returns rows, as its work may be unfinished
// until SQLITE_DONE.
void SqliteStatement::run() {
  while (step()) {
  }
}

// sqlite3_reset() repeats the error of the last step, which step() has already thrown, so its
// result is ignored. It keeps the bindings; clearing them separately makes them NULL and lets go
// of borrowed blobs.
void SqliteStatement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int SqliteStatement::columnCount() const { return sqlite3_column_count(stmt_); }

QString SqliteStatement::columnName(int column) const {
  return QString::fromUtf8(sqlite3_column_name(stmt_, column));
}

QVariant SqliteStatement::column(int column) const {
  // The type is that of this row's value, not the column's declared type, so one column can give
  // different QVariant types from row to row. It is read before any conversion, which could change
  // it.
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
      return QVariant(static_cast<qlonglong>(sqlite3_column_int64(stmt_, column)));
    case SQLITE_FLOAT:
      return QVariant(sqlite3_column_double(stmt_, column));
    case SQLITE_TEXT:
      return QVariant(columnText(column));
    case SQLITE_BLOB:
      return QVariant(columnBlob(column));
    default:
      return QVariant();
  }
}

qint64 SqliteStatement::columnInt64(int column) const { return sqlite3_column_int64(stmt_, column); }

double SqliteStatement::columnDouble(int column) const { return sqlite3_column_double(stmt_, column); }

QString SqliteStatement::columnText(int column) const {
  // The text is fetched before its length, since the fetch may convert the value: an INTEGER 12
  // becomes "12", 2 bytes. NULL gives a null pointer and length 0, hence a null QString.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return QString::fromUtf8(text, sqlite3_column_bytes(stmt_, column));
}

QByteArray SqliteStatement::columnBlob(int column) const {
  // Null for a zero-length BLOB, which with size 0 gives an empty array. Otherwise the bytes are
  // copied and outlast the next step.
  const void* data = sqlite3_column_blob(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  return QByteArray(static_cast<const char*>(data), size);
}

bool SqliteStatement::columnIsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

int SqliteStatement::columnType(int column) const { return sqlite3_column_type(stmt_, column); }

bool SqliteStatement::columnIsText(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_TEXT; }

SqliteColumnValue SqliteStatement::value(int column) const {
  return SqliteColumnValue(sqlite3_column_value(stmt_, column));
}

int SqliteColumnValue::type() const { return sqlite3_value_type(value_); }
qint64 SqliteColumnValue::int64() const { return sqlite3_value_int64(value_); }
QByteArrayView SqliteColumnValue::utf8() const {
  // The text first: asking for it may convert the value, which changes its length.
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value_));
  return QByteArrayView(text, sqlite3_value_bytes(value_));
}

// Reading the same column as another type can also invalidate the view, because SQLite may convert
// the value in place.
QByteArrayView SqliteStatement::columnUtf8(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return QByteArrayView(text, sqlite3_column_bytes(stmt_, column));
}

QVariantMap SqliteStatement::row() const {
  QVariantMap row;
  const int count = columnCount();
  // Columns with the same name collapse to the last one: "SELECT 1 AS x, 2 AS x" gives only x = 2.
  for (int i = 0; i < count; ++i) row.insert(columnName(i), column(i));
  return row;
}

}  // namespace zv
