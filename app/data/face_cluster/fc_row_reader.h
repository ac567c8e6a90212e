#pragma once

#include <QByteArray>
#include <QString>
#include <QUtf8StringView>
#include <QVariantMap>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zv {
class SqliteStatement;
}

namespace zv::fc {

// The current row of a stepping statement, read by column name without a
// map per row: the names are looked up once per query. A name the query
// repeats reads its last column, as a row map would keep it.
class StatementRow {
 public:
  explicit StatementRow(const SqliteStatement& statement);
  StatementRow(const StatementRow&) = delete;
  StatementRow& operator=(const StatementRow&) = delete;

  // -1 when the query has no column of that name.
  int indexOf(const char* column) const;
  bool contains(const char* column) const { return indexOf(column) >= 0; }
  // The column's value as a row map holds it; invalid when missing or NULL.
  QVariant value(const char* column) const;
  const SqliteStatement& statement() const { return statement_; }

 private:
  const SqliteStatement& statement_;
  std::vector<std::string> names_;
  std::unordered_map<std::string_view, int> index_;
};

// Typed reads of one query row. require* throw StateError naming the column
// when it is missing, null or of another type; opt* give std::nullopt for a
// missing or null column.
qint64 requireInt(const QVariantMap& row, const char* column);
double requireReal(const QVariantMap& row, const char* column);
QString requireText(const QVariantMap& row, const char* column);
std::optional<qint64> optInt(const QVariantMap& row, const char* column);
// Integers convert to real.
std::optional<double> optReal(const QVariantMap& row, const char* column);
std::optional<QString> optText(const QVariantMap& row, const char* column);
std::optional<QByteArray> optBlob(const QVariantMap& row, const char* column);
// The same reads of a statement row, with the same rules and errors.
qint64 requireInt(const StatementRow& row, const char* column);
double requireReal(const StatementRow& row, const char* column);
QString requireText(const StatementRow& row, const char* column);
std::optional<qint64> optInt(const StatementRow& row, const char* column);
std::optional<double> optReal(const StatementRow& row, const char* column);
std::optional<QString> optText(const StatementRow& row, const char* column);
std::optional<QByteArray> optBlob(const StatementRow& row, const char* column);
// The same reads by position, for a query that lists its columns: no
// lookup by name per row. `column` names the column in errors.
qint64 requireIntAt(const SqliteStatement& statement, int index, const char* column);
std::optional<qint64> optIntAt(const SqliteStatement& statement, int index, const char* column);
QString requireTextAt(const SqliteStatement& statement, int index, const char* column);
std::optional<QString> optTextAt(const SqliteStatement& statement, int index, const char* column);
// A TEXT column's stored UTF-8 in place, valid until the next step.
QUtf8StringView requireUtf8At(const SqliteStatement& statement, int index, const char* column);
std::optional<QUtf8StringView> optUtf8At(const SqliteStatement& statement, int index, const char* column);

// The columns every face-grouping tool's project table shares.
template <typename P>
void readProjectColumns(const QVariantMap& row, P& p) {
  using Count = decltype(p.imageCount);
  p.id = requireInt(row, "id");
  p.name = requireText(row, "name");
  p.description = optText(row, "description");
  p.path = requireText(row, "path");
  p.createdAt = requireInt(row, "created_at");
  p.updatedAt = requireInt(row, "updated_at");
  p.imageCount = Count(optInt(row, "image_count").value_or(0));
  p.personCount = Count(optInt(row, "person_count").value_or(0));
  p.clusterCount = Count(optInt(row, "cluster_count").value_or(0));
  p.isClustered = optInt(row, "is_clustered").value_or(0) == 1;
}

template <typename P>
QVariantMap projectColumnsMap(const P& p) {
  return {{"id", p.id},
          {"name", p.name},
          {"description", p.description ? QVariant(*p.description) : QVariant()},
          {"path", p.path},
          {"created_at", p.createdAt},
          {"updated_at", p.updatedAt},
          {"image_count", p.imageCount},
          {"person_count", p.personCount},
          {"cluster_count", p.clusterCount},
          {"is_clustered", p.isClustered ? 1 : 0}};
}

// The box, feature, five landmarks and confidence every face table shares.
template <typename Row, typename F>
void readFaceColumns(const Row& row, F& f) {
  f.id = requireInt(row, "id");
  f.imageId = requireInt(row, "image_id");
  f.clusterId = optInt(row, "cluster_id");
  f.x = requireReal(row, "x");
  f.y = requireReal(row, "y");
  f.width = requireReal(row, "width");
  f.height = requireReal(row, "height");
  f.feature = optBlob(row, "feature");
  f.leftEyeX = optReal(row, "left_eye_x");
  f.leftEyeY = optReal(row, "left_eye_y");
  f.rightEyeX = optReal(row, "right_eye_x");
  f.rightEyeY = optReal(row, "right_eye_y");
  f.noseX = optReal(row, "nose_x");
  f.noseY = optReal(row, "nose_y");
  f.leftMouthX = optReal(row, "left_mouth_x");
  f.leftMouthY = optReal(row, "left_mouth_y");
  f.rightMouthX = optReal(row, "right_mouth_x");
  f.rightMouthY = optReal(row, "right_mouth_y");
  f.confidence = optReal(row, "confidence");
}

// The photo a face-with-image row joins: its id (img_id, else image_id),
// path and project; none unless all three are there.
struct JoinedImageKeys {
  qint64 id = 0;
  QString path;
  qint64 projectId = 0;
};
std::optional<JoinedImageKeys> joinedImageKeys(const QVariantMap& row);
std::optional<JoinedImageKeys> joinedImageKeys(const StatementRow& row);

}  // namespace zv::fc
