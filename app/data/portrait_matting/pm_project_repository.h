#pragma once

#include <QFuture>
#include <QString>

#include "data/database.h"
#include "data/kind_project_rows.h"
#include "data/portrait_matting/pm_records.h"

namespace zv {

// The rows of pm_projects and the project folders under the matting
// projects root (each holding only its preview cache). A folder is removed
// or replaced only while no other project keeps its files there, and never
// outside the projects root.
class PmProjectRepository : public KindProjectRepository<PmProject> {
 public:
  explicit PmProjectRepository(AppDatabase& database = AppDatabase::instance());

  // A new row with a fresh `pm_<id>` folder and its cache folder; the id.
  QFuture<qint64> createProject(QString name);
};

}  // namespace zv
