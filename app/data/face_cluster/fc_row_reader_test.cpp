// Typed row reads give the same values and refusals from a stepping
// statement as from a row map.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <optional>

#include "data/face_cluster/fc_row_reader.h"
#include "data/sqlite/sqlite_connection.h"
#include "data/sqlite/sqlite_statement.h"

namespace zv {
namespace {

// A read's value as text, or "throws".
template <typename Row>
QString fcReadText(const std::function<QString(const Row&)>& read, const Row& row) {
  try {
    return read(row);
  } catch (const std::exception&) {
    return QStringLiteral("throws");
  }
}

template <typename T>
QString fcShown(const std::optional<T>& v) {
  if (!v) return QStringLiteral("none");
  if constexpr (std::is_same_v<T, QString>) return *v;
  else if constexpr (std::is_same_v<T, QByteArray>) return QString::fromLatin1(v->toHex());
  else return QString::number(*v);
}

template <typename Row>
QStringList fcAllReads(const Row& row, const char* column) {
  return {fcReadText<Row>([&](const Row& r) { return QString::number(fc::requireInt(r, column)); }, row),
          fcReadText<Row>([&](const Row& r) { return QString::number(fc::requireReal(r, column)); }, row),
          fcReadText<Row>([&](const Row& r) { return fc::requireText(r, column); }, row),
          fcReadText<Row>([&](const Row& r) { return fcShown(fc::optInt(r, column)); }, row),
          fcReadText<Row>([&](const Row& r) { return fcShown(fc::optReal(r, column)); }, row),
          fcReadText<Row>([&](const Row& r) { return fcShown(fc::optText(r, column)); }, row),
          fcReadText<Row>([&](const Row& r) { return fcShown(fc::optBlob(r, column)); }, row)};
}

TEST(FcRowReader, StatementRowsReadAndRefuseEachStorageClassAsRowMapsDo) {
  QTemporaryDir dir;
  SqliteConnection db(dir.filePath(QStringLiteral("t.db")), SqliteConnection::OpenMode::ReadWriteCreate);
  const QString sql = QStringLiteral("SELECT 7 AS i, 2.5 AS r, '照片' AS t, x'01ff' AS b, NULL AS n");
  const QVariantMap map = db.query(sql).first();
  // Reads of int, real, text, then optional int, real, text, blob.
  const struct {
    const char* column;
    QStringList reads;
  } cases[] = {
      {"i", {"7", "7", "throws", "7", "7", "throws", "throws"}},
      {"r", {"throws", "2.5", "throws", "throws", "2.5", "throws", "throws"}},
      {"t", {"throws", "throws", "照片", "throws", "throws", "照片", "throws"}},
      {"b", {"throws", "throws", "throws", "throws", "throws", "throws", "01ff"}},
      {"n", {"throws", "throws", "throws", "none", "none", "none", "none"}},
      {"missing", {"throws", "throws", "throws", "none", "none", "none", "none"}},
  };
  int rows = 0;
  db.queryEach(sql, {}, [&](const SqliteStatement& statement) {
    const fc::StatementRow row(statement);
    ++rows;
    for (const auto& c : cases) {
      EXPECT_EQ(fcAllReads(row, c.column), c.reads) << c.column;
      EXPECT_EQ(fcAllReads(map, c.column), c.reads) << c.column;
    }
  });
  EXPECT_EQ(rows, 1);
}

}  // namespace
}  // namespace zv
