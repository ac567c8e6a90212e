#include "data/face_cluster/fc_row_reader.h"

#include "data/sqlite/sqlite_statement.h"

#include <sqlite3.h>
#include "utils/data_errors.h"

#include <QMetaType>

namespace zv::fc {

namespace {

const QVariant* present(const QVariantMap& row, const char* column) {
  auto it = row.constFind(QLatin1String(column));
  if (it == row.constEnd() || !it->isValid() || it->isNull()) return nullptr;
  return &*it;
}

bool isInteger(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
      return true;
    default:
      return false;
  }
}

[[noreturn]] void typeError(const char* column) {
  throw StateError(QStringLiteral("列 %1 缺失或类型不符").arg(QLatin1String(column)));
}


// The checks of each typed read, on a value that is null for a missing or
// NULL column.
qint64 fcIntOf(const QVariant* v, const char* column) {
  if (!v || !isInteger(*v)) typeError(column);
  return v->toLongLong();
}

double fcRealOf(const QVariant* v, const char* column) {
  if (!v || !(v->typeId() == QMetaType::Double || v->typeId() == QMetaType::Float || isInteger(*v))) {
    typeError(column);
  }
  return v->toDouble();
}

QString fcTextOf(const QVariant* v, const char* column) {
  if (!v || v->typeId() != QMetaType::QString) typeError(column);
  return v->toString();
}

QByteArray fcBlobOf(const QVariant* v, const char* column) {
  if (!v || v->typeId() != QMetaType::QByteArray) typeError(column);
  return v->toByteArray();
}

template <typename Read>
auto fcOptional(const QVariant* v, const char* column, Read read) -> std::optional<decltype(read(v, column))> {
  if (!v) return std::nullopt;
  return read(v, column);
}

// A statement row is read by storage class, without a QVariant per value:
// a pick snapshot reads thousands of rows. The rules are a row map's.
int fcTypeOf(const StatementRow& row, int index) {
  return index < 0 ? SQLITE_NULL : row.statement().columnType(index);
}

qint64 fcStatementInt(const StatementRow& row, int index, const char* column) {
  if (fcTypeOf(row, index) != SQLITE_INTEGER) typeError(column);
  return row.statement().columnInt64(index);
}

double fcStatementReal(const StatementRow& row, int index, const char* column) {
  const int type = fcTypeOf(row, index);
  if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) typeError(column);
  return type == SQLITE_INTEGER ? double(row.statement().columnInt64(index)) : row.statement().columnDouble(index);
}

QString fcStatementText(const StatementRow& row, int index, const char* column) {
  if (fcTypeOf(row, index) != SQLITE_TEXT) typeError(column);
  return row.statement().columnText(index);
}

QByteArray fcStatementBlob(const StatementRow& row, int index, const char* column) {
  if (fcTypeOf(row, index) != SQLITE_BLOB) typeError(column);
  return row.statement().columnBlob(index);
}

template <typename Read>
auto fcRequireRead(const StatementRow& row, const char* column, Read read) {
  return read(row, row.indexOf(column), column);
}

template <typename Read>
auto fcOptionalRead(const StatementRow& row, const char* column, Read read)
    -> std::optional<decltype(read(row, 0, column))> {
  const int index = row.indexOf(column);
  if (fcTypeOf(row, index) == SQLITE_NULL) return std::nullopt;
  return read(row, index, column);
}

template <typename Row>
std::optional<JoinedImageKeys> fcJoinedImageKeys(const Row& row) {
  std::optional<qint64> imageId = optInt(row, "img_id");
  if (!imageId) imageId = optInt(row, "image_id");
  const std::optional<QString> path = optText(row, "image_path");
  const std::optional<qint64> projectId = optInt(row, "project_id");
  if (!imageId || !path || !projectId) return std::nullopt;
  return JoinedImageKeys{*imageId, *path, *projectId};
}

}  // namespace

StatementRow::StatementRow(const SqliteStatement& statement) : statement_(statement) {
  const int count = statement.columnCount();
  names_.reserve(size_t(count));
  for (int i = 0; i < count; ++i) names_.push_back(statement.columnName(i).toStdString());
  for (int i = 0; i < count; ++i) index_[names_[size_t(i)]] = i;
}

int StatementRow::indexOf(const char* column) const {
  const auto it = index_.find(std::string_view(column));
  return it == index_.end() ? -1 : it->second;
}

QVariant StatementRow::value(const char* column) const {
  const int index = indexOf(column);
  return index < 0 ? QVariant() : statement_.column(index);
}

qint64 requireInt(const QVariantMap& row, const char* column) { return fcIntOf(present(row, column), column); }
double requireReal(const QVariantMap& row, const char* column) { return fcRealOf(present(row, column), column); }
QString requireText(const QVariantMap& row, const char* column) { return fcTextOf(present(row, column), column); }
std::optional<qint64> optInt(const QVariantMap& row, const char* column) {
  return fcOptional(present(row, column), column, fcIntOf);
}
std::optional<double> optReal(const QVariantMap& row, const char* column) {
  return fcOptional(present(row, column), column, fcRealOf);
}
std::optional<QString> optText(const QVariantMap& row, const char* column) {
  return fcOptional(present(row, column), column, fcTextOf);
}
std::optional<QByteArray> optBlob(const QVariantMap& row, const char* column) {
  return fcOptional(present(row, column), column, fcBlobOf);
}

qint64 requireInt(const StatementRow& row, const char* column) { return fcRequireRead(row, column, fcStatementInt); }
double requireReal(const StatementRow& row, const char* column) { return fcRequireRead(row, column, fcStatementReal); }
QString requireText(const StatementRow& row, const char* column) { return fcRequireRead(row, column, fcStatementText); }
std::optional<qint64> optInt(const StatementRow& row, const char* column) {
  return fcOptionalRead(row, column, fcStatementInt);
}
std::optional<double> optReal(const StatementRow& row, const char* column) {
  return fcOptionalRead(row, column, fcStatementReal);
}
std::optional<QString> optText(const StatementRow& row, const char* column) {
  return fcOptionalRead(row, column, fcStatementText);
}
std::optional<QByteArray> optBlob(const StatementRow& row, const char* column) {
  return fcOptionalRead(row, column, fcStatementBlob);
}

qint64 requireIntAt(const SqliteStatement& statement, int index, const char* column) {
  const SqliteColumnValue v = statement.value(index);
  if (v.type() != SQLITE_INTEGER) typeError(column);
  return v.int64();
}

std::optional<qint64> optIntAt(const SqliteStatement& statement, int index, const char* column) {
  const SqliteColumnValue v = statement.value(index);
  switch (v.type()) {
    case SQLITE_NULL: return std::nullopt;
    case SQLITE_INTEGER: return v.int64();
    default: typeError(column);
  }
}

QString requireTextAt(const SqliteStatement& statement, int index, const char* column) {
  if (statement.columnType(index) != SQLITE_TEXT) typeError(column);
  return statement.columnText(index);
}

std::optional<QString> optTextAt(const SqliteStatement& statement, int index, const char* column) {
  if (statement.columnType(index) == SQLITE_NULL) return std::nullopt;
  return requireTextAt(statement, index, column);
}

std::optional<QUtf8StringView> optUtf8At(const SqliteStatement& statement, int index, const char* column) {
  const SqliteColumnValue v = statement.value(index);
  switch (v.type()) {
    case SQLITE_NULL: return std::nullopt;
    case SQLITE_TEXT: {
      const QByteArrayView bytes = v.utf8();
      return QUtf8StringView(bytes.data(), bytes.size());
    }
    default: typeError(column);
  }
}

QUtf8StringView requireUtf8At(const SqliteStatement& statement, int index, const char* column) {
  const std::optional<QUtf8StringView> text = optUtf8At(statement, index, column);
  if (!text) typeError(column);
  return *text;
}

std::optional<JoinedImageKeys> joinedImageKeys(const QVariantMap& row) { return fcJoinedImageKeys(row); }
std::optional<JoinedImageKeys> joinedImageKeys(const StatementRow& row) { return fcJoinedImageKeys(row); }

}  // namespace zv::fc
