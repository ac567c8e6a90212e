#include "data/pick_photo/pp_image_marks_reader.h"

#include <sqlite3.h>

#include <memory>
#include <string>

#include "data/sqlite/sqlite_connection.h"
#include "data/sqlite/sqlite_error.h"
#include "utils/data_errors.h"

namespace zv {

namespace {

// Each sqlite3_column_* call takes the connection's lock, and eleven
// columns of thousands of rows cost more than stepping them: each value is
// taken once and read through sqlite3_value_*, which do not lock. The
// database worker is the connection's only user.
class MarksRow {
 public:
  explicit MarksRow(sqlite3_stmt* statement) : statement_(statement) {}

  qint64 requireInt(int index, const char* column) const {
    sqlite3_value* v = sqlite3_column_value(statement_, index);
    if (sqlite3_value_type(v) != SQLITE_INTEGER) typeError(column);
    return sqlite3_value_int64(v);
  }
  std::optional<qint64> optInt(int index, const char* column) const {
    sqlite3_value* v = sqlite3_column_value(statement_, index);
    switch (sqlite3_value_type(v)) {
      case SQLITE_NULL: return std::nullopt;
      case SQLITE_INTEGER: return sqlite3_value_int64(v);
      default: typeError(column);
    }
  }
  QUtf8StringView requireText(int index, const char* column) const {
    const std::optional<QUtf8StringView> text = optText(index, column);
    if (!text) typeError(column);
    return *text;
  }
  std::optional<QUtf8StringView> optText(int index, const char* column) const {
    sqlite3_value* v = sqlite3_column_value(statement_, index);
    switch (sqlite3_value_type(v)) {
      case SQLITE_NULL: return std::nullopt;
      case SQLITE_TEXT: {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return QUtf8StringView(bytes, sqlite3_value_bytes(v));
      }
      default: typeError(column);
    }
  }

 private:
  [[noreturn]] static void typeError(const char* column) {
    throw StateError(QStringLiteral("列 %1 缺失或类型不符").arg(QLatin1String(column)));
  }

  sqlite3_stmt* statement_;
};

PpImageMarksView marksOf(const MarksRow& r) {
  PpImageMarksView m;
  m.id = r.requireInt(0, "id");
  m.name = r.requireText(1, "name");
  m.width = r.optInt(2, "width").value_or(0);
  m.height = r.optInt(3, "height").value_or(0);
  m.status = int(r.optInt(4, "status").value_or(0));
  m.stars = int(r.optInt(5, "stars").value_or(0));
  m.flag = int(r.optInt(6, "flag").value_or(0));
  m.recommended = int(r.optInt(7, "recommended").value_or(0));
  m.tags = r.optText(8, "tags");
  m.remark = r.optText(9, "remark");
  m.orderNum = r.optInt(10, "order_num");
  return m;
}

struct Finalize {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

struct Unlock {
  void operator()(sqlite3_mutex* m) const { sqlite3_mutex_leave(m); }
};

sqlite3_mutex* lock(sqlite3_mutex* m) {
  sqlite3_mutex_enter(m);
  return m;
}

}  // namespace

void readPpImageMarks(SqliteConnection& c, qint64 projectId, PpMarksOrder order,
                      const std::function<void(const PpImageMarksView&)>& visit) {
  static const std::string kAny =
      "SELECT id, name, width, height, status, stars, flag, recommended, tags, remark, order_num "
      "FROM pp_images WHERE project_id = ?";
  static const std::string kStored = kAny + " ORDER BY order_num ASC, name ASC";
  const char* sql = (order == PpMarksOrder::Stored ? kStored : kAny).c_str();
  sqlite3* db = c.handle();
  sqlite3_stmt* prepared = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &prepared, nullptr);
  std::unique_ptr<sqlite3_stmt, Finalize> statement(prepared);
  if (rc != SQLITE_OK) throw SqliteError::fromConnection(db, rc);
  if (!prepared) throw StateError(QStringLiteral("SQL 语句为空"));
  rc = sqlite3_bind_int64(prepared, 1, projectId);
  if (rc != SQLITE_OK) throw SqliteError::fromConnection(db, rc);
  const MarksRow row(prepared);
  // Held across the rows, each call's own locking of it costs a counter.
  const std::unique_ptr<sqlite3_mutex, Unlock> held(lock(sqlite3_db_mutex(db)));
  while ((rc = sqlite3_step(prepared)) == SQLITE_ROW) visit(marksOf(row));
  if (rc != SQLITE_DONE) throw SqliteError::fromConnection(db, rc);
}

}  // namespace zv
