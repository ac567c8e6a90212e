#include "data/pick_photo/pp_image_marks_reader.h"

#include <QString>

#include "data/face_cluster/fc_row_reader.h"
#include "data/sqlite/sqlite_connection.h"
#include "data/sqlite/sqlite_statement.h"

namespace zv {

namespace {

PpImageMarksView marksOf(const SqliteStatement& s) {
  PpImageMarksView m;
  m.id = fc::requireIntAt(s, 0, "id");
  m.name = fc::requireUtf8At(s, 1, "name");
  m.width = fc::optIntAt(s, 2, "width").value_or(0);
  m.height = fc::optIntAt(s, 3, "height").value_or(0);
  m.status = int(fc::optIntAt(s, 4, "status").value_or(0));
  m.stars = int(fc::optIntAt(s, 5, "stars").value_or(0));
  m.flag = int(fc::optIntAt(s, 6, "flag").value_or(0));
  m.recommended = int(fc::optIntAt(s, 7, "recommended").value_or(0));
  m.tags = fc::optUtf8At(s, 8, "tags");
  m.remark = fc::optUtf8At(s, 9, "remark");
  m.orderNum = fc::optIntAt(s, 10, "order_num");
  return m;
}

}  // namespace

void readPpImageMarks(SqliteConnection& c, qint64 projectId, PpMarksOrder order,
                      const std::function<void(const PpImageMarksView&)>& visit) {
  static const QString kAny = QStringLiteral(
      "SELECT id, name, width, height, status, stars, flag, recommended, tags, remark, order_num "
      "FROM pp_images WHERE project_id = ?");
  static const QString kStored = kAny + QStringLiteral(" ORDER BY order_num ASC, name ASC");
  c.queryEach(order == PpMarksOrder::Stored ? kStored : kAny, {projectId},
              [&visit](const SqliteStatement& row) { visit(marksOf(row)); });
}

}  // namespace zv
