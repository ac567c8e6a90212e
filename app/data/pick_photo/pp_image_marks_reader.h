#pragma once

#include <functional>

#include "data/pick_photo/pp_project.h"

namespace zv {

class SqliteConnection;

// The marks of a project's photos, each row checked as PpImage::fromRow
// checks its columns (StateError naming the column) and handed to `visit`
// as it is stepped: in the stored order (order_num, then name) or in none.
enum class PpMarksOrder { Stored, Any };
void readPpImageMarks(SqliteConnection& c, qint64 projectId, PpMarksOrder order,
                      const std::function<void(const PpImageMarksView&)>& visit);

}  // namespace zv
